"""The split of step line 33 into basename and ext: exactly two parts,
whatever os.path.splitext returns."""
import harness
import voc_fixtures

# What splitext's replacements return is made of; the test evaluates the
# same values to learn the interpreter's own unpack error.
VALUES = '''
class Pair(tuple):
    pass
class WalkRefused(object):
    def __iter__(self):
        raise TypeError("no walk")
class WalkSwitchedOff(object):
    __iter__ = None
def walk_failing():
    yield "a"
    raise KeyError("walk")
'''
SPLITTING = '''
import os
''' + VALUES + '''
def splitting(name):
    return %s
os.path.splitext = splitting
'''

NEED_ONE = harness.host('one value to unpack')
NEED_NONE = harness.host('no value to unpack')
TOO_MANY = 'too many values to unpack (expected 2)'
# As "basename, ext = <value>" fails in this interpreter: the message of a
# value that cannot be walked differs between versions (3.7 has its own).
OWN = object()


def own_unpack_error(returned):
    namespace = {}
    exec(VALUES, namespace)
    try:
        exec('basename, ext = ' + returned, namespace)
    except Exception as error:
        return type(error).__name__, str(error)
    raise AssertionError('%s unpacks into two' % returned)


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
    ("5", OWN, []),
    ("None", OWN, []),
    ("WalkRefused()", ('TypeError', 'no walk'), ['__iter__']),
    ("WalkSwitchedOff()", OWN, []),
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
            if expected is OWN:
                expected = own_unpack_error(returned)
            try:
                self.assertFailure(record, expected[0], expected[1], 33, host_functions)
                self.assertVariables(record['namespace'], harness.stored_before(33))
            except AssertionError as failure:
                raise AssertionError('%s: %s\n%s' % (returned, failure, record))


if __name__ == '__main__':
    harness.main()
