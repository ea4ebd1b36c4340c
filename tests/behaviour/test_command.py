# Behaviour of the stand-alone command, run as a user runs it, compared whole:
# stdout bytes, stderr report, exit status and the output tree. Where the
# command must act as the interpreter does, the expected result is what
# python2.7 itself gives running the same job as a plain script
# (tests/oracle/plain_split.py) on a copy of the same fixture, and the
# command runs with --report python, which reports as the interpreter does.
#
# Environment: PARCELMIX_COMMAND (the built command), PARCELMIX_REFERENCE
# (the plain script).
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from voc_fixtures import make_dataset, report, run_process, tree, write

COMMAND = os.environ['PARCELMIX_COMMAND']
REFERENCE = os.environ['PARCELMIX_REFERENCE']

# Runs the plain script with sys.argv[0] as given and, when asked, the shared
# generator seeded first, as a user's program would before importing, and
# the listing sorted (what --sort must match).
REFERENCE_DRIVER = '''
import os, random, sys
seed = sys.argv[1]
if seed != 'none':
    random.seed(int(seed))
if sys.argv[2] == 'sorted':
    listdir = os.listdir
    os.listdir = lambda folder: sorted(listdir(folder))
script = sys.argv[3]
sys.argv = sys.argv[4:]
execfile(script, {'__name__': '__main__'})
'''

# Output folders that already hold samples of groups.
EARLIER_SPLIT_WARNING = ("%s: warning: 'out' already holds groups of an earlier split; their samples stay "
                         "there, so a sample can end up in two groups\n" % COMMAND)


def without_warnings(stderr):
    """stderr less the command's warnings (an earlier split in OUT_DIR)."""
    return ''.join(line for line in stderr.splitlines(True) if not line.startswith(COMMAND + ': warning: '))


class Run(object):
    def __init__(self, status, stdout, stderr, out_tree):
        self.status, self.stdout, self.stderr, self.tree = status, stdout, stderr, out_tree

    def error_line(self):
        """The last line of the report, after any warning of the command."""
        lines = without_warnings(self.stderr).splitlines()
        return lines[-1] if lines else ''


def progress_lines(stdout):
    """The (position, group, stem) of each progress line after the echo."""
    return [tuple(line.split(' ')) for line in stdout.split('\n')[1:-1]]


def run(argv, cwd, out='out'):
    status, stdout, stderr = run_process(argv, cwd)
    return Run(status, stdout, stderr, tree(os.path.join(cwd, out), modes=True))


# The command's report and reading of its arguments as the interpreter's.
PYTHON_REPORT = ['--report', 'python']


def run_command(cwd, args, seed=None, out='out'):
    """The command run as the interpreter runs the job, for a comparison
    with it."""
    options = ['--seed', str(seed)] if seed is not None else []
    return run([COMMAND] + PYTHON_REPORT + options + ['--'] + list(args), cwd, out)


def run_reference(cwd, args, seed=None, out='out', sort=False):
    driver = [sys.executable, '-c', REFERENCE_DRIVER, 'none' if seed is None else str(seed),
              'sorted' if sort else 'as listed', REFERENCE, COMMAND]
    return run(driver + list(args), cwd, out)


class CommandTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix='parcelmix-behaviour-')
        self.addCleanup(shutil.rmtree, self.root)

    def place(self, name):
        """A fresh folder for one run."""
        return tempfile.mkdtemp(prefix=name + '-', dir=self.root)

    def assert_same_as_reference(self, build, args, seed=None, out='out'):
        """Builds the fixture twice, runs the command and the interpreter on
        one copy each, and compares everything a user can see."""
        mine, theirs = self.place('command'), self.place('reference')
        build(mine)
        build(theirs)
        command = run_command(mine, args, seed, out)
        reference = run_reference(theirs, args, seed, out)
        self.assertEqual(command.stdout, reference.stdout)
        self.assertEqual(command.tree, reference.tree)
        self.assertEqual(command.error_line(), reference.error_line())
        self.assertEqual(command.status, reference.status)
        return command


