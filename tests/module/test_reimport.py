"""Several imports in one interpreter. Python 2 keeps a failed extension
module in sys.modules (with the namespace of the failed run): once that
entry is deleted and the cause fixed, the next import runs the job afresh.
Python 3 leaves a failed module out of sys.modules, so the next import runs
the job again at once."""
import harness
import voc_fixtures

FORGET = 'import sys\ndel sys.modules["parcelmix"]\n'

# What an import after a failed one needs first, and what a second import
# without it gives: the failed module again (no second run), or a second run.
AFTER_FAILURE = {
    True: {'forget': FORGET, 'second_import_runs': False},
    False: {'forget': '', 'second_import_runs': True},
}[harness.HOST['failed_stays_registered']]


class ReimportTest(harness.WorkspaceTest):

    def setUp(self):
        harness.WorkspaceTest.setUp(self)
        voc_fixtures.make_dataset(self.work, ['a', 'b'])
        self.argv = ['run.py', self.in_dir, self.out_dir, '1']

    def fixes(self):
        """(what breaks the run, what fixes it, step line of the failure):
        the argument given, the built-in range put back, the missing image
        put in place."""
        image = '%s/JPEGImages/b.jpg' % self.in_dir
        return [
            ('import sys\nsys.argv = sys.argv[:1]', 'sys.argv[1:] = %r' % self.argv[1:], 9),
            ('host_range = builtins.range\ndel builtins.range\n'
             'def after_import(): builtins.range = host_range',
             'del after_import', 31),
            ('import os, shutil\nos.rename(%r, %r)' % (image, image + '.away'),
             'os.rename(%r, %r)' % (image + '.away', image), 50),
        ]

    def test_failed_import_then_fixed_import(self):
        for index in range(len(self.fixes())):
            breaking, fixing, line = self.fixes()[index]
            script = 'attempt()\n%s%s\nrandom.seed(1)\nattempt()\n' % (AFTER_FAILURE['forget'], fixing)
            outcome = harness.run_case(self.argv, prelude=harness.seeded(1, breaking), script=script)
            self.assertEqual(len(outcome.attempts), 2, outcome.stderr)
            failed, complete = outcome.attempts
            self.assertEqual(failed['traceback'][0][:3], ['parcelmix.py', line, 'init parcelmix'])
            self.assertEqual(failed['registered'], harness.HOST['failed_stays_registered'])
            # A namespace of its own: nothing is left over from the failed run.
            self.assertEqual(complete['error'], None, complete)
            expected = harness.Expected(self.argv, harness.shuffled(self.in_dir, 1))
            self.assertEqual(complete['namespace'], expected.namespace, line)
            self.assertTrue(complete['registered'])
            self.tearDown()
            self.setUp()

    def test_second_import_after_a_failure(self):
        # Python 2: the import hands out the failed module, with no second
        # run and no second echo. Python 3: the job runs again, and fails
        # again.
        outcome = harness.run_case(['run.py', self.in_dir], script='attempt()\nattempt()')
        failed, again = outcome.attempts
        self.assertEqual(failed['error'][0], 'IndexError')
        echo = '%r\n' % ['run.py', self.in_dir]
        if AFTER_FAILURE['second_import_runs']:
            self.assertEqual(again['error'], failed['error'])
            self.assertEqual(again['namespace'], failed['namespace'])
            self.assertEqual(outcome.stdout, echo * 2)
        else:
            self.assertEqual(again['error'], None)
            self.assertEqual(again['namespace'], failed['namespace'])
            self.assertEqual(outcome.stdout, echo)

    def test_complete_module_is_kept(self):
        outcome = harness.run_case(self.argv, script='attempt()\nattempt()')
        first, second = outcome.attempts
        self.assertEqual(first['error'], None)
        self.assertEqual(second, first)
        self.assertEqual(outcome.stdout.count('\n'), 3)


if __name__ == '__main__':
    harness.main()
