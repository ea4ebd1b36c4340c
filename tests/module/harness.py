"""What the module tests share: the built files, one case run in a fresh
interpreter, and the outcome a run should have (datasets on disk and trees
read back are voc_fixtures', shared with the other suites).

Each test script ends with harness.main(), which takes the paths CTest
passes (--module, --probe, --command) and runs the script's unittest cases.
The scripts run under the interpreter whose module they test, Python 2.7 or
3; what differs between the two is in the tables below, by what it is.
"""
import argparse
import json
import os
import random
import shutil
import sys
import tempfile
import unittest

import voc_fixtures

HERE = os.path.dirname(os.path.abspath(__file__))
DRIVER = os.path.join(HERE, 'driver.py')

# Filled in by main().
MODULE = None   # the built parcelmix.so
PROBE = None    # the built parcelmix_version_probe.so
COMMAND = None  # the stand-alone command, when the project builds one

PY2 = sys.version_info[0] == 2
MAJOR = sys.version_info[0]

# What the module does differently on Python 2 and on Python 3, by major
# version.
HOST = {
    2: {
        'level': -1,                   # of the plain import
        'builtins': '__builtin__',     # the built-in module's name
        'entry': 'initparcelmix',      # the one exported symbol
        'failed_stays_registered': True,  # in sys.modules after a failed import
        'soft_space': True,            # print owes the space of "print x,"
        # a module's attributes from its creation, and after a complete run
        'attributes': ('__name__', '__doc__', '__package__'),
        'import_attributes': {'__file__': None},
    },
    3: {
        'level': 0,
        'builtins': 'builtins',
        'entry': 'PyInit_parcelmix',
        'failed_stays_registered': False,
        'soft_space': False,
        'attributes': ('__name__', '__doc__', '__package__', '__loader__', '__spec__'),
        'import_attributes': {'__file__': None, '__package__': "''",
                              '__loader__': '<ExtensionFileLoader>', '__spec__': '<ModuleSpec>'},
    },
}[MAJOR]
MODULE_ATTRIBUTES = HOST['attributes']

# The host's own error types and messages where the two differ, by what
# went wrong.
ERRORS = {
    'no folder to list': ('OSError', 'FileNotFoundError'),
    'no file to copy': ('IOError', 'FileNotFoundError'),
    'not a folder': ('OSError', 'NotADirectoryError'),
    'not a folder to copy into': ('IOError', 'NotADirectoryError'),
    'permission denied': ('OSError', 'PermissionError'),
    'IOError raised': ('IOError', 'OSError'),
    'no argv': ("'module' object has no attribute 'argv'", "module 'sys' has no attribute 'argv'"),
    'one value to unpack': ('need more than 1 value to unpack',
                            'not enough values to unpack (expected 2, got 1)'),
    'no value to unpack': ('need more than 0 values to unpack',
                           'not enough values to unpack (expected 2, got 0)'),
}


def host(what):
    """The running interpreter's entry of ERRORS."""
    return ERRORS[what][0 if PY2 else 1]


def text(data):
    """Bytes a process wrote, as the interpreter's native str."""
    return data if PY2 else data.decode('utf-8', 'surrogateescape')


def file_name(data):
    """Bytes of a file name as os.listdir gives them for a str folder: bytes
    on Python 2, str with undecodable bytes as surrogates on Python 3."""
    return data if PY2 else os.fsdecode(data)


class Outcome(object):
    """What one fresh interpreter did: its console bytes and the records of
    its attempts."""

    def __init__(self, returncode, stdout, stderr, report):
        self.returncode = returncode
        self.stdout = stdout
        self.stderr = stderr
        self.attempts = report['attempts']
        self.notes = report['notes']

    @property
    def only(self):
        assert len(self.attempts) == 1, (self.attempts, self.stderr)
        return self.attempts[0]


def run_case(argv, prelude='', script=None, cwd=None):
    """Runs one case in a fresh interpreter, the one running the tests, with
    the module's folder (and the probe's) on its path."""
    work = tempfile.mkdtemp(prefix='parcelmix-case-')
    try:
        case_path = os.path.join(work, 'case.json')
        report_path = os.path.join(work, 'report.json')
        with open(case_path, 'w') as case_file:
            json.dump({'argv': argv, 'prelude': prelude, 'script': script}, case_file)
        env = dict((key, value) for key, value in os.environ.items() if not key.startswith('PYTHON'))
        env['PYTHONPATH'] = os.pathsep.join([os.path.dirname(MODULE), os.path.dirname(PROBE)])
        env['PYTHONDONTWRITEBYTECODE'] = '1'
        # Python 3 writes names with undecodable bytes (surrogates) back as
        # those bytes, whatever the locale.
        env['PYTHONIOENCODING'] = 'utf-8:surrogateescape'
        status, stdout, stderr = voc_fixtures.run_process([sys.executable, DRIVER, case_path, report_path],
                                                          cwd=cwd, env=env)
        if not os.path.exists(report_path):
            raise AssertionError('the case left no report (exit %d):\n%s' % (status, stderr))
        with open(report_path) as report_file:
            report = json.load(report_file)
        return Outcome(status, text(stdout), text(stderr), report)
    finally:
        shutil.rmtree(work)


def shuffled(in_dir, seed):
    """The order random.seed(seed) then one random.shuffle gives the listing."""
    names = os.listdir(os.path.join(in_dir, 'Annotations'))
    random.Random(seed).shuffle(names)
    return names


def group_of(position, group_num):
    """The group of the 1-based position: full groups of group_num, every
    sample a group of its own from group 2 on when group_num is below 1."""
    if group_num < 1:
        return position + 1
    return (position + group_num - 1) // group_num