class GroupingTest(CommandTest):
    # samples, group count, samples in each group folder 1, 2, ...
    TABLE = [
        (10, '5', [2, 2, 2, 2, 2]),
        (10, '3', [3, 3, 3, 1]),
        (10, '4', [2, 2, 2, 2, 2]),
        (29, '10', [2] * 14 + [1]),
        (7, '1', [7]),
        (5, '5', [1, 1, 1, 1, 1]),
        (3, '5', [0, 1, 1, 1]),
        (4, '-2', [0, 1, 1, 1, 1]),
        (0, '3', [0]),
        (3, '99999999999999999999999999', [0, 1, 1, 1]),
        (3, '-99999999999999999999999999', [0, 1, 1, 1]),
    ]

    def test_groups_fill_in_order_and_the_remainder_spills_over(self):
        for samples, count, per_group in self.TABLE:
            place = self.place('grouping-%d-%s' % (samples, count))
            stems = ['img_%04d' % n for n in range(samples)]
            make_dataset(place, stems)
            result = run_command(place, ['data', 'out', count])
            case = '%d samples, count %s' % (samples, count)
            self.assertEqual(result.status, 0, case + ': ' + result.stderr)
            self.assertEqual(result.stderr, '', case)

            folders = sorted(int(p) for p in result.tree if os.sep not in p)
            self.assertEqual(folders, range(1, len(per_group) + 1), case)
            for group, expected in enumerate(per_group, 1):
                images = [p for p in result.tree if p.startswith('%d/JPEGImages/' % group)]
                annotations = [p for p in result.tree if p.startswith('%d/Annotations/' % group)]
                self.assertEqual((len(images), len(annotations)), (expected, expected), case)

            lines = result.stdout.split('\n')
            self.assertEqual(lines[0], str([COMMAND, 'data', 'out', count]), case)
            self.assertEqual(lines[-1], '', case)
            progress = progress_lines(result.stdout)
            self.assertEqual(len(progress), samples, case)
            # Each line names the group its sample was copied into.
            groups_by_line = [int(group) for _, group, _ in progress]
            expected_groups = [g for g, n in enumerate(per_group, 1) for _ in range(n)]
            self.assertEqual(groups_by_line, expected_groups, case)
            for position, (counter, group, stem) in enumerate(progress, 1):
                self.assertEqual(counter, '%d/%d' % (position, samples), case)
                self.assertEqual(result.tree['%s/JPEGImages/%s.jpg' % (group, stem)][0], 'jpg:' + stem)
                self.assertEqual(result.tree['%s/Annotations/%s.xml' % (group, stem)][0], '<xml>' + stem)
            self.assertEqual(sorted(stem for _, _, stem in progress), stems, case)


class SeedTest(CommandTest):
    def test_a_seed_gives_the_interpreters_order_after_random_seed(self):
        stems = ['s%02d' % n for n in range(25)]
        for seed in [0, 1, -1, 42, 2 ** 32, 2 ** 64 + 5, -(2 ** 70), 10 ** 40 + 7]:
            self.assert_same_as_reference(lambda place: make_dataset(place, stems),
                                          ['data', 'out', '4'], seed=seed)

    def test_without_a_seed_the_order_changes_between_runs(self):
        place = self.place('unseeded')
        make_dataset(place, ['u%02d' % n for n in range(30)])
        first = run_command(place, ['data', 'out1', '1'], out='out1')
        second = run_command(place, ['data', 'out2', '1'], out='out2')
        self.assertEqual((first.status, second.status), (0, 0))
        # 30! orders: two equal draws would take a broken generator.
        self.assertNotEqual(first.stdout.split('\n')[1:], second.stdout.split('\n')[1:])


