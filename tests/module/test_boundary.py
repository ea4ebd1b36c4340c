"""The entry's catch boundary: whatever C++ exception reaches it becomes a
Python error of the import, and the interpreter lives on."""
import harness

THROW = '''
import parcelmix_version_probe
for kind in ("runtime_error", "bad_alloc", "other"):
    try:
        parcelmix_version_probe.through_boundary(kind)
        note(kind, None)
    except BaseException as error:
        note(kind, [type(error).__name__, str(error)])
note("alive", True)
'''


class BoundaryTest(harness.WorkspaceTest):

    def test_every_cpp_exception_becomes_a_python_error(self):
        outcome = harness.run_case(['run.py'], script=THROW)
        self.assertEqual(outcome.returncode, 0, outcome.stderr)
        self.assertEqual(outcome.notes, {
            'runtime_error': ['RuntimeError', 'a C++ failure'],
            'bad_alloc': ['MemoryError', ''],
            'other': ['RuntimeError', 'unknown C++ exception'],
            'alive': True,
        })


if __name__ == '__main__':
    harness.main()
