# The command on file systems mounted for the test: a full tmpfs, tmpfs
# short of room or of inodes, and an XFS image whose files can share
# extents. Needs root (mount, losetup) and, for XFS, mkfs.xfs from xfsprogs;
# where either is missing the test says why and exits 77, which CTest shows
# as skipped.
#
#   python2.7 mounted_file_systems.py full-disk|shortage|reflink
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from test_command import COMMAND, PYTHON_REPORT
from test_engine import TerminalRun, command_run
from voc_fixtures import DATASET, make_dataset, report, write

SKIP = 77


def skip(reason):
    """Outside a test: says why and exits with CTest's skip status."""
    sys.stdout.write('SKIPPED: %s\n' % reason)
    sys.exit(SKIP)


def cannot_run_here(reason):
    """Inside a test: the runner records it as skipped (an exit from inside a
    test would be recorded as its error)."""
    raise unittest.SkipTest(reason)


def mount(argv, point):
    process = subprocess.Popen(argv + [point], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    output = process.communicate()[0]
    if process.returncode != 0:
        cannot_run_here('cannot mount here (%s): %s' % (' '.join(argv), output.strip()))


def unmount(point):
    subprocess.call(['umount', point])


def run(cwd, args, options=()):
    """The run with the interpreter's report, which these tests read."""
    return command_run(cwd, args, PYTHON_REPORT + list(options))[:3]


def sized_dataset(root, samples, image_size):
    """root/data with samples images of image_size random bytes each."""
    data = make_dataset(root, [])
    for number in range(samples):
        stem = 's%03d' % number
        write(os.path.join(data, 'JPEGImages', stem + '.jpg'), os.urandom(image_size))
        write(os.path.join(data, 'Annotations', stem + '.xml'), '<xml>' + stem)
    return data


class MountedTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix='parcelmix-mounted-')
        self.addCleanup(shutil.rmtree, self.root)
        self.point = os.path.join(self.root, 'mnt')
        os.mkdir(self.point)