class FailureTest(CommandTest):
    def assert_failure(self, build, args, line, error, stdout=None, seed=0, warning=''):
        """The command stops at line with the interpreter's error, exactly as
        python2.7 running the same job does; stdout and the tree match it."""
        result = self.assert_same_as_reference(build, args, seed=seed)
        self.assertEqual(result.status, 1)
        self.assertEqual(result.stderr, warning + report(line, error))
        if stdout is not None:
            self.assertEqual(result.stdout, stdout)
        return result

    def test_bad_arguments_fail_at_their_step(self):
        dataset = lambda place: make_dataset(place, ['a'])
        cases = [
            (['data', 'out', 'abc'], 11, "ValueError: invalid literal for int() with base 10: 'abc'"),
            (['data', 'out', '1.5'], 11, "ValueError: invalid literal for int() with base 10: '1.5'"),
            (['data', 'out', ''], 11, "ValueError: invalid literal for int() with base 10: ''"),
            (['data', 'out', '0'], 18, 'ZeroDivisionError: integer division or modulo by zero'),
            (['nowhere', 'out', '0'], 16,
             "OSError: [Errno 2] No such file or directory: 'nowhere/Annotations'"),
        ]
        for args, line, error in cases:
            result = self.assert_failure(dataset, args, line, error)
            # Nothing on disk is touched before the first group is opened.
            self.assertEqual(result.tree, {}, args)

    def test_dataset_faults_fail_at_their_step_and_keep_what_was_done(self):
        def missing_annotations(place):
            os.makedirs(os.path.join(place, 'data', 'JPEGImages'))

        def annotation_folder_is_a_file(place):
            os.makedirs(os.path.join(place, 'data'))
            write(os.path.join(place, 'data', 'Annotations'))

        def group_one_is_a_file(place):
            make_dataset(place, ['a'])
            os.mkdir(os.path.join(place, 'out'))
            write(os.path.join(place, 'out', '1'))

        def image_folder_is_a_file(place):
            make_dataset(place, ['a'])
            os.makedirs(os.path.join(place, 'out', '1'))
            write(os.path.join(place, 'out', '1', 'JPEGImages'))

        def no_image_folder(place):
            make_dataset(place, ['a'], without_image=['a'])
            os.rmdir(os.path.join(place, 'data', 'JPEGImages'))

        def notes_without_image(place):
            make_dataset(place, [], extra_annotations=['notes.txt'])

        def notes_without_annotation(place):
            make_dataset(place, [], extra_annotations=['notes.txt'])
            write(os.path.join(place, 'data', 'JPEGImages', 'notes.jpg'), 'picture')

        def annotation_is_a_pipe(place):
            make_dataset(place, [])
            write(os.path.join(place, 'data', 'JPEGImages', 'p.jpg'), 'picture')
            os.mkfifo(os.path.join(place, 'data', 'Annotations', 'p.xml'))

        def image_is_a_pipe(place):
            make_dataset(place, [], extra_annotations=['p.xml'])
            os.mkfifo(os.path.join(place, 'data', 'JPEGImages', 'p.jpg'))

        def image_is_a_folder(place):
            make_dataset(place, [], extra_annotations=['d.xml'])
            os.mkdir(os.path.join(place, 'data', 'JPEGImages', 'd.jpg'))

        cases = [
            (missing_annotations, ['data', 'out', '2'], 16,
             "OSError: [Errno 2] No such file or directory: 'data/Annotations'"),
            (annotation_folder_is_a_file, ['data', 'out', '2'], 16,
             "OSError: [Errno 20] Not a directory: 'data/Annotations'"),
            (group_one_is_a_file, ['data', 'out', '2'], 27,
             "OSError: [Errno 20] Not a directory: 'out/1/JPEGImages'"),
            (image_folder_is_a_file, ['data', 'out', '1'], 50,
             "IOError: [Errno 20] Not a directory: 'out/1/JPEGImages/a.jpg'"),
            (no_image_folder, ['data', 'out', '1'], 50,
             "IOError: [Errno 2] No such file or directory: 'data/JPEGImages/a.jpg'"),
            (notes_without_image, ['data', 'out', '1'], 50,
             "IOError: [Errno 2] No such file or directory: 'data/JPEGImages/notes.jpg'"),
            (notes_without_annotation, ['data', 'out', '1'], 54,
             "IOError: [Errno 2] No such file or directory: 'data/Annotations/notes.xml'"),
            (annotation_is_a_pipe, ['data', 'out', '1'], 54,
             'shutil.SpecialFileError: `data/Annotations/p.xml` is a named pipe'),
            (image_is_a_pipe, ['data', 'out', '1'], 50,
             'shutil.SpecialFileError: `data/JPEGImages/p.jpg` is a named pipe'),
            (image_is_a_folder, ['data', 'out', '1'], 50,
             "IOError: [Errno 21] Is a directory: 'data/JPEGImages/d.jpg'"),
            (lambda place: make_dataset(place, ['a']), ['out/1', 'out', '1'], 16,
             "OSError: [Errno 2] No such file or directory: 'out/1/Annotations'"),
        ]
        for build, args, line, error in cases:
            self.assert_failure(build, args, line, error)

    def test_copying_a_group_onto_itself_is_refused(self):
        def dataset_inside_its_output(place):
            make_dataset(place, ['a'])
            os.rename(os.path.join(place, 'data'), os.path.join(place, 'g'))
            os.mkdir(os.path.join(place, 'out'))
            os.rename(os.path.join(place, 'g'), os.path.join(place, 'out', '1'))

        self.assert_failure(dataset_inside_its_output, ['out/1', 'out', '1'], 50,
                            'shutil.Error: `out/1/JPEGImages/a.jpg` and `out/1/JPEGImages/a.jpg` '
                            'are the same file', warning=EARLIER_SPLIT_WARNING)

    def test_a_failure_keeps_the_samples_before_it(self):
        def one_image_missing(place):
            stems = ['k%02d' % n for n in range(12)]
            make_dataset(place, stems)
            os.remove(os.path.join(place, 'data', 'JPEGImages', 'k07.jpg'))

        result = self.assert_same_as_reference(one_image_missing, ['data', 'out', '3'], seed=5)
        self.assertEqual(result.status, 1)
        self.assertEqual(result.stderr,
                         report(50, "IOError: [Errno 2] No such file or directory: "
                                    "'data/JPEGImages/k07.jpg'"))
        progress = progress_lines(result.stdout)
        copied = [path for path in result.tree if path.endswith('.jpg')]
        self.assertEqual(len(copied), len(progress))
        self.assertNotIn('k07', [stem for _, _, stem in progress])


