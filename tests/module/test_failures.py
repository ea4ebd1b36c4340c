"""Failed imports: the exception, the module's traceback record on top of
the host's own, the variables stored before the failing step, the console
and the output tree, compared whole."""
import os

import harness
import voc_fixtures

ECHO = "%(argv)r\n"
FOUR = ['run.py', '{in}', '{out}', '3']

# Failures before the pass: (what, argv, dataset stems or None, prelude,
# error type, message, step line, host functions in the traceback, console,
# output folder made). The variables stored are those of the steps before
# the step line; a missing range fails in set-up, before any step.
BEFORE_THE_PASS = [
    ('no argument', ['run.py'], None, '',
     'IndexError', 'list index out of range', 9, [], ECHO, False),
    ('one argument', ['run.py', '{in}'], None, '',
     'IndexError', 'list index out of range', 10, [], ECHO, False),
    ('two arguments', ['run.py', '{in}', '{out}'], None, '',
     'IndexError', 'list index out of range', 11, [], ECHO, False),
    ('group count in letters', ['run.py', '{in}', '{out}', 'x3'], ['a'], '',
     'ValueError', "invalid literal for int() with base 10: 'x3'", 11, [], ECHO, False),
    ('group count with a fraction', ['run.py', '{in}', '{out}', '2.5'], ['a'], '',
     'ValueError', "invalid literal for int() with base 10: '2.5'", 11, [], ECHO, False),
    # The listing comes before the division: a zero count is not reported.
    ('no annotation folder, zero count', ['run.py', '{in}', '{out}', '0'], None, '',
     harness.host('no folder to list'), "[Errno 2] No such file or directory: '{in}/Annotations'", 16, [],
     ECHO, False),
    ('zero group count', ['run.py', '{in}', '{out}', '0'], ['a', 'b'], '',
     'ZeroDivisionError', 'integer division or modulo by zero', 18, [], ECHO, False),
    ('a file named 1 in the output folder', FOUR, ['a'],
     'import os\nos.mkdir(%(out)r)\nopen(os.path.join(%(out)r, "1"), "w").close()',
     harness.host('not a folder'), "[Errno 20] Not a directory: '{out}/1/JPEGImages'", 27, ['makedirs'],
     ECHO, True),
    # (range is put back before the failure is recorded: the host's
    # traceback module uses it)
    ('no built-in range', FOUR, ['a'],
     'host_range = builtins.range\ndel builtins.range\n'
     'def after_import(): builtins.range = host_range',
     'NameError', "name 'range' is not defined", 31, [], '', False),
    ('no sys.stdout', FOUR, ['a'], 'import sys\ndel sys.stdout',
     'RuntimeError', 'lost sys.stdout', 7, [], '', False),
    ('sys.stdout without write', FOUR, ['a'], 'import sys\nsys.stdout = object()',
     'AttributeError', "'object' object has no attribute 'write'", 7, [], '', False),
    ('no sys.argv', FOUR, ['a'], 'import sys\ndel sys.argv',
     'AttributeError', harness.host('no argv'), 7, [], '', False),
    ('shutil cannot be imported', FOUR, ['a'],
     'real_import = builtins.__import__\n'
     'def refusing_import(name, *rest):\n'
     '    if name == "shutil": raise ImportError("No module named shutil")\n'
     '    return real_import(name, *rest)\n'
     'builtins.__import__ = refusing_import',
     'ImportError', 'No module named shutil', 4, ['refusing_import'], '', False),
]


