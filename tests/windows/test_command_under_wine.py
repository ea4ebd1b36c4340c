# Behaviour of parcelmix.exe, the command cross-built for Windows, run under
# Wine on real fixtures as a user runs it: stdout bytes, the failure report,
# the exit status and the output tree. Paths are given and shown the way the
# interpreter on Windows gives and shows them.
#
# Environment: PARCELMIX_EXE (the built parcelmix.exe), PARCELMIX_WINE_RUNNER
# (cmake/run-under-wine.sh), PARCELMIX_OBJDUMP (the toolchain's objdump).
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import voc_fixtures
from voc_fixtures import read, tree, write

EXE = os.environ['PARCELMIX_EXE']
RUNNER = os.environ['PARCELMIX_WINE_RUNNER']
OBJDUMP = os.environ['PARCELMIX_OBJDUMP']

# Bytes a text-mode copy or console would change or stop at: ^Z (0x1A),
# NUL, lone and paired line ends, bytes above 0x7F.
AWKWARD_BYTES = b'\x1a\x00\r\n\n\r\xff\x1a\x1a' + bytes(range(256))

# The DLLs a static build may still import: the system's own.
SYSTEM_DLLS = {'kernel32.dll', 'msvcrt.dll', 'bcrypt.dll', 'shell32.dll', 'advapi32.dll',
               'user32.dll', 'ntdll.dll'}


def windows_form(path):
    """The name Wine gives a Linux absolute path: drive Z: is the root."""
    return 'Z:' + path.replace('/', '\\')


def quoted(text):
    """The interpreter's quoted form of a plain byte string."""
    return "'" + text.replace('\\', '\\\\') + "'"


def earlier_split_warning(out):
    return ("%s: warning: '%s' already holds groups of an earlier split; their samples stay there, "
            "so a sample can end up in two groups\r\n" % (windows_form(EXE), out)).encode()


def awkward_image(stem):
    return voc_fixtures.image_data(stem) + AWKWARD_BYTES


def awkward_dataset(root, stems, image=awkward_image):
    """The dataset root/data, its files ending in bytes a text-mode copy
    would change."""
    return voc_fixtures.make_dataset(root, stems, image=image,
                                     annotation=lambda stem: voc_fixtures.annotation_data(stem) + b'\r\n\x00\x1a')


