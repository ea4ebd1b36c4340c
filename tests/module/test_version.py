"""The version check, fed version texts through the probe module, which runs
the same import of parcelmix with a version text of the test's choosing."""
import harness

WARNING = "compiletime version 2.7 of module 'parcelmix' does not match runtime version %s"

ENTER = '''
import warnings
import parcelmix_version_probe
with warnings.catch_warnings(record=True) as caught:
    warnings.simplefilter(%r)
    attempt(enter=lambda: parcelmix_version_probe.enter(%r))
note("warnings", [[w.category.__name__, str(w.message)] for w in caught])
'''


class VersionCheckTest(harness.WorkspaceTest):

    def enter(self, version_text, warnings='always'):
        # No run argument: a run that goes on fails at step line 9.
        return harness.run_case(['run.py'], script=ENTER % (warnings, version_text))

    def test_versions(self):
        # Only the first and third characters count.
        for version_text, shown in [('2.7.18 (default, May  9 2026)', None), ('2.7', None),
                                    ('2.7rc1', None), ('2.6.9', '2.6'), ('2.1.3', '2.1'),
                                    ('3.7.1', '3.7'), ('2.', '2.')]:
            outcome = self.enter(version_text)
            expected = [] if shown is None else [['RuntimeWarning', WARNING % shown]]
            self.assertEqual(outcome.notes['warnings'], expected, version_text)
            # A mismatch is only a warning: the job runs on to step line 9.
            self.assertFailure(outcome.only, 'IndexError', 'list index out of range', 9)
            self.assertEqual(outcome.stdout, "['run.py']\n")

    def test_warning_as_error_stops_before_the_module(self):
        outcome = self.enter('2.6.9', warnings='error')
        record = outcome.only
        # The probe's caller is all the traceback shows: no record of the module's.
        self.assertEqual([entry[2] for entry in record.pop('traceback')], ['<lambda>'])
        self.assertEqual(record, {
            'error': ['RuntimeWarning', WARNING % '2.6'],
            'namespace': None,
            'namespace_registered': False,
            'registered': False,
        })
        self.assertEqual(outcome.stdout, '')


if __name__ == '__main__':
    harness.main()
