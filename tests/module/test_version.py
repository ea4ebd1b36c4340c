"""The version check, fed version texts through the probe module, which runs
the same import of parcelmix with a version text of the test's choosing.
The check compares the major.minor a text begins with, in full, with the
interpreter's the module was built for."""
import sys

import harness

WARNING = "compiletime version %s of module 'parcelmix' does not match runtime version %s"

ENTER = '''
import warnings
import parcelmix_version_probe
with warnings.catch_warnings(record=True) as caught:
    warnings.simplefilter(%r)
    attempt(enter=lambda: parcelmix_version_probe.enter(%r))
note("warnings", [[w.category.__name__, str(w.message)] for w in caught])
'''

MAJOR, MINOR = sys.version_info[:2]
BUILT = '%d.%d' % (MAJOR, MINOR)


def version_texts():
    """(version text, the major.minor the warning shows, or None when the
    text passes), around the version built for."""
    cases = [
        ('%s.5 (default, May  9 2026, 10:00:00)' % BUILT, None),
        (BUILT, None),
        (BUILT + 'rc1', None),
        ('%d.%d.0' % (MAJOR, MINOR + 1), '%d.%d' % (MAJOR, MINOR + 1)),
        ('%d.%d.9' % (MAJOR, MINOR - 1), '%d.%d' % (MAJOR, MINOR - 1)),
        ('%d.%d.1' % (MAJOR + 1, MINOR), '%d.%d' % (MAJOR + 1, MINOR)),
        # Longer minors are compared in full: 2.70 is not 2.7, 3.1 is not
        # 3.12, and 3.13 is not 3.12.
        (BUILT + '0.1', BUILT + '0'),
        ('%d.' % MAJOR, '%d.' % MAJOR),
    ]
    if MINOR >= 10:
        cases.append(('%d.%d.3' % (MAJOR, MINOR // 10), '%d.%d' % (MAJOR, MINOR // 10)))
    return cases


class VersionCheckTest(harness.WorkspaceTest):

    def enter(self, version_text, warnings='always'):
        # No run argument: a run that goes on fails at step line 9.
        return harness.run_case(['run.py'], script=ENTER % (warnings, version_text))

    def test_versions(self):
        for version_text, shown in version_texts():
            outcome = self.enter(version_text)
            expected = [] if shown is None else [['RuntimeWarning', WARNING % (BUILT, shown)]]
            self.assertEqual(outcome.notes['warnings'], expected, version_text)
            # A mismatch is only a warning: the job runs on to step line 9.
            self.assertFailure(outcome.only, 'IndexError', 'list index out of range', 9)
            self.assertEqual(outcome.stdout, "['run.py']\n")

    def test_warning_as_error_stops_before_the_module(self):
        newer = '%d.%d.0' % (MAJOR, MINOR + 1)
        outcome = self.enter(newer, warnings='error')
        record = outcome.only
        # The probe's caller is all the traceback shows: no record of the module's.
        self.assertEqual([entry[2] for entry in record.pop('traceback')], ['<lambda>'])
        self.assertEqual(record, {
            'error': ['RuntimeWarning', WARNING % (BUILT, newer[:-2])],
            'namespace': None,
            'namespace_registered': False,
            'registered': False,
        })
        self.assertEqual(outcome.stdout, '')


if __name__ == '__main__':
    harness.main()
