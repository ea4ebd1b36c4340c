"""The split of step line 33 into basename and ext: exactly two parts,
whatever os.path.splitext returns."""
import harness
import voc_fixtures

SPLITTING = '''
import os
class Pair(tuple):
    pass
def walk_failing():
    yield "a"
    raise KeyError("walk")
def splitting(name):
    return %s
os.path.splitext = splitting
'''

NEED_ONE = harness.host('one value to unpack')
NEED_NONE = harness.host('no value to unpack')
TOO_MANY = 'too many values to unpack (expected 2)'

# (what splitext returns, error type and message or the two parts stored,
# host functions in the traceback)
CASES = [
    ("('a',)", ('ValueError', NEED_ONE), []),
    ("()", ('ValueError', NEED_NONE), []),
    ("('a', 'b', 'c')", ('ValueError', TOO_MANY), []),
    ("['a']", ('ValueError', NEED_ONE), []),
    ("[]", ('ValueError', NEED_NONE), []),
    ("['a', 'b', 'c']", ('ValueError', TOO_MANY), []),
    ("(part for part in ['a'])", ('ValueError', NEED_ONE), []),
    ("iter([])", ('ValueError', NEED_NONE), []),
    ("(part for part in ['a', 'b', 'c'])", ('ValueError', TOO_MANY), []),
    ("'abc'", ('ValueError', TOO_MANY), []),
    ("walk_failing()", ('KeyError', "'walk'"), ['walk_failing']),
    ("5", ('TypeError', "'int' object is not iterable"), []),
    # Walked, two items: stored as they come.
    ("['a', '.xml']", ("'a'", "'.xml'"), None),
    ("(part for part in ['a', '.xml'])", ("'a'", "'.xml'"), None),
    ("Pair(('a', '.xml'))", ("'a'", "'.xml'"), None),
    ("'ab'", ("'a'", "'b'"), None),
]


class UnpackTest(harness.WorkspaceTest):

    def test_split_results(self):
        voc_fixtures.make_dataset(self.work, ['a'])
        for returned, expected, host_functions in CASES:
            argv = ['run.py', self.in_dir, self.out_dir, '1']
            record = harness.run_case(argv, prelude=SPLITTING % returned).only
            if host_functions is None:
                self.assertEqual(record['error'], None, '%s: %s' % (returned, record))
                parts = (record['namespace']['basename'], record['namespace']['ext'])
                self.assertEqual(parts, expected, returned)
                continue
            try:
                self.assertFailure(record, expected[0], expected[1], 33, host_functions)
                self.assertVariables(record['namespace'], harness.stored_before(33))
            except AssertionError as failure:
                raise AssertionError('%s: %s\n%s' % (returned, failure, record))


if __name__ == '__main__':
    harness.main()
