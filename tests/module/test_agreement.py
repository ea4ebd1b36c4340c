"""The stand-alone command and the module, run on the same dataset with the
same seed, print the same console, make the same tree and fail alike.

The command shuffles as Python 2.7 does; on Python 3 the module's case puts
2.7's shuffle in place of random.shuffle, so that both walk the same order,
and a failure agrees in its step line (the error types are each host's
own)."""
import os
import shutil

import harness
import voc_fixtures

# (stems, other annotation entries, images left out, group count, seed)
CASES = [
    (['img_%02d' % index for index in range(10)], [], [], '3', 11),
    (['img_%02d' % index for index in range(29)], [], [], '10', 12345),
    (['a', 'b', 'c'], [], [], '5', 0),
    (['a', 'b', 'c', 'd'], [], [], '-2', 2 ** 40),
    ([], [], [], '3', 1),
    (['notes', 'a.b', 'README', 'my img'], ['notes.txt', 'README'], [], '2', 9),
    (['img_%02d' % index for index in range(6)], [], ['img_03'], '2', 4),  # fails at 50
    (['a'], [], [], '0', 1),  # fails at 18
]


# Python 2.7's random.shuffle, on the same generator.
SHUFFLE_AS_PYTHON_27 = '''
def shuffle_as_python_27(x):
    for i in reversed(range(1, len(x))):
        j = int(random.random() * (i + 1))
        x[i], x[j] = x[j], x[i]
random.shuffle = shuffle_as_python_27
'''


class AgreementTest(harness.WorkspaceTest):

    def setUp(self):
        if not harness.COMMAND or not os.path.exists(harness.COMMAND):
            self.skipTest('the stand-alone command is not built')
        harness.WorkspaceTest.setUp(self)

    def test_command_and_module_agree(self):
        for stems, other_entries, without_image, groups, seed in CASES:
            voc_fixtures.make_dataset(self.work, stems, extra_annotations=other_entries,
                                      without_image=without_image)
            label = '%d entries, groups %s, seed %d' % (len(stems) + len(other_entries), groups, seed)

            command_status, command_stdout, command_stderr = voc_fixtures.run_process(
                [harness.COMMAND, '--report', 'python', '--seed', str(seed), self.in_dir, self.out_dir, groups])
            command_tree = voc_fixtures.tree(self.out_dir) if os.path.exists(self.out_dir) else None
            if os.path.exists(self.out_dir):
                shutil.rmtree(self.out_dir)

            argv = [harness.COMMAND, self.in_dir, self.out_dir, groups]
            prelude = harness.seeded(seed, '' if harness.PY2 else SHUFFLE_AS_PYTHON_27)
            outcome = harness.run_case(argv, prelude=prelude)
            module_tree = voc_fixtures.tree(self.out_dir) if os.path.exists(self.out_dir) else None

            self.assertEqual(harness.text(command_stdout), outcome.stdout, label)
            self.assertEqual(command_tree, module_tree, label)
            record = outcome.only
            if record['error'] is None:
                self.assertEqual((command_status, command_stderr), (0, b''), label)
            else:
                # The command's report names the module's record and error.
                line = [entry[1] for entry in record['traceback'] if entry[2] == 'init parcelmix'][0]
                report = harness.text(command_stderr).splitlines()
                self.assertNotEqual(command_status, 0, label)
                self.assertIn('  File "parcelmix.py", line %d, in init parcelmix' % line, report, label)
                if harness.PY2:
                    self.assertEqual(report[-1], '%s: %s' % tuple(record['error']), label)
                else:
                    self.assertEqual(report[-1].split(': ', 1)[1], record['error'][1], label)
            self.tearDown()
            harness.WorkspaceTest.setUp(self)


if __name__ == '__main__':
    harness.main()
