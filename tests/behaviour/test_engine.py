# The command's copy engine seen from outside: with any --jobs the run's
# stdout, report and tree are those of --jobs 1 (and of the interpreter),
# files appear only whole, a killed or stopped run leaves nothing partial,
# and the link modes make what they say.
import os
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

from test_command import COMMAND, CommandTest, progress_lines, run_reference, without_warnings
from voc_fixtures import make_dataset, report, run_process, tree, write

SAMPLES = 240
STEMS = ['s%03d' % n for n in range(SAMPLES)]


def command_run(cwd, args, options=(), out='out'):
    status, stdout, stderr = run_process([COMMAND] + list(options) + ['--'] + list(args), cwd=cwd)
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
                place = self.place('%s-jobs%s' % (name, jobs))
                build(place)
                runs[jobs] = command_run(place, args, ['--seed', '4', '--jobs', jobs])
            one, eight = runs['1'], runs['8']
            self.assertEqual(eight[0], one[0], name)
            self.assertEqual(eight[1], one[1], name)
            self.assertEqual(eight[2], one[2], name)
            self.assertEqual(eight[3], one[3], name)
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
            status, _, stderr, _ = command_run(place, ['data', 'out', '1'], ['--jobs', jobs])
            self.assertEqual(status, 1)
            self.assertTrue(stderr.endswith('shutil.Error: `data/Annotations/c.xml` and '
                                            '`out/1/Annotations/c.xml` are the same file\n'), stderr)
            self.assertEqual(leftovers(os.path.join(place, 'out')), [])

    def test_an_output_path_too_long_for_the_system_is_a_clean_report(self):
        place = self.place('deep')
        make_dataset(place, ['a'])
        deep = 'd/' * 50000 + 'out'
        try:
            status, stdout, stderr, _ = command_run(place, ['data', deep, '1'], out='nothing')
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
        status, stdout, stderr, out = command_run(place, ['data', 'out', '1'], ['--link', 'reflink'])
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
            status, _, stderr, _ = command_run(place, ['data', out_dir, '1'], ['--link', 'hard'])
            self.assertEqual(status, 1)
            self.assertIn(', line 50, in init parcelmix\nOSError: [Errno 18] Invalid cross-device link: ',
                          stderr)
            self.assertEqual(os.listdir(os.path.join(out_dir, '1', 'JPEGImages')), [])
        finally:
            subprocess.call(['rm', '-rf', out_dir])


class InterruptionTest(CommandTest):
    """A run stopped from outside, at several points."""
    STEMS = ['k%04d' % n for n in range(2500)]

    def big_dataset(self, place):
        data = make_dataset(place, [])
        filler = os.urandom(48 * 1024)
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

    def start(self, place, out, options):
        return subprocess.Popen([COMMAND, '--seed', '2'] + options + ['--', 'data', out, '5'],
                                cwd=place, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def test_a_killed_run_leaves_only_whole_files_and_a_rerun_completes(self):
        place = self.place('kill')
        data = self.big_dataset(place)
        complete = None
        for number, delay in enumerate([0.02, 0.1, 0.25, 0.5]):
            for options in ([], ['--jobs', '1']):
                out = 'out-%d-%d' % (number, len(options))
                process = self.start(place, out, options)
                time.sleep(delay)
                process.kill()
                process.communicate()
                self.assert_every_file_whole(data, os.path.join(place, out))
                rerun = self.start(place, out, options)
                stdout, stderr = rerun.communicate()
                self.assertEqual((rerun.returncode, without_warnings(stderr)), (0, ''))
                after = tree(os.path.join(place, out), modes=True)
                self.assert_every_file_whole(data, os.path.join(place, out))
                complete = complete or after
                self.assertEqual(after, complete)
        self.assertEqual(len([p for p in complete if p.endswith('.jpg')]), len(self.STEMS))

    def test_sigint_and_sigterm_stop_at_a_step_with_exactly_its_lines_printed(self):
        place = self.place('stop')
        data = self.big_dataset(place)
        probe = self.start(place, 'order', [])
        order = stems_in_order(probe.communicate()[0])
        stopped = 0
        lines_seen = set()
        for number, delay in enumerate([0.05, 0.15, 0.3]):
            for signal_number, status in ((signal.SIGINT, 130), (signal.SIGTERM, 143)):
                for options in ([], ['--jobs', '1']):
                    out = 'out-%d-%d-%d' % (number, signal_number, len(options))
                    process = self.start(place, out, options)
                    time.sleep(delay)
                    process.send_signal(signal_number)
                    stdout, stderr = process.communicate()
                    if process.returncode == 0:
                        continue  # done before the signal came
                    stopped += 1
                    self.assertEqual(process.returncode, status, stderr)
                    name = 'KeyboardInterrupt' if signal_number == signal.SIGINT else 'Terminated'
                    line = int(stderr.split(', line ')[1].split(',')[0])
                    self.assertEqual(stderr, report(line, name))
                    lines_seen.add(line)
                    printed = stems_in_order(stdout)
                    self.assertEqual(printed, order[:len(printed)])
                    # What a sequential run stopped at that step has made.
                    following = order[len(printed)] if len(printed) < len(order) else None
                    expected = set(stem + '.jpg' for stem in printed) | \
                        set(stem + '.xml' for stem in printed)
                    if line in (54, 56):
                        expected.add(following + '.jpg')
                    if line == 56:
                        expected.add(following + '.xml')
                    made = set(name for folder, _, files in os.walk(os.path.join(place, out))
                               for name in files)
                    self.assertEqual(made, expected, 'stopped at line %d' % line)
                    self.assert_every_file_whole(data, os.path.join(place, out))
        self.assertGreater(stopped, 0, 'no run was still going when its signal came')
        sys.stderr.write('(stopped %d runs, at lines %s) ' % (stopped, sorted(lines_seen)))


if __name__ == '__main__':
    unittest.main()
