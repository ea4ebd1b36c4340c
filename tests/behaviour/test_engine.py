# The command's copy engine seen from outside: with any --jobs the run's
# stdout, report and tree are those of --jobs 1 (and of the interpreter),
# under a low limit on open files too and where two copies make one file;
# files appear only whole, a killed or stopped run leaves nothing partial
# that a re-run does not clear, and the link modes make what they say.
#
# Environment, besides test_command's: PARCELMIX_REFUSE_UNNAMED_FILES, a
# library that, preloaded, makes the command meet a file system without
# O_TMPFILE.
import errno
import os
import pty
import signal
import stat
import subprocess
import tempfile
import termios
import unittest

from test_command import COMMAND, PYTHON_REPORT, CommandTest, progress_lines, run_reference, without_warnings
from voc_fixtures import image_data, make_dataset, report, run_process, tree, write

SAMPLES = 240
STEMS = ['s%03d' % n for n in range(SAMPLES)]

# The command started under a limit of 64 open files, soft and hard, so
# that it cannot raise it.
FEW_OPEN_FILES = ['sh', '-c', 'ulimit -n 64 && exec "$0" "$@"']


def without_unnamed_files():
    """The environment of a command on a file system that refuses O_TMPFILE.
    A sanitized build's runtime must otherwise be the first library loaded."""
    return dict(os.environ, LD_PRELOAD=os.environ['PARCELMIX_REFUSE_UNNAMED_FILES'],
                ASAN_OPTIONS='verify_asan_link_order=0')


def command_run(cwd, args, options=(), out='out', launcher=()):
    status, stdout, stderr = run_process(list(launcher) + [COMMAND] + list(options) + ['--'] + list(args), cwd=cwd)
    return status, stdout, without_warnings(stderr), tree(os.path.join(cwd, out), modes=True)


def stems_in_order(stdout):
    return [stem for _, _, stem in progress_lines(stdout)]


def leftovers(root):
    """Hidden temporaries of the command anywhere below root."""
    return [os.path.join(folder, name) for folder, _, files in os.walk(root)
            for name in files if name.startswith('.parcelmix-')]