class PlainReportTest(CommandTest):
    """The command's own report of a failure, one row per kind: what failed
    in words, the path, the system's reason, advice where the remedy is
    known, and how many samples were placed before it."""

    def report_of(self, build, args, options=(), stdout=subprocess.PIPE):
        place = self.place('plain')
        build(place)
        process = subprocess.Popen([COMMAND, '--seed', '0'] + list(options) + ['--'] + args, cwd=place,
                                   stdout=stdout, stderr=subprocess.PIPE)
        stderr = process.communicate()[1]
        return process.returncode, stderr

    def test_each_kind_of_failure_in_words(self):
        def no_annotation_folder(place):
            os.makedirs(os.path.join(place, 'data', 'JPEGImages'))

        def file_where_group_three_goes(place):
            make_dataset(place, ['a', 'b', 'c'])
            os.mkdir(os.path.join(place, 'out'))
            write(os.path.join(place, 'out', '3'), 'in the way')

        def annotation_is_a_folder(place):
            make_dataset(place, [])
            write(os.path.join(place, 'data', 'JPEGImages', 'a.jpg'), 'picture')
            os.mkdir(os.path.join(place, 'data', 'Annotations', 'a.xml'))

        def mask_is_a_folder(place):
            make_dataset(place, ['a'])
            os.makedirs(os.path.join(place, 'data', 'masks', 'a.png'))

        def annotation_cut_short(place):
            make_dataset(place, ['a'], annotation=lambda stem: '<annotation><object>')

        def image_is_a_pipe(place):
            make_dataset(place, [], extra_annotations=['p.xml'])
            os.mkfifo(os.path.join(place, 'data', 'JPEGImages', 'p.jpg'))

        no_sample = 'no sample was placed before the failure'
        odd_stem = 'caf\xc3\xa9\xff\x01'
        cases = [
            ('listing', no_annotation_folder, ['data', 'out', '2'], [],
             ["listing the annotations folder: 'data/Annotations': No such file or directory", no_sample]),
            ('group folder', file_where_group_three_goes, ['data', 'out', '3'], [],
             ["making the image folder of group 3: 'out/3/JPEGImages': Not a directory",
              '2 of 3 samples were placed before the failure']),
            ('image', lambda place: make_dataset(place, ['a'], without_image=['a']), ['data', 'out', '1'], [],
             ["copying the image of sample 1/1 (a): 'data/JPEGImages/a.jpg': No such file or directory",
              no_sample]),
            ('annotation', annotation_is_a_folder, ['data', 'out', '1'], [],
             ["copying the annotation of sample 1/1 (a): 'data/Annotations/a.xml': Is a directory", no_sample]),
            ('further file', mask_is_a_folder, ['data', 'out', '1'], ['--with', 'masks'],
             ["masks: 1 of 1 sample",
              "copying a further file of sample 1/1 (a): 'data/masks/a.png': Is a directory", no_sample]),
            ('classes', annotation_cut_short, ['data', 'out', '1'], ['--stratify'],
             ["reading the classes of an annotation: 'data/Annotations/a.xml': line 1, column 21: "
              "unclosed element <object>", no_sample]),
            ('a refusal of the interpreter', image_is_a_pipe, ['data', 'out', '1'], [],
             ["copying the image of sample 1/1 (p): 'data/JPEGImages/p.jpg': Is a named pipe", no_sample]),
            # UTF-8 as it is, other bytes and control characters escaped.
            ('names as text', lambda place: make_dataset(place, [odd_stem], without_image=[odd_stem]),
             ['data', 'out', '1'], [],
             ["copying the image of sample 1/1 (caf\xc3\xa9\\xff\\x01): "
              "'data/JPEGImages/caf\xc3\xa9\\xff\\x01.jpg': No such file or directory", no_sample]),
            # Advice where the remedy is known.
            ('images of another extension', lambda place: (
                make_dataset(place, ['a'], without_image=['a']),
                write(os.path.join(place, 'data', 'JPEGImages', 'a.png'), 'picture')), ['data', 'out', '1'], [],
             ["copying the image of sample 1/1 (a): 'data/JPEGImages/a.jpg': No such file or directory",
              "'data/JPEGImages' holds 'a.png'; for .png images, try --image-ext .png", no_sample]),
            ('an entry that is no annotation', lambda place: make_dataset(place, [], extra_annotations=['notes.txt']),
             ['data', 'out', '1'], [],
             ["copying the image of sample 1/1 (notes): 'data/JPEGImages/notes.jpg': No such file or directory",
              "'notes.txt' in the annotations folder is no annotation; --skip-unpaired leaves such entries out",
              no_sample]),
        ]
        for case, build, args, options, lines in cases:
            self.assertEqual(self.report_of(build, args, options),
                             (1, ''.join('%s: %s\n' % (COMMAND, line) for line in lines)), case)

    def test_a_console_that_refuses_the_echo(self):
        # An echo longer than the stream's buffer is written at once, and
        # fails at once.
        with open('/dev/full', 'wb') as full:
            result = self.report_of(lambda place: make_dataset(place, ['a']), ['data', 'o' * 20000, '1'],
                                    stdout=full)
        self.assertEqual(result, (1, '%s: writing to standard output: No space left on device\n'
                                     '%s: no sample was placed before the failure\n' % (COMMAND, COMMAND)))


