# The copy engine of parcelmix.exe under Wine, seen from outside: whatever
# --jobs, the lines, the report and the tree are those of --jobs 1; a file
# that stands at a copy's name is replaced whole, a link there replaced
# rather than written through; a killed run leaves no short file under a
# final name, and the next run clears what it left; a Ctrl-C (SIGINT to
# Wine) stops the run between two samples.
import os
import shutil
import signal
import subprocess
import tempfile
import unittest

import voc_fixtures
from test_command_under_wine import EXE, RUNNER, windows_form
from voc_fixtures import make_dataset, read, tree, write

STEMS = ['s%03d' % n for n in range(200)]
# A process id no Windows process can have (ids are multiples of four).
DEAD_RUN = 4294967294
# Long stems, so that the 4 KB of a piped stdout's buffer hold few lines and
# some come out while the run still copies.
BIG_STEMS = ['k%04d' % n + 'x' * 200 for n in range(60)]


def progress_stems(stdout):
    return [line.split(' ')[2] for line in stdout.decode('utf-8').split('\n')[1:-1]]


def temporaries(root):
    """The command's hidden temporaries anywhere below root."""
    return [os.path.join(folder, name) for folder, _, files in os.walk(root)
            for name in files if name.startswith('.parcelmix-')]


class Run(object):
    """The command under way, its stdout read as it comes."""

    def __init__(self, arguments, cwd):
        self.process = subprocess.Popen([RUNNER, EXE] + arguments, cwd=cwd, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        self.output = b''

    def read_lines(self, count):
        """Waits until count lines are out (or stdout ends)."""
        while self.output.count(b'\n') < count:
            chunk = os.read(self.process.stdout.fileno(), 1 << 16)
            if not chunk:
                return
            self.output += chunk

    def finish(self):
        """(status, stdout, stderr) once it ends."""
        rest, stderr = self.process.communicate(timeout=600)
        return self.process.returncode, self.output + rest, stderr


class EngineUnderWine(unittest.TestCase):
    longMessage = True

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix='parcelmix-wine-engine-')
        self.addCleanup(shutil.rmtree, self.root)

    def place(self, name):
        path = os.path.join(self.root, name)
        os.makedirs(path)
        return path

    def run_command(self, place, *arguments):
        return voc_fixtures.run_process([RUNNER, EXE] + list(arguments), cwd=place, timeout=600)

    def big_dataset(self, place):
        data = make_dataset(place, [])
        filler = os.urandom(2 * 1024 * 1024)
        for number, stem in enumerate(BIG_STEMS):
            write(os.path.join(data, 'JPEGImages', stem + '.jpg'), stem.encode() + filler[number:])
            write(os.path.join(data, 'Annotations', stem + '.xml'), b'<xml>' + stem.encode())
        return data

    def assert_only_whole_copies(self, data, out, case):
        """Every file under a final name in out is byte for byte its source."""
        for folder, _, files in os.walk(out):
            for name in files:
                if name.startswith('.parcelmix-'):
                    continue
                path = os.path.join(folder, name)
                self.assertEqual(read(path), read(os.path.join(data, os.path.basename(folder), name)),
                                 (case, path))

    def test_one_job_or_eight_give_the_same_lines_report_and_tree(self):
        order_place = self.place('order')
        make_dataset(order_place, STEMS)
        late = progress_stems(self.run_command(order_place, '--seed', '4', 'data', 'out', '7')[1])[180]

        def clean(place):
            pass

        def late_image_missing(place):
            os.remove(os.path.join(place, 'data', 'JPEGImages', late + '.jpg'))

        def late_annotation_a_folder(place):
            annotation = os.path.join(place, 'data', 'Annotations', late + '.xml')
            os.remove(annotation)
            os.makedirs(annotation)

        cases = [(clean, 0), (late_image_missing, 1), (late_annotation_a_folder, 1)]
        for fault, status in cases:
            runs = {}
            for jobs in ('1', '8'):
                place = self.place('%s-%s' % (fault.__name__, jobs))
                make_dataset(place, STEMS)
                fault(place)
                result = self.run_command(place, '--seed', '4', '--jobs', jobs, 'data', 'out', '7')
                runs[jobs] = (result[0], result[1].split(b'\n')[1:], result[2], tree(os.path.join(place, 'out'),
                                                                                   modes=True))
            case = fault.__name__
            self.assertEqual(runs['8'], runs['1'], case)
            self.assertEqual(runs['1'][0], status, (case, runs['1'][2]))
            if status:
                # Failed well into the run, with copies after it under way.
                self.assertEqual(len(runs['1'][1]), 181, case)
            else:
                self.assertEqual(len([path for path in runs['1'][3] if path.endswith('.jpg')]), len(STEMS), case)
            self.assertEqual(temporaries(self.root), [], case)

    def test_files_at_the_names_are_replaced_whole_and_links_there_replaced(self):
        place = self.place('replace')
        data = make_dataset(place, STEMS[:40])
        first = self.run_command(place, '--seed', '6', '--jobs', '8', 'data', 'out', '2')
        self.assertEqual(first[0], 0, first[2])
        images = os.path.join(place, 'out', '1', 'JPEGImages')
        names = sorted(os.listdir(images))
        # A copy that another name shares keeps its old bytes there: the new
        # file took the name, the old one was not written into.
        shared = os.path.join(place, 'shared')
        write(os.path.join(images, names[0]), b'stale')
        os.link(os.path.join(images, names[0]), shared)
        # A link at a copy's name is replaced; what it leads to is left.
        outside = os.path.join(place, 'outside')
        write(outside, b'not to be written')
        os.remove(os.path.join(images, names[1]))
        os.symlink(outside, os.path.join(images, names[1]))
        os.chmod(os.path.join(data, 'JPEGImages', names[2]), 0o444)

        second = self.run_command(place, '--seed', '6', '--jobs', '8', 'data', 'out', '2')
        self.assertEqual(second[0], 0, second[2])
        self.assertEqual(second[1].split(b'\n')[1:], first[1].split(b'\n')[1:])
        self.assertEqual(read(shared), b'stale')
        self.assertEqual(read(outside), b'not to be written')
        self.assertFalse(os.path.islink(os.path.join(images, names[1])))
        self.assertEqual(os.stat(os.path.join(images, names[2])).st_mode & 0o222, 0,
                         'the read-only attribute is copied')
        for name in names:
            self.assertEqual(read(os.path.join(images, name)), read(os.path.join(data, 'JPEGImages', name)), name)
        self.assertEqual(temporaries(place), [])
        # Nothing the run made is hidden: a preview of the same run, which
        # refuses hidden files where copies go, foresees a clean run.
        os.chmod(os.path.join(images, names[2]), 0o644)
        preview = self.run_command(place, '--dry-run', '--seed', '6', 'data', 'out', '2')
        self.assertEqual(preview[0], 0, preview[2])

    def test_a_killed_run_leaves_only_whole_files_and_the_next_run_clears_its_temporaries(self):
        place = self.place('kill')
        data = self.big_dataset(place)
        complete = None
        for lines in (2, 25):
            for jobs in ('8', '1'):
                case = (lines, jobs)
                out = 'out-%d-%s' % case
                run = Run(['--seed', '2', '--jobs', jobs, 'data', out, '5'], place)
                run.read_lines(lines)
                run.process.kill()
                run.finish()
                self.assert_only_whole_copies(data, os.path.join(place, out), case)
                # A dead run's temporary, whatever this one left, in a
                # folder the next run writes.
                folder = os.path.join(place, out, '1', 'JPEGImages')
                if not os.path.isdir(folder):
                    os.makedirs(folder)
                write(os.path.join(folder, '.parcelmix-%d-0.tmp' % DEAD_RUN), b'short')

                status, _, stderr = self.run_command(place, '--seed', '2', '--jobs', jobs, 'data', out, '5')
                self.assertEqual(status, 0, (case, stderr))
                self.assertEqual(temporaries(os.path.join(place, out)), [], case)
                self.assert_only_whole_copies(data, os.path.join(place, out), case)
                after = tree(os.path.join(place, out))
                complete = complete or after
                self.assertEqual(after, complete, case)
                shutil.rmtree(os.path.join(place, out))
        self.assertEqual(len([path for path in complete if path.endswith('.jpg')]), len(BIG_STEMS))

    def test_a_ctrl_c_stops_between_samples_with_exactly_their_lines_printed(self):
        place = self.place('stop')
        data = self.big_dataset(place)
        order = progress_stems(self.run_command(place, '--seed', '2', 'data', 'order', '5')[1])
        for jobs in ('8', '1'):
            out = 'out-' + jobs
            run = Run(['--seed', '2', '--jobs', jobs, 'data', out, '5'], place)
            run.read_lines(2)
            run.process.send_signal(signal.SIGINT)
            status, stdout, stderr = run.finish()
            printed = progress_stems(stdout)
            self.assertEqual(status, 130, (jobs, stderr))
            self.assertEqual(printed, order[:len(printed)], jobs)
            self.assertLess(len(printed), len(order), jobs)
            self.assertEqual(stderr.decode(), '%s: stopped by SIGINT\r\n%s: %d of %d samples were placed before the stop\r\n'
                             % (windows_form(EXE), windows_form(EXE), len(printed), len(order)), jobs)
            made = sorted(name for _, _, files in os.walk(os.path.join(place, out)) for name in files)
            self.assertEqual(made, sorted([stem + '.jpg' for stem in printed] + [stem + '.xml' for stem in printed]),
                             jobs)
            self.assert_only_whole_copies(data, os.path.join(place, out), jobs)


if __name__ == '__main__':
    unittest.main()