class FailureTest(harness.WorkspaceTest):

    def fill(self, text):
        return text.replace('{in}', self.in_dir).replace('{out}', self.out_dir)

    def test_failures_before_the_pass(self):
        for (what, argv, stems, prelude, kind, message, line, host_functions, console,
             out_made) in BEFORE_THE_PASS:
            argv = [self.fill(item) for item in argv]
            if stems is not None:
                voc_fixtures.make_dataset(self.work, stems)
            prelude = prelude % {'out': self.out_dir}
            outcome = harness.run_case(argv, prelude=prelude)
            record = outcome.only
            try:
                self.assertFailure(record, kind, self.fill(message), line, host_functions)
                stored = harness.stored_before(2 if kind == 'NameError' else line)
                self.assertVariables(record['namespace'], stored)
                self.assertEqual(outcome.stdout, console % {'argv': argv})
                self.assertEqual(os.path.exists(self.out_dir), out_made)
                if out_made:
                    self.assertEqual(voc_fixtures.tree(self.out_dir), {'1': b''})
            except AssertionError as failure:
                raise AssertionError('%s: %s\n%s' % (what, failure, record))
            self.tearDown()
            self.setUp()

    def test_printed_report(self):
        # The interpreter's own report of the failed import ends with the
        # record's line and the error, nothing between them (no source line:
        # there is no parcelmix.py to show).
        voc_fixtures.make_dataset(self.work, ['a'])
        outcome = harness.run_case(['run.py', self.in_dir, self.out_dir, '0'], script='import parcelmix')
        self.assertNotEqual(outcome.returncode, 0)
        self.assertEqual(outcome.stderr.splitlines()[-2:], [
            '  File "parcelmix.py", line 18, in init parcelmix',
            'ZeroDivisionError: integer division or modulo by zero'], outcome.stderr)

    def test_failures_in_the_pass(self):
        # Three samples, group count 2: a group of one sample each, so the
        # second sample (index 1) opens group 2. Each case fails with that
        # sample; the first one stays copied with its progress line.
        cases = [
            # what, the failing sample's entry, files to remove, prelude,
            # error type, message, line, host functions, tree added by the
            # failing sample, console after the first line, values.
            ('missing image', 'b.xml', ['JPEGImages/b.jpg'], '',
             harness.host('no file to copy'), "[Errno 2] No such file or directory: '{in}/JPEGImages/b.jpg'", 50,
             ['copy', 'copyfile'], {'2': None, '2/JPEGImages': None, '2/Annotations': None}, '',
             {'from_file': "'{in}/JPEGImages/b.jpg'", 'to_file': "'{out}/2/JPEGImages/b.jpg'"}),
            ('missing annotation', 'notes.txt', ['Annotations/notes.xml'], '',
             harness.host('no file to copy'), "[Errno 2] No such file or directory: '{in}/Annotations/notes.xml'",
             54,
             ['copy', 'copyfile'],
             {'2': None, '2/JPEGImages': None, '2/Annotations': None,
              '2/JPEGImages/notes.jpg': voc_fixtures.image_data('notes')}, '',
             {'from_file': "'{in}/Annotations/notes.xml'", 'to_file': "'{out}/2/Annotations/notes.xml'"}),
            ('group image folder cannot be made', 'b.xml', [], MAKEDIRS_REFUSED % 'JPEGImages',
             harness.host('permission denied'), "[Errno 13] Permission denied: '{out}/2/JPEGImages'", 44,
             ['refusing_makedirs'],
             {}, '',
             {'group_idx': '2', 'group_name': "'2'", 'jpg_out_dir': "'{out}/2/JPEGImages'",
              'xml_out_dir': "'{out}/2/Annotations'", 'to_file': "'{out}/1/Annotations/%(first)s.xml'"}),
            ('group annotation folder cannot be made', 'b.xml', [], MAKEDIRS_REFUSED % 'Annotations',
             harness.host('permission denied'), "[Errno 13] Permission denied: '{out}/2/Annotations'", 46,
             ['refusing_makedirs'],
             {'2': None, '2/JPEGImages': None}, '',
             {'group_idx': '2', 'xml_out_dir': "'{out}/2/Annotations'"}),
            ('stream breaks at the line end', 'b.xml', [], BREAKING_STREAM,
             harness.host('IOError raised'), 'stream broke', 56, ['write'],
             {'2': None, '2/JPEGImages': None, '2/Annotations': None,
              '2/JPEGImages/b.jpg': voc_fixtures.image_data('b'),
              '2/Annotations/b.xml': voc_fixtures.annotation_data('b')},
             '2/3 2 b', {'basename': "'b'"}),
            ('a file where the group image folder belongs', 'b.xml', [],
             'import os\nos.makedirs(%(out)r + "/2")\nopen(%(out)r + "/2/JPEGImages", "w").close()',
             harness.host('not a folder to copy into'), "[Errno 20] Not a directory: '{out}/2/JPEGImages/b.jpg'",
             50, ['copy', 'copyfile'],
             {'2': None, '2/JPEGImages': b'', '2/Annotations': None}, '', {}),
        ]
        for (what, failing, removed, prelude, kind, message, line, host_functions, added, console,
             values) in cases:
            # The failing entry second of a.xml, b.xml and c.xml, and the
            # files of its stem (less those removed).
            stem = os.path.splitext(failing)[0]
            voc_fixtures.make_dataset(self.work, ['a', stem, 'c'],
                                      extra_annotations=[] if failing == stem + '.xml' else [failing])
            for path in removed:
                os.remove(os.path.join(self.in_dir, path))
            # A seed that puts the failing sample second.
            seed = next(seed for seed in range(100) if harness.shuffled(self.in_dir, seed)[1] == failing)
            order = harness.shuffled(self.in_dir, seed)
            argv = ['run.py', self.in_dir, self.out_dir, '2']
            outcome = harness.run_case(argv, prelude=harness.seeded(seed, prelude % {'out': self.out_dir}))
            record = outcome.only
            first = os.path.splitext(order[0])[0]
            expected = harness.Expected(argv, order, completed=1)
            expected.tree.update(added)
            try:
                self.assertFailure(record, kind, self.fill(message), line, host_functions)
                self.assertVariables(record['namespace'], harness.stored_before(57))
                for name, value in values.items():
                    self.assertEqual(record['namespace'][name], self.fill(value) % {'first': first}, name)
                self.assertEqual(record['namespace']['i'], '1')
                self.assertEqual(outcome.stdout, expected.stdout + console)
                self.assertEqual(voc_fixtures.tree(self.out_dir), expected.tree)
            except AssertionError as failure:
                raise AssertionError('%s: %s\n%s' % (what, failure, record))
            self.tearDown()
            self.setUp()


# os.makedirs refuses the given folder of group 2.
MAKEDIRS_REFUSED = '''
import errno, os
real_makedirs = os.makedirs
def refusing_makedirs(folder, *mode, **options):
    if folder.endswith("/2/%s"):
        raise OSError(errno.EACCES, "Permission denied", folder)
    real_makedirs(folder, *mode, **options)
os.makedirs = refusing_makedirs
'''

# sys.stdout fails at its sixth write: the line end of the second progress
# line, after its text.
BREAKING_STREAM = '''
import sys
class BreakingStream(object):
    def __init__(self, stream):
        self.stream, self.writes = stream, 0
    def write(self, text):
        self.writes += 1
        if self.writes == 6:
            raise IOError("stream broke")
        self.stream.write(text)
sys.stdout = BreakingStream(sys.stdout)
'''

if __name__ == '__main__':
    harness.main()