class EntryNameTest(CommandTest):
    def test_every_annotation_entry_is_a_sample_named_by_its_stem(self):
        stems = ['my img', 'a.b', 'README', '.hidden', 'caf\xe9', "it's", 'tab\there', '..x']
        for seed in [3, 11]:
            def dataset(place):
                data = make_dataset(place, [])
                for stem in stems:
                    write(os.path.join(data, 'JPEGImages', stem + '.jpg'), 'jpg:' + stem)
                    write(os.path.join(data, 'Annotations', stem + '.xml'), 'xml:' + stem)
                # Entries with another extension or none copy <stem>.jpg and <stem>.xml.
                write(os.path.join(data, 'Annotations', 'my img.txt'), 'other')
                os.mkdir(os.path.join(data, 'Annotations', 'README'))
            result = self.assert_same_as_reference(dataset, ['data', 'out', '3'], seed=seed)
            self.assertEqual(result.status, 0, result.stderr)
            self.assertEqual(len(result.stdout.split('\n')), len(stems) + 2 + 2)

    def test_the_echo_quotes_arguments_as_the_interpreter_does(self):
        odd = ['C:\\data', "it's", 'say "hi"', 'both \' and "', 'new\nline', 'tab\t', '\xe9\x7f\x01',
               '', '-x', 'extra']
        place = self.place('echo')
        result = run([COMMAND] + PYTHON_REPORT + ['--'] + odd, place)
        self.assertEqual(result.status, 1)
        self.assertEqual(result.stdout.split('\n')[0], str([COMMAND] + odd))


