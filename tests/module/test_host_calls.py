"""Which host functions the import calls, with what, in what order: the
functions are looked up through the job's module variables at every call, so
patches made before the import are the ones called."""
import os

import harness
import voc_fixtures

# Wraps the host's functions with loggers that record the calls the module
# makes. A call comes from the module when the innermost Python frame is
# the one importing parcelmix; calls from Python code, such as os.makedirs'
# own use of os.path.exists, are left out.
LOGGING_PRELUDE = r'''
import os, random, shutil, sys

log = []

def from_module():
    # (Python 3 runs the import through importlib, whose frames stand
    # between the importing code and the module)
    caller = sys._getframe(2)
    while caller.f_code.co_filename.startswith('<frozen importlib'):
        caller = caller.f_back
    return caller.f_code is logging_import.__code__ and caller.f_locals['name'] == 'parcelmix'

def logged(owner, attribute):
    real = getattr(owner, attribute)
    def wrapper(*arguments, **keywords):
        if from_module():
            log.append([attribute] + [shown(argument) for argument in arguments])
        return real(*arguments, **keywords)
    setattr(owner, attribute, wrapper)

# The module namespace, as the job's first import hands it over (Python 3
# registers the module only once the import is complete).
job = {}

def shown(value):
    namespace = job['namespace']
    if value is namespace:
        return '<namespace>'
    if isinstance(value, list) and value is namespace.get('names'):
        return '<names>'
    return value

real_import = builtins.__import__
def logging_import(name, globals=None, locals=None, fromlist=None, level=%(level)d):
    if from_module():
        job.setdefault('namespace', globals)
        log.append(['__import__', name, shown(globals), locals, fromlist, level])
    return real_import(name, globals, locals, fromlist, level)
builtins.__import__ = logging_import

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
        del job['namespace'][attribute]

real_listdir = os.listdir
def listdir_shadowing(folder):
    shadow_host_builtins(job['namespace'])
    return real_listdir(folder)
os.listdir = listdir_shadowing
logged(os, 'listdir')
'''


class HostCallTest(harness.WorkspaceTest):

    def test_calls_of_a_two_sample_run(self):
        voc_fixtures.make_dataset(self.work, ['a', 'b'])
        argv = ['run.py', self.in_dir, self.out_dir, '1']
        prelude = LOGGING_PRELUDE % {'level': harness.HOST['level']}
        outcome = harness.run_case(argv, prelude=harness.seeded(5, prelude),
                                   script='attempt()\nnote("log", log)')
        self.assertEqual(outcome.only['error'], None, outcome.only)
        first, second = harness.shuffled(self.in_dir, 5)
        join = os.path.join
        jpg_in, xml_in = join(self.in_dir, 'JPEGImages'), join(self.in_dir, 'Annotations')
        jpg_out, xml_out = join(self.out_dir, '1', 'JPEGImages'), join(self.out_dir, '1', 'Annotations')
        expected = [['__import__', name, '<namespace>', {}, [], harness.HOST['level']]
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
        # int() of item 3: an exact integer passes unchanged, anything else
        # is converted, as the interpreter's int() does. The run then stops
        # at the missing input folder.
        # (JSON has no long: the case's code puts 3L in place.)
        cases = [('3', '3'), (' 12 ', '12'), (3, '3'), (True, '1'), (2.9, '2')]
        if harness.PY2:
            cases += [('3L', '3L')]
        else:
            # Python 3's int() takes underscores and other scripts' digits.
            cases += [('1_0', '10'), (u'\u0661\u0662', '12')]
        for third, groups in cases:
            prelude = 'import sys\nsys.argv[3] = long(3)' if third == '3L' else ''
            outcome = harness.run_case(['run.py', self.in_dir, self.out_dir, third], prelude=prelude)
            record = outcome.only
            self.assertEqual(record['error'][0], harness.host('no folder to list'), record)
            self.assertEqual(record['traceback'][0][1], 16)
            self.assertEqual(record['namespace']['groups'], groups, repr(third))


if __name__ == '__main__':
    harness.main()