class SameResultForAnyJobsTest(CommandTest):
    def order(self):
        """The positions of a seeded run: which stem comes where."""
        place = self.place('order')
        make_dataset(place, STEMS)
        status, stdout, _, _ = command_run(place, ['data', 'out', '7'], ['--seed', '4'])
        self.assertEqual(status, 0)
        return stems_in_order(stdout)

    def test_failures_give_the_same_output_report_and_tree_with_one_job_or_eight(self):
        order = self.order()
        late, later = order[200], order[230]

        def dataset(place):
            return make_dataset(place, STEMS)

        def late_image_missing(place):
            os.remove(os.path.join(dataset(place), 'JPEGImages', late + '.jpg'))

        def late_annotation_missing(place):
            dataset(place)
            # An entry whose annotation does not exist: it fails at its
            # second copy, wherever the shuffle puts it.
            write(os.path.join(place, 'data', 'JPEGImages', 'zz.jpg'), 'image only')
            write(os.path.join(place, 'data', 'Annotations', 'zz.txt'), 'not an annotation')

        def late_image_is_a_pipe(place):
            image = os.path.join(dataset(place), 'JPEGImages', later + '.jpg')
            os.remove(image)
            os.mkfifo(image)

        def group_inside_the_dataset(place):
            # IN is group 3 of OUT: its samples are copied onto themselves.
            dataset(place)
            os.mkdir(os.path.join(place, 'out'))
            os.rename(os.path.join(place, 'data'), os.path.join(place, 'out', '3'))

        def a_file_where_group_four_goes(place):
            dataset(place)
            os.mkdir(os.path.join(place, 'out'))
            write(os.path.join(place, 'out', '4'), 'in the way')

        def a_folder_at_a_late_destination(place):
            dataset(place)
            group = (200 // (SAMPLES // 7)) + 1
            folder = os.path.join(place, 'out', str(group), 'JPEGImages', late + '.jpg')
            os.makedirs(os.path.join(folder, late + '.jpg'))

        def an_empty_folder_at_a_destination(place):
            dataset(place)
            os.makedirs(os.path.join(place, 'out', '1', 'JPEGImages', order[3] + '.jpg'))

        cases = [
            (late_image_missing, ['data', 'out', '7'], 50),
            (late_annotation_missing, ['data', 'out', '7'], 54),
            (late_image_is_a_pipe, ['data', 'out', '7'], 50),
            (group_inside_the_dataset, ['out/3', 'out', '7'], 50),
            (a_file_where_group_four_goes, ['data', 'out', '7'], 44),
            (a_folder_at_a_late_destination, ['data', 'out', '7'], 50),
            (an_empty_folder_at_a_destination, ['data', 'out', '7'], None),
        ]
        for build, args, line in cases:
            name = build.__name__
            runs = {}
            for jobs in ('1', '8'):
                for report in ('python', 'plain'):
                    place = self.place('%s-jobs%s-%s' % (name, jobs, report))
                    build(place)
                    runs[jobs, report] = command_run(place, args, ['--seed', '4', '--jobs', jobs, '--report', report])
            for report in ('python', 'plain'):
                one, eight = runs['1', report], runs['8', report]
                self.assertEqual(eight[0], one[0], name)
                self.assertEqual(eight[1], one[1], name)
                self.assertEqual(eight[2], one[2], name)
                self.assertEqual(eight[3], one[3], name)
            one = runs['1', 'python']
            if line is None:
                self.assertEqual(one[0], 0, name + ': ' + one[2])
            else:
                self.assertEqual(one[0], 1, name)
                self.assertIn(', line %d, in init parcelmix\n' % line, one[2], name)
                # Well into the run, so that later copies were under way.
                self.assertGreater(len(one[1].split('\n')), 30, name)
            place = self.place('%s-reference' % name)
            build(place)
            reference = run_reference(place, args, seed=4)
            self.assertEqual(one[1].split('\n')[1:], reference.stdout.split('\n')[1:], name)
            self.assertEqual(one[3], reference.tree, name)
            self.assertEqual(one[2].splitlines()[-1:], [reference.error_line()] if line else [], name)

    def test_a_low_open_file_limit_gives_the_run_of_one_job(self):
        # A re-run: every copy replaces a file, and each waits for its turn
        # holding its new file open. Enough samples, with images big enough
        # to keep the workers busy, that many copies wait at once.
        stems = ['s%03d' % n for n in range(720)]
        runs = {}
        for jobs in ('1', '8'):
            place = self.place('few-files-%s' % jobs)
            make_dataset(place, stems, image=lambda stem: image_data(stem) + 'x' * 16384)
            first = command_run(place, ['data', 'out', '3'], ['--seed', '4'])
            self.assertEqual(first[0], 0, first[2])
            runs[jobs] = command_run(place, ['data', 'out', '3'], ['--seed', '4', '--jobs', jobs],
                                     launcher=FEW_OPEN_FILES)
        self.assertEqual(runs['1'][:3], (0, runs['1'][1], ''))
        self.assertEqual(len(progress_lines(runs['1'][1])), len(stems))
        self.assertEqual(runs['8'], runs['1'])

    def test_two_copies_to_one_file_leave_the_later_ones_bytes(self):
        # Images named .xml, and OUT/1/Annotations a link to its JPEGImages:
        # a sample's two copies make one file, which keeps the annotation,
        # copied second.
        runs = []
        for jobs in ('1', '8', '8', '8'):
            place = self.place('one-file-%d' % len(runs))
            data = make_dataset(place, [])
            for stem in STEMS:
                write(os.path.join(data, 'JPEGImages', stem + '.xml'), 'image of ' + stem)
                write(os.path.join(data, 'Annotations', stem + '.xml'), '<xml>' + stem)
            os.makedirs(os.path.join(place, 'out', '1', 'JPEGImages'))
            os.symlink('JPEGImages', os.path.join(place, 'out', '1', 'Annotations'))
            runs.append(command_run(place, ['data', 'out', '1'], ['--seed', '4', '--image-ext', '.xml',
                                                                  '--jobs', jobs]))
            made = tree(os.path.join(place, 'out', '1', 'JPEGImages'))
            self.assertEqual(made, dict((stem + '.xml', '<xml>' + stem) for stem in STEMS), jobs)
        self.assertEqual(runs[0][0], 0, runs[0][2])
        for run in runs[1:]:
            self.assertEqual(run, runs[0])

    def test_a_link_at_a_destination_is_replaced_not_written_through(self):
        for jobs in ('1', '8'):
            place = self.place('links-%s' % jobs)
            make_dataset(place, ['a', 'b', 'c'])
            os.makedirs(os.path.join(place, 'out', '1', 'JPEGImages'))
            # A link at a's name pointing at another image of IN.
            os.symlink(os.path.join(place, 'data', 'JPEGImages', 'b.jpg'),
                       os.path.join(place, 'out', '1', 'JPEGImages', 'a.jpg'))
            status, _, stderr, out = command_run(place, ['data', 'out', '1'], ['--jobs', jobs])
            self.assertEqual(status, 0, stderr)
            self.assertEqual(tree(os.path.join(place, 'data', 'JPEGImages'), modes=True)['b.jpg'][0], 'jpg:b')
            self.assertFalse(os.path.islink(os.path.join(place, 'out', '1', 'JPEGImages', 'a.jpg')))
            self.assertEqual(out['1/JPEGImages/a.jpg'][0], 'jpg:a')

            # A link that names the source itself is still the same file.
            os.remove(os.path.join(place, 'out', '1', 'Annotations', 'c.xml'))
            os.symlink(os.path.join(place, 'data', 'Annotations', 'c.xml'),
                       os.path.join(place, 'out', '1', 'Annotations', 'c.xml'))
            status, _, stderr, _ = command_run(place, ['data', 'out', '1'], ['--jobs', jobs] + PYTHON_REPORT)
            self.assertEqual(status, 1)
            self.assertTrue(stderr.endswith('shutil.Error: `data/Annotations/c.xml` and '
                                            '`out/1/Annotations/c.xml` are the same file\n'), stderr)
            self.assertEqual(leftovers(os.path.join(place, 'out')), [])

    def test_an_output_path_too_long_for_the_system_is_a_clean_report(self):
        place = self.place('deep')
        make_dataset(place, ['a'])
        deep = 'd/' * 50000 + 'out'
        try:
            status, stdout, stderr, _ = command_run(place, ['data', deep, '1'], PYTHON_REPORT, out='nothing')
        finally:
            subprocess.call(['rm', '-rf', os.path.join(place, 'd')])
        self.assertEqual(status, 1)
        self.assertIn(', line 27, in init parcelmix\nOSError: [Errno 36] File name too long: ', stderr)


class LinkModeTest(CommandTest):
    def test_hard_and_symbolic_links_and_their_rerun(self):
        # --sort puts a layer between the engine and the disk: the mode
        # must reach the disk through it.
        for mode, extra in (('hard', []), ('symbolic', []), ('hard', ['--sort'])):
            place = self.place(mode + ''.join(extra))
            data = make_dataset(place, ['a', 'b', 'c', 'd'])
            os.chmod(os.path.join(data, 'JPEGImages', 'a.jpg'), 0o600)
            options = ['--seed', '1', '--link', mode] + extra
            first = command_run(place, ['data', 'out', '2'], options)
            self.assertEqual(first[0], 0, first[2])
            for path, entry in first[3].items():
                if entry is None:
                    continue
                contents, mode_bits = entry
                made = os.path.join(place, 'out', path)
                kind, stem_file = path.split('/')[1:]
                source = os.path.join(data, kind, stem_file)
                self.assertEqual(contents, open(source, 'rb').read())
                if mode == 'hard':
                    self.assertEqual(os.stat(made).st_ino, os.stat(source).st_ino, path)
                    self.assertEqual(mode_bits, stat.S_IMODE(os.stat(source).st_mode))
                else:
                    self.assertEqual(os.readlink(made), source, path)
            # A second run finds its own links: done, not the same file.
            second = command_run(place, ['data', 'out', '2'], options)
            self.assertEqual(second[:3], (0, first[1], ''), mode)
            self.assertEqual(second[3], first[3])
            # A plain copy over them is refused as the same file.
            third = command_run(place, ['data', 'out', '2'], ['--seed', '1'])
            self.assertEqual(third[0], 1)
            self.assertIn('are the same file', third[2])

    def test_reflink_fails_cleanly_where_the_file_system_cannot(self):
        place = self.place('reflink')
        make_dataset(place, ['a'])
        status, stdout, stderr, out = command_run(place, ['data', 'out', '1'], ['--link', 'reflink'] + PYTHON_REPORT)
        if status == 0:
            self.skipTest('the test folder\'s file system clones files')
        self.assertEqual(status, 1)
        self.assertIn(', line 50, in init parcelmix\nIOError: [Errno ', stderr)
        self.assertTrue(stderr.endswith(": 'out/1/JPEGImages/a.jpg'\n"), stderr)
        self.assertEqual(sorted(out), ['1', '1/Annotations', '1/JPEGImages'])

    def test_a_hard_link_across_file_systems_fails_cleanly(self):
        place = self.place('hard-across')
        make_dataset(place, ['a'])
        shm = '/dev/shm'
        if not os.path.isdir(shm) or os.stat(shm).st_dev == os.stat(place).st_dev:
            self.skipTest('no second file system at /dev/shm for a hard link across')
        out_dir = tempfile.mkdtemp(prefix='parcelmix-hard-', dir=shm)
        try:
            status, _, stderr, _ = command_run(place, ['data', out_dir, '1'], ['--link', 'hard'] + PYTHON_REPORT)
            self.assertEqual(status, 1)
            self.assertIn(', line 50, in init parcelmix\nOSError: [Errno 18] Invalid cross-device link: ',
                          stderr)
            self.assertEqual(os.listdir(os.path.join(out_dir, '1', 'JPEGImages')), [])
            # The command's own report says what to use instead.
            status, _, stderr, _ = command_run(place, ['data', out_dir, '1'], ['--link', 'hard'])
            self.assertEqual((status, stderr), (1, ''.join('%s: %s\n' % (COMMAND, line) for line in [
                "copying the image of sample 1/1 (a): '%s/1/JPEGImages/a.jpg': Invalid cross-device link" % out_dir,
                'a hard link cannot cross file systems; try --link symbolic or --link copy',
                'no sample was placed before the failure'])))
        finally:
            subprocess.call(['rm', '-rf', out_dir])


class TerminalRun(object):
    """The command with stdout on a pseudo-terminal, where its console is
    line-buffered, so that each progress line can be read as it is printed;
    stderr on a pipe. Unread output holds the command back once the
    terminal's buffer is full, so the run cannot get far ahead of the
    lines read."""

    def __init__(self, argv, cwd, env=None):
        master, slave = pty.openpty()
        # Lines as the command writes them, without the terminal's "\r".
        attributes = termios.tcgetattr(slave)
        attributes[1] &= ~termios.ONLCR
        termios.tcsetattr(slave, termios.TCSANOW, attributes)
        self.process = subprocess.Popen(argv, cwd=cwd, env=env, stdout=slave, stderr=subprocess.PIPE)
        os.close(slave)
        self.master = master
        self.output = ''

    def read_lines(self, count):
        """Waits for count whole lines (the echo first)."""
        while self.output.count('\n') < count:
            chunk = self.read_chunk()
            if not chunk:
                break
            self.output += chunk

    def read_chunk(self):
        try:
            return os.read(self.master, 65536)
        except OSError as error:
            if error.errno == errno.EIO:  # the command's side is closed
                return ''
            raise

    def finish(self):
        """Reads to the end: (status, stdout, stderr)."""
        self.read_lines(float('inf'))
        os.close(self.master)
        stderr = self.process.stderr.read()
        self.process.wait()
        return self.process.returncode, self.output, stderr


class InterruptionTest(CommandTest):
    longMessage = True
    """A run stopped from outside once it has printed a given number of
    lines."""
    # Long names, so that the terminal's buffer (64 KB at most on Linux)
    # holds few lines and a run whose lines are not read is held back well
    # before its last sample.
    STEMS = ['k%04d' % n + 'x' * 230 for n in range(600)]

    def big_dataset(self, place):
        data = make_dataset(place, [])
        filler = os.urandom(16 * 1024)
        for number, stem in enumerate(self.STEMS):
            write(os.path.join(data, 'JPEGImages', stem + '.jpg'), stem + filler[number:])
            write(os.path.join(data, 'Annotations', stem + '.xml'), '<xml>' + stem)
        return data

    def assert_every_file_whole(self, data, out):
        for folder, _, files in os.walk(out):
            for name in files:
                self.assertFalse(name.startswith('.parcelmix-'), os.path.join(folder, name))
                kind = os.path.basename(folder)
                made = open(os.path.join(folder, name), 'rb').read()
                self.assertEqual(made, open(os.path.join(data, kind, name), 'rb').read(),
                                 os.path.join(folder, name))

    def start(self, place, out, options, env=None):
        return TerminalRun([COMMAND, '--seed', '2'] + options + ['--', 'data', out, '5'], place, env)

    def test_a_killed_run_leaves_only_whole_files_and_a_rerun_completes(self):
        place = self.place('kill')
        data = self.big_dataset(place)
        complete = None
        for lines in [1, 3, 20, 60]:
            for options in ([], ['--jobs', '1']):
                out = 'out-%d-%d' % (lines, len(options))
                run = self.start(place, out, options)
                run.read_lines(lines)
                run.process.kill()
                run.finish()
                self.assert_every_file_whole(data, os.path.join(place, out))
                rerun = self.start(place, out, options)
                status, _, stderr = rerun.finish()
                self.assertEqual((status, without_warnings(stderr)), (0, ''))
                after = tree(os.path.join(place, out), modes=True)
                self.assert_every_file_whole(data, os.path.join(place, out))
                complete = complete or after
                self.assertEqual(after, complete)
        self.assertEqual(len([p for p in complete if p.endswith('.jpg')]), len(self.STEMS))

    def test_temporaries_a_kill_leaves_are_never_samples_and_a_rerun_clears_them(self):
        # Without O_TMPFILE every file under way has a hidden name, which a
        # kill leaves behind.
        env = without_unnamed_files()
        place = self.place('kill-without-unnamed-files')
        data = self.big_dataset(place)
        # Leftovers of runs long over, whose processes are gone: in the
        # dataset, where the listing must not take one for a sample, and in
        # a folder the re-run writes, one in the form of earlier versions
        # and one from another boot, older than this one.
        write(os.path.join(data, 'Annotations', '.parcelmix-999999999-0.tmp'), 'part of an annotation')
        run = self.start(place, 'out', ['--jobs', '8'], env)
        run.read_lines(20)
        run.process.kill()
        run.finish()
        images = os.path.join(place, 'out', '1', 'JPEGImages')
        for name in ('.parcelmix-999999999-1.tmp', '.parcelmix-00000000-999999999-1-0.tmp'):
            write(os.path.join(images, name), 'part of an image')
            os.utime(os.path.join(images, name), (86400, 86400))
        status, stdout, stderr = self.start(place, 'out', ['--jobs', '8'], env).finish()
        self.assertEqual((status, without_warnings(stderr)), (0, ''))
        self.assertEqual(len(stems_in_order(stdout)), len(self.STEMS))
        self.assertEqual(leftovers(os.path.join(place, 'out')), [])
        self.assert_every_file_whole(data, os.path.join(place, 'out'))

    def test_sigint_and_sigterm_stop_between_samples_with_exactly_their_lines_printed(self):
        place = self.place('stop')
        data = self.big_dataset(place)
        order = stems_in_order(self.start(place, 'order', []).finish()[1])
        cases = [
            # signal, exit status, options, lines read before the signal
            (signal.SIGINT, 130, ['--jobs', '1'], 2),
            (signal.SIGTERM, 143, ['--jobs', '1'], 30),
            (signal.SIGINT, 130, ['--jobs', '8'], 30),
            (signal.SIGTERM, 143, ['--jobs', '8'], 2),
            (signal.SIGTERM, 143, ['--jobs', '8'] + PYTHON_REPORT, 10),
        ]
        for signal_number, status, options, lines in cases:
            case = (signal_number, options, lines)
            out = 'out-%d-%s-%d' % (signal_number, '-'.join(options), lines)
            run = self.start(place, out, options)
            run.read_lines(lines)
            run.process.send_signal(signal_number)
            returncode, stdout, stderr = run.finish()
            printed = stems_in_order(stdout)
            self.assertEqual(returncode, status, (case, stderr))
            self.assertEqual(printed, order[:len(printed)], case)
            self.assertGreaterEqual(len(printed), lines - 1, case)
            name = 'SIGINT' if signal_number == signal.SIGINT else 'SIGTERM'
            if options[-1] == 'python':
                line = int(stderr.split(', line ')[1].split(',')[0])
                # The first step of the next sample: its image, or the
                # folders of the group it opens.
                self.assertIn(line, (43, 50), case)
                self.assertEqual(stderr, report(line, 'Terminated'), case)
            else:
                self.assertEqual(stderr, '%s: stopped by %s\n%s: %d of %d samples %s placed before the stop\n'
                                 % (COMMAND, name, COMMAND, len(printed), len(order),
                                    'was' if len(printed) == 1 else 'were'), case)
            # Both files of exactly the samples printed, whole, and nothing else.
            expected = set(stem + '.jpg' for stem in printed) | set(stem + '.xml' for stem in printed)
            made = set(name for folder, _, files in os.walk(os.path.join(place, out)) for name in files)
            self.assertEqual(made, expected, case)
            self.assert_every_file_whole(data, os.path.join(place, out))


if __name__ == '__main__':
    unittest.main()