class FullDiskTest(MountedTest):
    def setUp(self):
        MountedTest.setUp(self)
        mount(['mount', '-t', 'tmpfs', '-o', 'size=2m', 'tmpfs'], self.point)
        self.addCleanup(unmount, self.point)

    def test_a_full_disk_is_the_copys_report_and_leaves_no_short_file(self):
        stems = ['f%02d' % n for n in range(40)]
        data = make_dataset(self.root, [])
        for stem in stems:
            write(os.path.join(data, 'JPEGImages', stem + '.jpg'), stem * 60000)  # 180 KB
            write(os.path.join(data, 'Annotations', stem + '.xml'), '<xml>' + stem)
        for jobs in ('1', '8'):
            out = os.path.join(self.point, 'out' + jobs)
            status, stdout, stderr = run(self.root, ['data', out, '1'], ['--seed', '3', '--jobs', jobs])
            self.assertEqual(status, 1, stderr)
            lines = stderr.splitlines()
            self.assertIn(lines[1], ['  File "parcelmix.py", line 50, in init parcelmix',
                                     '  File "parcelmix.py", line 54, in init parcelmix'])
            self.assertTrue(lines[2].startswith('IOError: [Errno 28] No space left on device'), stderr)
            # The disk fills where the sizes say, with any number of jobs.
            self.assertGreater(len(stdout.split('\n')) - 2, 0)
            for folder, _, files in os.walk(out):
                for name in files:
                    self.assertFalse(name.startswith('.parcelmix-'), name)
                    kind = os.path.basename(folder)
                    with open(os.path.join(folder, name), 'rb') as made:
                        with open(os.path.join(data, kind, name), 'rb') as source:
                            self.assertEqual(made.read(), source.read(), name)
            shutil.rmtree(out)

    def test_a_manifest_on_a_filling_disk_fails_alike_for_any_jobs_and_leaves_no_part(self):
        sized_dataset(self.root, 1000, 3 * 1024)
        out, manifest = os.path.join(self.point, 'out'), os.path.join(self.point, 'm.csv')
        runs = []
        for jobs in ('1', '8', '8', '8', '8'):
            status, stdout, stderr, made = command_run(self.root, ['data', out, '5'],
                                                       ['--seed', '3', '--jobs', jobs, '--manifest', manifest], out=out)
            runs.append((status, stdout, stderr, made, sorted(os.listdir(self.point))))
            shutil.rmtree(out)
            for name in os.listdir(self.point):
                os.remove(os.path.join(self.point, name))
        status, stdout, stderr, _, left = runs[0]
        self.assertEqual(status, 1)
        self.assertTrue(stderr.endswith("cannot write manifest '%s.part': No space left on device\n" % manifest),
                        stderr)
        self.assertEqual(left, ['out'])
        for run in runs[1:]:
            self.assertEqual(run, runs[0])

    def test_a_stop_whose_manifest_fails_keeps_its_status(self):
        sized_dataset(self.root, 300, 16 * 1024)
        manifest = os.path.join(self.point, 'm.csv')
        for signal_number, status, name in ((signal.SIGINT, 130, 'SIGINT'), (signal.SIGTERM, 143, 'SIGTERM')):
            # The disk is full: the manifest's file can be made, not written.
            filler = os.path.join(self.point, 'filler')
            with open(filler, 'wb') as full:
                try:
                    while True:
                        full.write('x' * 4096)
                        full.flush()
                except IOError:
                    pass
            run = TerminalRun([COMMAND, '--seed', '2', '--manifest', manifest, '--', 'data', 'out', '5'], self.root)
            run.read_lines(5)
            run.process.send_signal(signal_number)
            returncode, _, stderr = run.finish()
            self.assertEqual(returncode, status, stderr)
            lines = stderr.splitlines()
            self.assertEqual(lines[0], '%s: stopped by %s' % (COMMAND, name))
            self.assertEqual(lines[-1], "%s: cannot write manifest '%s.part': No space left on device"
                             % (COMMAND, manifest))
            self.assertEqual(os.listdir(self.point), ['filler'])
            os.remove(filler)
            shutil.rmtree(os.path.join(self.root, 'out'))

    def test_an_existing_destination_survives_a_full_disk(self):
        data = make_dataset(self.root, [])
        write(os.path.join(data, 'JPEGImages', 'a.jpg'), 'new' * 400000)  # 1.2 MB
        write(os.path.join(data, 'Annotations', 'a.xml'), '<xml>a')
        for jobs in ('1', '8'):
            out = os.path.join(self.point, 'out')
            os.makedirs(os.path.join(out, '1', 'JPEGImages'))
            os.makedirs(os.path.join(out, '1', 'Annotations'))
            old = os.path.join(out, '1', 'JPEGImages', 'a.jpg')
            write(old, 'the old image')
            # Fill the disk to leave room for less than the new image.
            write(os.path.join(self.point, 'filler'), 'x' * (1400 * 1024))
            status, stdout, stderr = run(self.root, ['data', out, '1'], ['--jobs', jobs])
            self.assertEqual(status, 1)
            self.assertEqual(stderr.splitlines()[1], '  File "parcelmix.py", line 50, in init parcelmix')
            self.assertTrue(stderr.splitlines()[2].startswith('IOError: [Errno 28] No space left on device'),
                            stderr)
            self.assertEqual(open(old, 'rb').read(), 'the old image')
            self.assertEqual(os.listdir(os.path.dirname(old)), ['a.jpg'])
            shutil.rmtree(out)
            os.remove(os.path.join(self.point, 'filler'))


class ShortageTest(MountedTest):
    """A disk that runs short of room or of inodes stops a run with any
    number of jobs where one job stops it: copies under way side by side
    take room that one job would not have taken yet."""

    def test_every_number_of_jobs_stops_where_one_job_stops(self):
        cases = [
            # mount options, samples, bytes an image
            ('size=2m', 50, 100 * 1024),
            ('size=64m,nr_inodes=300', 400, 1000),
        ]
        for options, samples, image_size in cases:
            point = os.path.join(self.root, options)
            os.mkdir(point)
            mount(['mount', '-t', 'tmpfs', '-o', options, 'tmpfs'], point)
            self.addCleanup(unmount, point)
            data = make_dataset(os.path.join(self.root, options + '-in'), [])
            for number in range(samples):
                stem = 's%03d' % number
                write(os.path.join(data, 'JPEGImages', stem + '.jpg'), os.urandom(image_size))
                write(os.path.join(data, 'Annotations', stem + '.xml'), '<xml>' + stem)
            out = os.path.join(point, 'out')
            runs = []
            for jobs in ('1', '8', '8', '8'):
                runs.append(command_run(os.path.dirname(data), [DATASET, out, '5'], ['--seed', '3', '--jobs', jobs],
                                        out=out))
                shutil.rmtree(out)
            status, stdout, stderr, _ = runs[0]
            self.assertEqual(status, 1, options)
            self.assertIn(': No space left on device\n', stderr, options)
            self.assertGreater(len(stdout.split('\n')), 10, options)
            for run in runs[1:]:
                self.assertEqual(run, runs[0], options)