# The job's variables with the step line that first stores each.
STORED_AT = [(2, 'sys'), (3, 'os'), (4, 'shutil'), (5, 'random'), (9, 'in_dir'), (10, 'out_dir'),
             (11, 'groups'), (13, 'jpg_in_dir'), (14, 'xml_in_dir'), (16, 'names'), (17, 'total_num'),
             (18, 'group_num'), (21, 'group_idx'), (22, 'group_name'), (23, 'jpg_out_dir'),
             (24, 'xml_out_dir'), (31, 'i'), (32, 'name'), (33, 'basename'), (33, 'ext'),
             (48, 'from_file'), (49, 'to_file')]


def stored_before(line):
    """The variables a run that fails at line, in its first sample at the
    latest, has stored."""
    return [name for stored_at, name in STORED_AT if stored_at < line]


class Expected(object):
    """The console, tree and namespace of a complete run over order; with
    completed, the console and tree of its first completed samples."""

    def __init__(self, argv, order, completed=None):
        in_dir, out_dir, groups = argv[1], argv[2], int(argv[3])
        n = len(order)
        group_num = n // groups
        self.stdout = repr(argv) + '\n'
        self.tree = {'1': None, '1/JPEGImages': None, '1/Annotations': None}
        last_group = 1
        for index, entry in enumerate(order[:completed]):
            stem = os.path.splitext(entry)[0]
            last_group = group_of(index + 1, group_num)
            self.tree.update({
                str(last_group): None,
                '%d/JPEGImages' % last_group: None,
                '%d/Annotations' % last_group: None,
                '%d/JPEGImages/%s.jpg' % (last_group, stem): voc_fixtures.image_data(stem),
                '%d/Annotations/%s.xml' % (last_group, stem): voc_fixtures.annotation_data(stem),
            })
            self.stdout += '%d/%d %d %s\n' % (index + 1, n, last_group, stem)
        jpg_out_dir = os.path.join(out_dir, str(last_group), 'JPEGImages')
        xml_out_dir = os.path.join(out_dir, str(last_group), 'Annotations')
        values = {
            '__builtins__': '<module %s>' % HOST['builtins'],
            '__name__': repr('parcelmix'), '__doc__': 'None', '__package__': 'None',
            '__test__': '{}',
            'sys': '<module sys>', 'os': '<module os>',
            'shutil': '<module shutil>', 'random': '<module random>',
            'in_dir': repr(in_dir), 'out_dir': repr(out_dir), 'groups': repr(groups),
            'jpg_in_dir': repr(os.path.join(in_dir, 'JPEGImages')),
            'xml_in_dir': repr(os.path.join(in_dir, 'Annotations')),
            'names': repr(order), 'total_num': repr(n), 'group_num': repr(group_num),
            'group_idx': repr(last_group), 'group_name': repr(str(last_group)),
            'jpg_out_dir': repr(jpg_out_dir), 'xml_out_dir': repr(xml_out_dir),
        }
        if order:
            stem, ext = os.path.splitext(order[-1])
            values.update({
                'i': repr(n - 1), 'name': repr(order[-1]), 'basename': repr(stem), 'ext': repr(ext),
                'from_file': repr(os.path.join(in_dir, 'Annotations', stem + '.xml')),
                'to_file': repr(os.path.join(xml_out_dir, stem + '.xml')),
            })
        for attribute, value in HOST['import_attributes'].items():
            values[attribute] = repr(MODULE) if attribute == '__file__' else value
        self.namespace = values


def seeded(seed, extra=''):
    return 'import random\nrandom.seed(%d)\n%s' % (seed, extra)


class WorkspaceTest(unittest.TestCase):
    """A test with a scratch folder of its own."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix='parcelmix-test-')
        self.in_dir = os.path.join(self.work, voc_fixtures.DATASET)
        self.out_dir = os.path.join(self.work, 'out')

    def tearDown(self):
        shutil.rmtree(self.work)

    def assertFailure(self, record, kind, message, line, host_functions=()):
        """The import failed with kind and message, the module's record at
        line, followed by the records of the host's own Python code; the
        record's globals are the namespace of the module, which Python 2
        keeps registered and Python 3 does not."""
        self.assertEqual(record['error'], [kind, message])
        self.assertEqual(record['registered'], HOST['failed_stays_registered'])
        self.assertEqual(record['namespace_registered'], HOST['failed_stays_registered'])
        entries = record['traceback']
        functions = [entry[2] for entry in entries]
        # Anything before the record is the importing code's own (a patched
        # __import__, for instance).
        self.assertEqual(functions.count('init parcelmix'), 1, entries)
        position = functions.index('init parcelmix')
        self.assertEqual(entries[position], ['parcelmix.py', line, 'init parcelmix', None])
        self.assertEqual(functions[position + 1:], list(host_functions))

    def assertVariables(self, namespace, variables):
        """The namespace holds the interpreter's module attributes,
        __builtins__ and exactly these job variables."""
        expected = set(MODULE_ATTRIBUTES) | set(['__builtins__']) | set(variables)
        self.assertEqual(set(namespace), expected)
        self.assertEqual(namespace['__builtins__'], '<module %s>' % HOST['builtins'])


def main():
    global MODULE, PROBE, COMMAND
    parser = argparse.ArgumentParser()
    parser.add_argument('--module', required=True)
    parser.add_argument('--probe', required=True)
    parser.add_argument('--command')
    options, rest = parser.parse_known_args()
    MODULE, PROBE, COMMAND = (os.path.abspath(options.module), os.path.abspath(options.probe),
                              options.command)
    for path in (MODULE, PROBE):
        if not os.path.exists(path):
            sys.exit('%s is not built' % path)
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    result = program.result
    if not result.wasSuccessful():
        sys.exit(1)
    if result.testsRun and len(result.skipped) == result.testsRun:
        sys.exit(77)  # CTest's skip
