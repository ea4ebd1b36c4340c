"""The console lines: sys.stdout of the system module looked up for every
line, the soft space of an earlier "print x," (Python 2), the raw text form,
each line as two writes, never a flush."""
import os

import harness
import voc_fixtures

# The writes a soft space flag of 1 gets before the echo, and the flag after
# the run: Python 2's print writes the space and clears the flag, Python 3's
# print has no soft space and leaves the attribute alone.
SOFT_SPACE = {True: ([['write', ' ']], 0), False: ([], 1)}[harness.HOST['soft_space']]

RECORDING = '''
import sys

class RecordingStream(object):
    """Records every write and flush; the soft-space flag is plain data."""
    def __init__(self, name):
        self.name, self.softspace = name, 0
        calls.append(self)
        self.calls = []
    def write(self, text):
        self.calls.append(["write", text])
    def flush(self):
        self.calls.append(["flush"])

calls = []
'''


def recorded(outcome):
    return outcome.notes['streams']


REPORT_STREAMS = 'attempt()\nnote("streams", dict((stream.name, stream.calls) for stream in calls))'


class ConsoleTest(harness.WorkspaceTest):

    def setUp(self):
        harness.WorkspaceTest.setUp(self)
        voc_fixtures.make_dataset(self.work, ['a'])
        self.argv = ['run.py', self.in_dir, self.out_dir, '1']
        self.echo = repr(self.argv)

    def test_trailing_comma_owes_one_space(self):
        if not harness.HOST['soft_space']:
            self.skipTest("Python 3's print has no soft space (see test_writes_of_a_run)")
        outcome = harness.run_case(self.argv, prelude="print 'before',",
                                   script='attempt()\nimport sys\nnote("softspace", sys.stdout.softspace)')
        self.assertEqual(outcome.only['error'], None)
        self.assertEqual(outcome.stdout, 'before %s\n1/1 1 a\n' % self.echo)
        self.assertEqual(outcome.notes['softspace'], 0)

    def test_writes_of_a_run(self):
        # The soft space first (Python 2), then each line as its text and its
        # line end; the stream is never flushed.
        prelude = RECORDING + 'sys.stdout = RecordingStream("stdout")\nsys.stdout.softspace = 1\n'
        outcome = harness.run_case(self.argv, prelude=prelude,
                                   script=REPORT_STREAMS + '\nnote("softspace", sys.stdout.softspace)')
        self.assertEqual(outcome.only['error'], None)
        space, flag_after = SOFT_SPACE
        self.assertEqual(recorded(outcome), {'stdout': space + [
            ['write', self.echo], ['write', '\n'], ['write', '1/1 1 a'], ['write', '\n']]})
        self.assertEqual(outcome.notes['softspace'], flag_after)
        self.assertEqual(outcome.stdout, '')

    def test_stdout_none(self):
        # Python 3's print writes nothing to None and goes on; Python 2's
        # print statement fails writing to it, at the echo.
        outcome = harness.run_case(self.argv, prelude='import sys\nsys.stdout = None')
        record = outcome.only
        if harness.PY2:
            self.assertFailure(record, 'AttributeError', "'NoneType' object has no attribute 'write'", 7)
            self.assertFalse(os.path.exists(self.out_dir))
        else:
            self.assertEqual(record['error'], None, record)
            self.assertEqual(sorted(voc_fixtures.tree(self.out_dir)),
                             ['1', '1/Annotations', '1/Annotations/a.xml', '1/JPEGImages', '1/JPEGImages/a.jpg'])
        self.assertEqual(outcome.stdout, '')

    def test_stream_replaced_while_a_line_is_written(self):
        # The line being written keeps its stream; the next line finds the new one.
        prelude = RECORDING + '''
class SwitchingStream(RecordingStream):
    def write(self, text):
        RecordingStream.write(self, text)
        if len(self.calls) == 1:
            sys.stdout = RecordingStream("later")
sys.stdout = SwitchingStream("first")
'''
        outcome = harness.run_case(self.argv, prelude=prelude, script=REPORT_STREAMS)
        self.assertEqual(outcome.only['error'], None)
        self.assertEqual(recorded(outcome), {
            'first': [['write', self.echo], ['write', '\n']],
            'later': [['write', '1/1 1 a'], ['write', '\n']],
        })

    def test_stream_of_the_system_module_not_of_the_jobs_sys(self):
        # The job's variable sys is whatever __import__ gave; the lines still
        # go to the interpreter's own sys.stdout.
        prelude = RECORDING + '''
import types
job_sys = types.ModuleType("sys")
job_sys.argv = sys.argv
job_sys.stdout = RecordingStream("job sys")
real_import = builtins.__import__
def importing(name, globals=None, *rest):
    # (only the job's import: the host's own modules keep the real sys)
    if name == "sys" and globals is not None and globals.get("__name__") == "parcelmix":
        return job_sys
    return real_import(name, globals, *rest)
builtins.__import__ = importing
'''
        outcome = harness.run_case(self.argv, prelude=prelude, script=REPORT_STREAMS)
        self.assertEqual(outcome.only['error'], None)
        self.assertEqual(recorded(outcome), {'job sys': []})
        self.assertEqual(outcome.stdout, '%s\n1/1 1 a\n' % self.echo)

    def test_echo_shows_the_quoted_form(self):
        argv = ['run.py', 'C:\\data', "it's", '3']
        outcome = harness.run_case(argv)
        self.assertEqual(outcome.only['error'][0], harness.host('no folder to list'))
        self.assertEqual(outcome.stdout, '[\'run.py\', \'C:\\\\data\', "it\'s", \'3\']\n')


if __name__ == '__main__':
    harness.main()