class ReflinkTest(MountedTest):
    def setUp(self):
        MountedTest.setUp(self)
        mkfs = None
        for folder in os.environ.get('PATH', '').split(os.pathsep) + ['/sbin', '/usr/sbin']:
            if os.access(os.path.join(folder, 'mkfs.xfs'), os.X_OK):
                mkfs = os.path.join(folder, 'mkfs.xfs')
                break
        if mkfs is None:
            cannot_run_here('mkfs.xfs not found (Debian package xfsprogs)')
        image = os.path.join(self.root, 'xfs.img')
        with open(image, 'wb') as f:
            f.truncate(320 * 1024 * 1024)
        if subprocess.call([mkfs, '-q', '-m', 'reflink=1', image]) != 0:
            cannot_run_here('mkfs.xfs could not make an image with reflink')
        mount(['mount', '-o', 'loop', image], self.point)
        self.addCleanup(unmount, self.point)

    def shared_extents(self, path):
        """filefrag -v's count of extents flagged shared."""
        output = subprocess.Popen(['filefrag', '-v', path], stdout=subprocess.PIPE).communicate()[0]
        return sum(1 for line in output.splitlines() if 'shared' in line)

    def test_copies_on_xfs_share_their_extents(self):
        data = make_dataset(self.point, [])
        for stem in ['a', 'b', 'c']:
            write(os.path.join(data, 'JPEGImages', stem + '.jpg'), os.urandom(256 * 1024))
            write(os.path.join(data, 'Annotations', stem + '.xml'), os.urandom(8192))
        subprocess.call(['sync'])
        for mode in ('copy', 'reflink'):
            out = 'out-' + mode
            status, stdout, stderr = run(self.point, ['data', out, '1'], ['--link', mode])
            self.assertEqual((status, stderr), (0, ''), mode)
            for kind, extension in (('JPEGImages', '.jpg'), ('Annotations', '.xml')):
                for stem in ['a', 'b', 'c']:
                    made = os.path.join(self.point, out, '1', kind, stem + extension)
                    source = os.path.join(data, kind, stem + extension)
                    self.assertEqual(open(made, 'rb').read(), open(source, 'rb').read())
                    self.assertGreater(self.shared_extents(made), 0, made)

    def test_reflink_from_another_file_system_fails_cleanly(self):
        data = make_dataset(self.root, ['a'])
        out = os.path.join(self.point, 'out')
        status, stdout, stderr = run(self.root, ['data', out, '1'], ['--link', 'reflink'])
        self.assertEqual(status, 1)
        self.assertEqual(stderr, report(50, "IOError: [Errno 18] Invalid cross-device link: '%s'" %
                                        os.path.join(out, '1', 'JPEGImages', 'a.jpg')))
        self.assertEqual(os.listdir(os.path.join(out, '1', 'JPEGImages')), [])


if __name__ == '__main__':
    if os.geteuid() != 0:
        skip('mounting needs root')
    which = {'full-disk': FullDiskTest, 'shortage': ShortageTest, 'reflink': ReflinkTest}[sys.argv[1]]
    result = unittest.TextTestRunner(verbosity=2).run(unittest.TestLoader().loadTestsFromTestCase(which))
    if result.wasSuccessful() and result.skipped and len(result.skipped) == result.testsRun:
        skip('; '.join(sorted(set(reason for _, reason in result.skipped))))
    sys.exit(0 if result.wasSuccessful() else 1)
