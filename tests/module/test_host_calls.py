"""Which host functions the import calls, with what, in what order: the
functions are looked up through the job's module variables at every call, so
patches made before the import are the ones called."""
import os

import harness

# Wraps the host's functions with loggers that record the calls the module
# makes. A call comes from the module when the innermost Python frame is
# the one importing parcelmix; calls from Python code, such as os.makedirs'
# own use of os.path.exists, are left out.
LOGGING_PRELUDE = r'''
import __builtin__, os, random, shutil, sys

log = []

def from_module():
    caller = sys._getframe(2)
    return caller.f_code is logging_import.func_code and caller.f_locals['name'] == 'parcelmix'

def logged(owner, attribute):
    real = getattr(owner, attribute)
    def wrapper(*arguments):
        if from_module():
            log.append([attribute] + [shown(argument) for argument in arguments])
        return real(*arguments)
    setattr(owner, attribute, wrapper)

def shown(value):
    namespace = sys.modules['parcelmix'].__dict__
    if value is namespace:
        return '<namespace>'
    if isinstance(value, list) and value is namespace.get('names'):
        return '<names>'
    return value

real_import = __builtin__.__import__
def logging_import(name, globals=None, locals=None, fromlist=None, level=-1):
    if from_module():
        log.append(['__import__', name, shown(globals), locals, fromlist, level])
    return real_import(name, globals, locals, fromlist, level)
__builtin__.__import__ = logging_import

for owner, attribute in [(os.path, 'join'), (os, 'listdir'), (os.path, 'exists'), (os, 'makedirs'),
                         (os.path, 'splitext'), (shutil, 'copy'), (random, 'shuffle')]:
    logged(owner, attribute)

# The host's own int, str, len and the range bound at set-up are used, not
# whatever a lookup by name would find: once the namespace exists, names
# that would shadow them are put there, and taken out again afterwards.
def refused(*arguments):
    raise AssertionError('looked up by name')

shadowing = ('int', 'str', 'len', 'range')
def shadow_host_builtins(namespace):
    for attribute in shadowing:
        namespace[attribute] = refused

def after_import():
    for attribute in shadowing:
        del sys.modules['parcelmix'].__dict__[attribute]

real_listdir = os.listdir
def listdir_shadowing(folder):
    shadow_host_builtins(sys.modules['parcelmix'].__dict__)
    return real_listdir(folder)
os.listdir = listdir_shadowing
logged(os, 'listdir')
'''


class HostCallTest(harness.WorkspaceTest):

    def test_calls_of_a_two_sample_run(self):
        harness.make_dataset(self.in_dir, ['a.xml', 'b.xml'])
        argv = ['run.py', self.in_dir, self.out_dir, '1']
        outcome = harness.run_case(argv, prelude=harness.seeded(5, LOGGING_PRELUDE),
                                   script='attempt()\nnote("log", log)')
        self.assertEqual(outcome.only['error'], None, outcome.only)
        first, second = harness.shuffled(self.in_dir, 5)
        join = os.path.join
        jpg_in, xml_in = join(self.in_dir, 'JPEGImages'), join(self.in_dir, 'Annotations')
        jpg_out, xml_out = join(self.out_dir, '1', 'JPEGImages'), join(self.out_dir, '1', 'Annotations')
        expected = [['__import__', name, '<namespace>', {}, [], -1]
                    for name in ('sys', 'os', 'shutil', 'random')]
        expected += [
            ['join', self.in_dir, 'JPEGImages'],
            ['join', self.in_dir, 'Annotations'],
            ['listdir', xml_in],
            ['shuffle', '<names>'],
            ['join', self.out_dir, '1', 'JPEGImages'],
            ['join', self.out_dir, '1', 'Annotations'],
            ['exists', jpg_out],
            ['makedirs', jpg_out],
            ['exists', xml_out],
            ['makedirs', xml_out],
        ]
        for entry in (first, second):
            stem = entry[:-len('.xml')]
            expected += [
                ['splitext', entry],
                ['join', jpg_in, stem + '.jpg'],
                ['join', jpg_out, stem + '.jpg'],
                ['copy', join(jpg_in, stem + '.jpg'), join(jpg_out, stem + '.jpg')],
                ['join', xml_in, stem + '.xml'],
                ['join', xml_out, stem + '.xml'],
                ['copy', join(xml_in, stem + '.xml'), join(xml_out, stem + '.xml')],
            ]
        self.assertEqual(outcome.notes['log'], expected)

    def test_group_count_conversion(self):
        # int() of item 3: an exact int or long passes unchanged, anything
        # else is converted. The run then stops at the missing input folder.
        # (JSON has no long: the case's code puts 3L in place.)
        for third, groups in [('3', '3'), (' 12 ', '12'), (3, '3'), ('3L', '3L'), (True, '1'), (2.9, '2')]:
            prelude = 'import sys\nsys.argv[3] = 3L' if third == '3L' else ''
            outcome = harness.run_case(['run.py', self.in_dir, self.out_dir, third], prelude=prelude)
            record = outcome.only
            self.assertEqual(record['error'][0], 'OSError', record)
            self.assertEqual(record['traceback'][0][1], 16)
            self.assertEqual(record['namespace']['groups'], groups, repr(third))


if __name__ == '__main__':
    harness.main()