class CommandUnderWine(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix='parcelmix-wine-')
        self.addCleanup(shutil.rmtree, self.root)

    def run_command(self, *arguments, cwd=None):
        return voc_fixtures.run_process([RUNNER, EXE] + list(arguments), cwd=cwd or self.root, timeout=600)

    def echo(self, *arguments):
        return ('[' + ', '.join(quoted(word) for word in (windows_form(EXE),) + arguments) + ']\n').encode()

    def assert_split(self, stdout, stems, groups, source, out):
        """The progress lines deal the stems by the grouping rule, and the
        tree under out holds exactly the files those lines name, each a
        byte-exact copy of its source."""
        lines = stdout.decode('utf-8').split('\n')
        self.assertEqual(lines[-1], '', 'every line ends in "\\n" alone')
        progress = lines[1:-1]
        total = len(stems)
        expected_tree = {}
        seen = []
        for position, line in enumerate(progress):
            match = re.match(r'^(\d+)/(\d+) (\d+) (.+)$', line)
            self.assertTrue(match, line)
            self.assertEqual((int(match.group(1)), int(match.group(2))), (position + 1, total), line)
            group, stem = match.group(3), match.group(4)
            seen.append(stem)
            expected_tree[group] = None
            for kind, ext in (('JPEGImages', '.jpg'), ('Annotations', '.xml')):
                expected_tree[os.path.join(group, kind)] = None
                expected_tree[os.path.join(group, kind, stem + ext)] = read(
                    os.path.join(source, kind, stem + ext))
        self.assertEqual(sorted(seen), sorted(stems))
        # Every fixture here has at least one sample a group.
        group_num = total // groups
        expected_groups = [str(position // group_num + 1) for position in range(total)]
        self.assertEqual([line.split(' ')[1] for line in progress], expected_groups)
        self.assertEqual(tree(out), expected_tree)

    def test_the_executable_needs_no_dll_but_the_systems(self):
        dump = subprocess.run([OBJDUMP, '-p', EXE], stdout=subprocess.PIPE, check=True).stdout.decode()
        imported = {name.lower() for name in re.findall(r'DLL Name: (\S+)', dump)}
        self.assertTrue(imported)
        self.assertLessEqual(imported, SYSTEM_DLLS)
        self.assertIn('file format pei-x86-64', dump)

    def test_copies_are_byte_exact_and_names_unicode_under_windows_paths(self):
        stems = ['a', 'b', u'\u56fe\u50cf\u00e9', 'my img', 'c.d', 'big']
        big = bytes(range(256)) * 9000 + AWKWARD_BYTES  # beyond one transfer
        data = awkward_dataset(self.root, stems, lambda stem: big if stem == 'big' else awkward_image(stem))
        status, stdout, stderr = self.run_command('--seed', '5', 'data', 'out\\run', '2')
        self.assertEqual((status, stderr), (0, b''))
        self.assertTrue(stdout.startswith(self.echo('data', 'out\\run', '2')), stdout)
        self.assertIn(u' \u56fe\u50cf\u00e9\n'.encode('utf-8'), stdout)
        self.assert_split(stdout, stems, 2, data, os.path.join(self.root, 'out', 'run'))

    def test_drive_letter_and_forward_slash_paths(self):
        data = awkward_dataset(self.root, ['x1', 'x2', 'x3'])
        in_dir = windows_form(data)
        out_dir = windows_form(self.root).replace('\\', '/') + '/out'
        status, stdout, stderr = self.run_command('--seed', '1', in_dir, out_dir, '3')
        self.assertEqual((status, stderr), (0, b''))
        self.assertTrue(stdout.startswith(self.echo(in_dir, out_dir, '3')), stdout)
        self.assert_split(stdout, ['x1', 'x2', 'x3'], 3, data, os.path.join(self.root, 'out'))

    def test_a_rerun_into_an_existing_out_replaces_the_files(self):
        stems = ['r1', 'r2', 'r3', 'r4']
        data = awkward_dataset(self.root, stems)
        first = self.run_command('--seed', '9', 'data', 'out', '2')
        self.assertEqual(first[0], 0, first[2])
        # A copy changed since, and a read-only source: both must come out
        # as the sources are.
        changed = os.path.join(self.root, 'out', '1', 'Annotations')
        write(os.path.join(changed, os.listdir(changed)[0]), b'stale')
        os.chmod(os.path.join(data, 'JPEGImages', 'r3.jpg'), 0o444)
        # The same split again: no earlier one to warn of.
        second = self.run_command('--seed', '9', 'data', 'out', '2')
        self.assertEqual(second, (0, first[1], b''))
        self.assert_split(second[1], stems, 2, data, os.path.join(self.root, 'out'))
        group_of_r3 = [line.split(' ')[1] for line in second[1].decode().split('\n')[1:-1]
                       if line.endswith(' r3')][0]
        copied = os.stat(os.path.join(self.root, 'out', group_of_r3, 'JPEGImages', 'r3.jpg'))
        self.assertEqual(copied.st_mode & 0o222, 0, 'the read-only attribute is copied')

    def make_faulty_datasets(self):
        """Under the root: 'data' whole, 'gone' without its image, 'folder'
        with a folder in its image's place, 'plain' a file where OUT's parent
        goes, and '1' a dataset that is also group 1 of OUT '.'."""
        data = awkward_dataset(self.root, ['only'])
        write(os.path.join(self.root, 'plain'), b'')
        os.makedirs(os.path.join(self.root, '1', 'JPEGImages'))
        os.makedirs(os.path.join(self.root, '1', 'Annotations'))
        write(os.path.join(self.root, '1', 'JPEGImages', 'same.jpg'), b's')
        write(os.path.join(self.root, '1', 'Annotations', 'same.xml'), b's')
        shutil.copytree(data, os.path.join(self.root, 'gone'))
        os.remove(os.path.join(self.root, 'gone', 'JPEGImages', 'only.jpg'))
        shutil.copytree(data, os.path.join(self.root, 'folder'))
        os.remove(os.path.join(self.root, 'folder', 'JPEGImages', 'only.jpg'))
        os.makedirs(os.path.join(self.root, 'folder', 'JPEGImages', 'only.jpg'))

    def test_failures_are_reported_as_the_interpreter_on_windows_reports_them(self):
        self.make_faulty_datasets()
        cases = [
            (['nowhere', 'out', '1'], 16,
             "WindowsError: [Error 3] The system cannot find the path specified: 'nowhere\\\\Annotations/*.*'"),
            (['gone', 'out', '1'], 50,
             "IOError: [Errno 2] No such file or directory: 'gone\\\\JPEGImages\\\\only.jpg'"),
            (['folder', 'out', '1'], 50,
             "IOError: [Errno 13] Permission denied: 'folder\\\\JPEGImages\\\\only.jpg'"),
            (['data', 'plain\\out', '1'], 27,
             "WindowsError: [Error 3] The system cannot find the path specified: 'plain\\\\out'"),
            # Group 1 of OUT "." is the input folder "1" itself.
            (['1', '.', '1'], 50,
             "shutil.Error: `1\\JPEGImages\\same.jpg` and `.\\1\\JPEGImages\\same.jpg` are the same file"),
            (['data', 'out', '0'], 18, 'ZeroDivisionError: integer division or modulo by zero'),
        ]
        for arguments, line, error in cases:
            status, stdout, stderr = self.run_command('--report', 'python', *arguments)
            # "." holds the group folder "1" with its files.
            warning = earlier_split_warning('.') if arguments[1] == '.' else b''
            # stderr is in text mode on Windows, as the interpreter's is.
            report = voc_fixtures.report(line, error, newline='\r\n').encode()
            self.assertEqual((status, stdout, stderr), (1, self.echo(*arguments), warning + report),
                             arguments)
        self.assertEqual(read(os.path.join(self.root, '1', 'JPEGImages', 'same.jpg')), b's')

    def test_the_commands_own_report_says_each_failure_in_words(self):
        # The same faults as the interpreter's report above, in the words a
        # POSIX run uses for them: the Windows error's own text as the
        # reason, the paths as they are.
        self.make_faulty_datasets()
        no_sample = 'no sample was placed before the failure'
        cases = [
            (['nowhere', 'out', '1'],
             ["listing the annotations folder: 'nowhere\\Annotations/*.*': "
              "The system cannot find the path specified", no_sample]),
            (['gone', 'out', '1'],
             ["copying the image of sample 1/1 (only): 'gone\\JPEGImages\\only.jpg': No such file or directory",
              no_sample]),
            (['folder', 'out', '1'],
             ["copying the image of sample 1/1 (only): 'folder\\JPEGImages\\only.jpg': Permission denied",
              no_sample]),
            (['data', 'plain\\out', '1'],
             ["making the image folder of group 1: 'plain\\out': The system cannot find the path specified",
              no_sample]),
            (['1', '.', '1'],
             ["copying the image of sample 1/1 (same): '1\\JPEGImages\\same.jpg' and "
              "'.\\1\\JPEGImages\\same.jpg' are the same file", no_sample]),
        ]
        for arguments, lines in cases:
            status, stdout, stderr = self.run_command(*arguments)
            warning = earlier_split_warning('.') if arguments[1] == '.' else b''
            report = ''.join('%s: %s\r\n' % (windows_form(EXE), line) for line in lines).encode()
            self.assertEqual((status, stdout, stderr), (1, self.echo(*arguments), warning + report), arguments)
        self.assertEqual(read(os.path.join(self.root, '1', 'JPEGImages', 'same.jpg')), b's')

    def test_the_commands_own_report_names_windows_paths_as_they_are(self):
        data = awkward_dataset(self.root, [u'\u56fe'])
        os.remove(os.path.join(data, 'JPEGImages', u'\u56fe.jpg'))
        status, stdout, stderr = self.run_command('data', 'out', '1')
        lines = [u"copying the image of sample 1/1 (\u56fe): 'data\\JPEGImages\\\u56fe.jpg': "
                 u"No such file or directory", u'no sample was placed before the failure']
        self.assertEqual((status, stdout, stderr.decode('utf-8')),
                         (1, self.echo('data', 'out', '1'),
                          u''.join(u'%s: %s\r\n' % (windows_form(EXE), line) for line in lines)))

    def test_refusals_before_the_run(self):
        # A backslash in an image extension would name a path outside the
        # group folder; link modes need the POSIX file system.
        awkward_dataset(self.root, ['only'])
        for options, fault in [(['--image-ext', '\\..\\x'], b"--image-ext must not contain '\\'"),
                               (['--link', 'hard'], b'--link and --sync are not available')]:
            status, stdout, stderr = self.run_command(*options + ['data', 'out', '1'])
            self.assertEqual((status, stdout), (2, b''), options)
            self.assertIn(fault, stderr, options)
            self.assertFalse(os.path.exists(os.path.join(self.root, 'out')), options)

    def test_parts_that_would_be_one_folder_here_are_a_usage_error(self):
        # Windows drops trailing dots and spaces and has no case in names:
        # these parts would merge into one folder.
        awkward_dataset(self.root, ['p1', 'p2'])
        for split, first, second in [('A=1,a=1', 'A', 'a'), ('train=1,TRAIN.=1', 'train', 'TRAIN.'),
                                     (u'\u00e9t\u00e9=1,\u00c9T\u00c9 =1', u'\u00e9t\u00e9', u'\u00c9T\u00c9 ')]:
            status, stdout, stderr = self.run_command('--split', split, 'data', 'out')
            fault = (u"invalid --split value '%s': parts '%s' and '%s' would be one folder on this system "
                     u"(names that differ only by case or by trailing dots or spaces are one)" % (split, first, second))
            self.assertEqual((status, stdout), (2, b''), split)
            self.assertTrue(stderr.decode('utf-8').startswith(u'%s: %s\r\n' % (windows_form(EXE), fault)), stderr)
            self.assertFalse(os.path.exists(os.path.join(self.root, 'out')), split)
        # Names that stay apart split as they do anywhere.
        status, stdout, stderr = self.run_command('--seed', '1', '--split', 'a=1,a.b=1', 'data', 'out')
        self.assertEqual((status, stderr), (0, b''))
        self.assertEqual(sorted(os.listdir(os.path.join(self.root, 'out'))), ['a', 'a.b'])

    def test_a_dry_run_prints_and_fails_as_the_run_does_and_makes_nothing(self):
        def image_is_a_folder(root):
            os.remove(os.path.join(root, 'data', 'JPEGImages', 'p3.jpg'))
            os.makedirs(os.path.join(root, 'data', 'JPEGImages', 'p3.jpg'))

        def folders_at_the_copies_of_group_1(depth):
            def fault(root):
                for stem in ('p1', 'p2', 'p3'):
                    os.makedirs(os.path.join(root, 'out', '1', 'JPEGImages', *[stem + '.jpg'] * depth))
            return fault

        cases = [
            ('a clean run', lambda root: None, '2', 0),
            ('a missing image', lambda root: os.remove(os.path.join(root, 'data', 'JPEGImages', 'p2.jpg')), '2', 1),
            ('a folder as an image', image_is_a_folder, '2', 1),
            ('a file where group 1 goes', lambda root: write(os.path.join(root, 'out'), b'in the way'), '2', 1),
            ('folders where the copies go, which take them', folders_at_the_copies_of_group_1(1), '1', 0),
            ('folders in the way of those copies', folders_at_the_copies_of_group_1(2), '1', 1),
        ]
        for index, (case, fault, count, expected_status) in enumerate(cases):
            root = tempfile.mkdtemp(dir=self.root)
            awkward_dataset(root, ['p1', 'p2', 'p3'])
            fault(root)
            before = tree(root)
            # The interpreter's report, which a dry run gives to the byte.
            dry = self.run_command('--report', 'python', ['--dry-run', '-n'][index % 2], '--seed', '8', 'data', 'out',
                                   count, cwd=root)
            self.assertEqual(tree(root), before, case)
            real = self.run_command('--report', 'python', '--seed', '8', 'data', 'out', count, cwd=root)
            self.assertEqual(real[0], expected_status, (case, real))
            self.assertEqual(dry, real, case)

    def test_a_check_lists_every_problem_and_makes_nothing(self):
        stems = ['c1', 'c2', 'c3', 'c4']
        data = awkward_dataset(self.root, stems)
        planned = self.run_command('-n', '--seed', '4', 'data', 'out', '4')[1].decode().split('\n')[1:-1]
        position = {line.split(' ')[2]: (line.split(' ')[0], line.split(' ')[1]) for line in planned}
        os.remove(os.path.join(data, 'JPEGImages', 'c1.jpg'))
        os.remove(os.path.join(data, 'Annotations', 'c2.xml'))
        os.makedirs(os.path.join(data, 'Annotations', 'c2.xml'))
        os.makedirs(os.path.join(self.root, 'out'))
        group_of_c4 = position['c4'][1]
        write(os.path.join(self.root, 'out', group_of_c4), b'in the way')

        def check_report(problems):
            """The check's lines for (position, problem) pairs, in the
            samples' order, and its count."""
            ordered = sorted(problems, key=lambda item: int(item[0].split('/')[0]))
            lines = ['%s: check: %s %s' % (windows_form(EXE), place, text) for place, text in ordered]
            lines.append('%s: check: 4 problems found; nothing was made' % windows_form(EXE))
            return '\r\n'.join(lines) + '\r\n'

        # The problems in the interpreter's words, whose Windows forms this compares.
        status, stdout, stderr = self.run_command('--check', '--report', 'python', '--seed', '4', 'data', 'out', '4')
        no_folder = "WindowsError: [Error 3] The system cannot find the path specified: 'out\\\\%s\\\\%s'"
        self.assertEqual((status, stdout, stderr.decode('utf-8')), (1, b'', check_report([
            (position['c1'][0], "c1: image: IOError: [Errno 2] No such file or directory: "
                                "'data\\\\JPEGImages\\\\c1.jpg'"),
            (position['c2'][0], "c2: annotation: IOError: [Errno 13] Permission denied: "
                                "'data\\\\Annotations\\\\c2.xml'"),
            (position['c4'][0], 'c4: group folder: ' + no_folder % (group_of_c4, 'JPEGImages')),
            (position['c4'][0], 'c4: group folder: ' + no_folder % (group_of_c4, 'Annotations')),
        ])))
        # The same problems in the command's own words, a Windows error's
        # reason being the system's text for its code.
        status, stdout, stderr = self.run_command('--check', '--seed', '4', 'data', 'out', '4')
        no_folder = "'out\\%s\\%s': The system cannot find the path specified"
        self.assertEqual((status, stdout, stderr.decode('utf-8')), (1, b'', check_report([
            (position['c1'][0], "c1: image: 'data\\JPEGImages\\c1.jpg': No such file or directory"),
            (position['c2'][0], "c2: annotation: 'data\\Annotations\\c2.xml': Permission denied"),
            (position['c4'][0], 'c4: group folder: ' + no_folder % (group_of_c4, 'JPEGImages')),
            (position['c4'][0], 'c4: group folder: ' + no_folder % (group_of_c4, 'Annotations')),
        ])))
        self.assertEqual(tree(os.path.join(self.root, 'out')), {group_of_c4: b'in the way'})

    def test_the_same_split_again_is_no_earlier_one_and_its_manifest_replaces_an_older_one(self):
        stems = ['m1', 'm2', 'm3']
        data = awkward_dataset(self.root, stems)
        first = self.run_command('--sort', '--seed', '2', 'data', 'my out', '2')
        self.assertEqual(first[0], 0, first[2])
        write(os.path.join(self.root, 'm.csv'), b'an older manifest')
        status, stdout, stderr = self.run_command('--manifest', 'm.csv', '--sort', '--progress', '--seed', '2',
                                                  'data', 'my out', '2')
        self.assertEqual(status, 0, stderr)
        # Three samples in groups of 3 // 2 make a third group, which the run notes after the meter;
        # the same split again warns of nothing.
        note = ('%s: note: GROUPS 2 made 3 groups (groups of 3 // 2 = 1 until no sample is left); --balanced makes '
                'exactly 2 groups\r\n' % windows_form(EXE))
        self.assertRegex(stderr.decode(), r'^(\r\d/3 samples, [\d.]+/s, [\d:?]+ left *)+\r +\r' + re.escape(note) + '$')
        self.assert_split(stdout, stems, 2, data, os.path.join(self.root, 'my out'))
        self.assertEqual(sorted(os.listdir(self.root)), ['data', 'm.csv', 'm.csv.command', 'my out'])
        # The program by its absolute path, which runs from any folder.
        self.assertEqual(read(os.path.join(self.root, 'm.csv.command')).decode(),
                         windows_form(EXE) + ' --seed 2 --sort -- data "my out" 2\n')
        rows = read(os.path.join(self.root, 'm.csv')).decode().split('\n')
        placed = [line.split(' ') for line in stdout.decode().split('\n')[1:-1]]
        self.assertEqual(rows[1:], ['%s,%s,%s,data\\JPEGImages\\%s.jpg,my out\\%s\\JPEGImages\\%s.jpg,'
                                    'data\\Annotations\\%s.xml,my out\\%s\\Annotations\\%s.xml'
                                    % (p.split('/')[0], g, s, s, g, s, s, g, s) for p, g, s in placed] + [''])


if __name__ == '__main__':
    unittest.main()