class OutputFolderTest(CommandTest):
    def test_existing_group_folders_are_reused_and_files_replaced(self):
        def dataset_and_old_output(place):
            make_dataset(place, ['a', 'b', 'c', 'd'])
            os.makedirs(os.path.join(place, 'out', '1', 'JPEGImages'))
            os.makedirs(os.path.join(place, 'out', '2'))
            write(os.path.join(place, 'out', '2', 'keep.txt'), 'old')
            for group in '12':
                for stem in 'abcd':
                    folder = os.path.join(place, 'out', group, 'JPEGImages')
                    if os.path.isdir(folder):
                        write(os.path.join(folder, stem + '.jpg'), 'stale')

        result = self.assert_same_as_reference(dataset_and_old_output, ['data', 'out', '2'], seed=9)
        self.assertEqual((result.status, result.stderr), (0, EARLIER_SPLIT_WARNING))
        self.assertEqual(result.tree['2/keep.txt'][0], 'old')

    def test_a_second_run_over_the_same_output_succeeds(self):
        place = self.place('twice')
        make_dataset(place, ['a', 'b', 'c'])
        first = run_command(place, ['data', 'out', '2'], seed=1)
        second = run_command(place, ['data', 'out', '2'], seed=1)
        self.assertEqual((first.status, second.status), (0, 0))
        self.assertEqual(first.stdout, second.stdout)
        self.assertEqual(first.tree, second.tree)

    def test_mode_bits_follow_the_source(self):
        def dataset(place):
            make_dataset(place, ['m'])
            os.chmod(os.path.join(place, 'data', 'JPEGImages', 'm.jpg'), 0o640)
            os.chmod(os.path.join(place, 'data', 'Annotations', 'm.xml'), 0o755)

        result = self.assert_same_as_reference(dataset, ['data', 'out', '1'], seed=2)
        self.assertEqual(result.tree['1/JPEGImages/m.jpg'][1], 0o640)
        self.assertEqual(result.tree['1/Annotations/m.xml'][1], 0o755)


def version_text_after_first_line():
    """--version's lines after the version, as GNU tools word them, with
    LICENSE's copyright holder."""
    license_file = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'LICENSE')
    with open(license_file) as license_text:
        lines = license_text.read().splitlines()
    assert lines[0] == 'MIT License', lines[0]
    holder = [line for line in lines if line.startswith('Copyright (c) ')][0][len('Copyright (c) '):]
    return ['Copyright (C) %s.' % holder,
            'License MIT: <https://opensource.org/licenses/MIT>.',
            'This is free software: you are free to change and redistribute it.',
            'There is NO WARRANTY, to the extent permitted by law.',
            '']


class UsageTest(unittest.TestCase):
    def run_plain(self, *args):
        return run_process([COMMAND] + list(args), cwd=tempfile.gettempdir())

    def test_options_and_usage_errors(self):
        usage = 'usage: %s [OPTION ...] [--] IN_DIR OUT_DIR GROUPS [EXTRA ...]\n' % COMMAND
        try_help = "Try '%s --help'.\n" % COMMAND
        cases = [
            (['--bogus', 'a', 'b', '1'], "unknown option '--bogus'"),
            (['-x'], "unknown option '-x'"),
            (['--seed'], 'option --seed needs a value'),
            (['--seed', 'abc', 'a', 'b', '1'], "invalid --seed value 'abc': a whole decimal number is needed"),
            (['--seed=1.5'], "invalid --seed value '1.5': a whole decimal number is needed"),
        ]
        for args, message in cases:
            self.assertEqual(self.run_plain(*args), (2, '', '%s: %s\n' % (COMMAND, message) + usage + try_help),
                             args)

        status, stdout, stderr = self.run_plain('--help')
        self.assertEqual((status, stderr), (0, ''))
        self.assertTrue(stdout.startswith(usage), stdout)
        status, stdout, stderr = self.run_plain('--version')
        self.assertEqual((status, stderr), (0, ''))
        first_line, rest = stdout.split('\n', 1)
        self.assertRegexpMatches(first_line, r'^parcelmix \d+\.\d+\.\d+$')
        self.assertEqual(rest.split('\n'), version_text_after_first_line())

    def test_negative_numbers_and_words_after_the_marker_are_positionals(self):
        # Each run fails at the listing, after echoing its argument vector;
        # the interpreter's reading takes the count and an extra word as
        # they come.
        for args, echoed in [
            (['nowhere', 'out', '-2'], ['nowhere', 'out', '-2']),
            (['--seed', '-5', 'nowhere', 'out', '3'], ['nowhere', 'out', '3']),
            (['--seed=7', '--', '-x', 'out', '3'], ['-x', 'out', '3']),
            (['nowhere', '--seed', '7', 'out', '3', 'extra'], ['nowhere', 'out', '3', 'extra']),
            (['-', 'out', '3'], ['-', 'out', '3']),
        ]:
            status, stdout, stderr = self.run_plain(*(PYTHON_REPORT + args))
            self.assertEqual(status, 1, args)
            self.assertEqual(stdout, str([COMMAND] + echoed) + '\n', args)
            self.assertIn(', line 16, in init parcelmix\nOSError: [Errno 2]', stderr)


if __name__ == '__main__':
    unittest.main()
