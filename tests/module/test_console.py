"""The console lines: sys.stdout of the system module looked up for every
line, the soft space of an earlier "print x,", the raw text form, each line
as two writes, never a flush."""
import harness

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
        harness.make_dataset(self.in_dir, ['a.xml'])
        self.argv = ['run.py', self.in_dir, self.out_dir, '1']
        self.echo = repr(self.argv)

    def test_trailing_comma_owes_one_space(self):
        outcome = harness.run_case(self.argv, prelude="print 'before',",
                                   script='attempt()\nimport sys\nnote("softspace", sys.stdout.softspace)')
        self.assertEqual(outcome.only['error'], None)
        self.assertEqual(outcome.stdout, 'before %s\n1/1 1 a\n' % self.echo)
        self.assertEqual(outcome.notes['softspace'], 0)

    def test_writes_of_a_run(self):
        # The soft space first, then each line as its text and its line end;
        # the stream is never flushed, and its flag is left cleared.
        prelude = RECORDING + 'sys.stdout = RecordingStream("stdout")\nsys.stdout.softspace = 1\n'
        outcome = harness.run_case(self.argv, prelude=prelude,
                                   script=REPORT_STREAMS + '\nnote("softspace", sys.stdout.softspace)')
        self.assertEqual(outcome.only['error'], None)
        self.assertEqual(recorded(outcome), {'stdout': [
            ['write', ' '], ['write', self.echo], ['write', '\n'], ['write', '1/1 1 a'], ['write', '\n']]})
        self.assertEqual(outcome.notes['softspace'], 0)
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
import __builtin__, types
job_sys = types.ModuleType("sys")
job_sys.argv = sys.argv
job_sys.stdout = RecordingStream("job sys")
real_import = __builtin__.__import__
def importing(name, *rest):
    return job_sys if name == "sys" else real_import(name, *rest)
__builtin__.__import__ = importing
'''
        outcome = harness.run_case(self.argv, prelude=prelude, script=REPORT_STREAMS)
        self.assertEqual(outcome.only['error'], None)
        self.assertEqual(recorded(outcome), {'job sys': []})
        self.assertEqual(outcome.stdout, '%s\n1/1 1 a\n' % self.echo)

    def test_echo_shows_the_quoted_form(self):
        argv = ['run.py', 'C:\\data', "it's", '3']
        outcome = harness.run_case(argv)
        self.assertEqual(outcome.only['error'][0], 'OSError')
        self.assertEqual(outcome.stdout, '[\'run.py\', \'C:\\\\data\', "it\'s", \'3\']\n')


if __name__ == '__main__':
    harness.main()
