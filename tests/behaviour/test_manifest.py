# The manifest as its readers meet it: cells a spreadsheet would run come
# neutralised and read back exactly by the rule docs/command.md gives, the repeat command in
# FILE.command runs in a shell as recorded whatever bytes the paths hold,
# and a manifest is never written into a folder the run reads.
import csv
import os
import re
import shutil

from test_command import COMMAND, CommandTest, progress_lines, run
from test_options import usage_error
from voc_fixtures import make_dataset, read, run_process, tree, write

# The rule docs/command.md gives: one leading quote is stripped from a cell that starts with
# quotes and then one of the characters a spreadsheet acts on.
NEUTRALISED = re.compile(r"'+[=+\-@\t\r]")
FORMULA_START = '=+-@\t\r'


def read_back(cell):
    return cell[1:] if NEUTRALISED.match(cell) else cell


def manifest_rows(path):
    with open(path, 'rb') as manifest:
        return list(csv.reader(manifest))


def dataset_at(place, in_dir, stems):
    """make_dataset's dataset, under the name in_dir."""
    os.rename(make_dataset(place, stems), os.path.join(place, in_dir))


class ManifestCellTest(CommandTest):
    # IN_DIR, OUT_DIR, stems
    TABLE = [
        ('data', 'out', ['=SUM(A1)', '+1', '-1', '@x', '\tt', '\rr', "'=q", "''+w", "'plain", 'plain', '=', '-']),
        ('=in', '-out', ['a', 'b']),
        ('@in', '+out', ['\t']),
    ]

    def test_cells_a_spreadsheet_would_run_are_neutralised_and_read_back_exactly(self):
        for in_dir, out_dir, stems in self.TABLE:
            place = self.place('cells')
            dataset_at(place, in_dir, stems)
            result = run([COMMAND, '--manifest', 'm.csv', '--', in_dir, out_dir, '2'], place, out=out_dir)
            self.assertEqual(result.status, 0, result.stderr)
            rows = manifest_rows(os.path.join(place, 'm.csv'))
            expected = [[position.split('/')[0], group, stem,
                         os.path.join(in_dir, 'JPEGImages', stem + '.jpg'),
                         os.path.join(out_dir, group, 'JPEGImages', stem + '.jpg'),
                         os.path.join(in_dir, 'Annotations', stem + '.xml'),
                         os.path.join(out_dir, group, 'Annotations', stem + '.xml')]
                        for position, group, stem in progress_lines(result.stdout)]
            self.assertEqual(len(expected), len(stems))
            self.assertEqual([[read_back(cell) for cell in row] for row in rows[1:]], expected, in_dir)
            cells = [cell for row in rows for cell in row]
            self.assertEqual([cell for cell in cells if cell[:1] in tuple(FORMULA_START)], [], in_dir)
            # Each neutralised cell is quoted too, as OWASP asks.
            text = read(os.path.join(place, 'm.csv'))
            for cell in cells:
                if NEUTRALISED.match(cell):
                    self.assertIn('"%s"' % cell.replace('"', '""'), text)


class RepeatCommandTest(CommandTest):
    # Paths whose bytes a shell would read otherwise: IN_DIR, OUT_DIR.
    TABLE = [
        ('da\nta', 'out'),
        ("it's", 'a b'),
        ('$HOME', '`x`'),
        ('\xff\xfe', 'back\\slash'),
        ('*', '-dash'),
        ('"q"', '\t\r'),
        ('!x', '~'),
    ]

    def test_the_command_file_run_by_bash_makes_the_same_split(self):
        for in_dir, out_dir in self.TABLE:
            case = (in_dir, out_dir)
            first, again = self.place('first'), self.place('again')
            for place in (first, again):
                # Six into three groups: the job's rule makes no fourth, so
                # stderr stays empty.
                dataset_at(place, in_dir, ['r%d' % n for n in range(6)])
            made = run([COMMAND, '--manifest', 'm.csv', '--', in_dir, out_dir, '3'], first, out=out_dir)
            self.assertEqual(made.status, 0, made.stderr)
            command_file = os.path.join(first, 'm.csv.command')
            self.assertTrue(read(command_file).startswith(COMMAND + ' --seed '), case)
            status, stdout, stderr = run_process(['bash', command_file], cwd=again)
            self.assertEqual((status, stderr), (0, ''), case)
            self.assertEqual(stdout.split('\n')[1:], made.stdout.split('\n')[1:], case)
            self.assertEqual(tree(os.path.join(again, out_dir), modes=True), made.tree, case)
            self.assertEqual(sorted(os.listdir(again)), sorted([in_dir, out_dir]), case)
            # Into its own output again: the same split, so no earlier one.
            status, stdout, stderr = run_process(['bash', command_file], cwd=first)
            self.assertEqual((status, stderr), (0, ''), case)
            self.assertEqual(tree(os.path.join(first, out_dir), modes=True), made.tree, case)

    def test_the_command_file_names_the_program_so_that_it_runs_from_anywhere(self):
        place = self.place('invoked')
        tools = os.path.join(place, 'bin')
        os.mkdir(tools)
        os.symlink(COMMAND, os.path.join(tools, 'parcelmix'))
        make_dataset(place, ['a', 'b', 'c'])
        on_path = dict(os.environ, PATH=tools + os.pathsep + os.environ.get('PATH', ''))
        # How the program is invoked, PATH, how the command file names it.
        cases = [
            (COMMAND, os.environ, COMMAND),
            (os.path.join('bin', 'parcelmix'), os.environ, os.path.join(os.path.realpath(place), 'bin', 'parcelmix')),
            ('parcelmix', on_path, 'parcelmix'),
            # Found only through the working folder: not from elsewhere.
            ('parcelmix', dict(os.environ, PATH='bin'), os.path.realpath(COMMAND)),
        ]
        for invoked, environment, named in cases:
            case = (invoked, environment['PATH'])
            shutil.rmtree(os.path.join(place, 'out'), ignore_errors=True)
            status, _, stderr = run_process(['/bin/sh', '-c', 'exec "$@"', 'sh', invoked, '--manifest', 'm.csv',
                                             'data', 'out', '3'], cwd=place, env=environment)
            self.assertEqual((status, stderr), (0, ''), case)
            command = read(os.path.join(place, 'm.csv.command'))
            self.assertTrue(command.startswith(named + ' --seed '), (case, command))
            # From another folder it makes the same tree into the same place.
            elsewhere = self.place('elsewhere')
            repeated = command.replace(' -- data out 3', ' -- %s/data %s/out 3' % (place, elsewhere))
            status, _, stderr = run_process(['/bin/bash', '-c', repeated], cwd=elsewhere, env=environment)
            self.assertEqual((status, stderr), (0, ''), case)
            self.assertEqual(tree(os.path.join(elsewhere, 'out')), tree(os.path.join(place, 'out')), case)

    def test_the_command_gives_again_every_option_that_shapes_the_split(self):
        # Options given (any prefix, any value form), what the command says after the seed.
        cases = [
            (['--sync', '--link', 'hard', '--jobs', '2', '--no-progress', '--skip-unpaired', '--check', '--',
              'data', 'out', '2'], ' --sync --link hard --skip-unpaired -- data out 2'),
            (['--split', 'a=1,b=1', '--with', 'depth:.png', '--imagesets', '--clean', '--dry-run',
              '--report', 'python', 'data', 'out'],
             ' --split a=1,b=1 --with depth:.png --imagesets --clean --report python -- data out'),
            (['--fol=2', '--lists', '--link=symbolic', '--image-ext', '.JPG,.jpg', '--progress', 'data', 'out'],
             ' --folds 2 --lists-only --link symbolic --image-ext .JPG,.jpg -- data out'),
            (['--export-plan', 'rclone', 'plan dir', '--sort', '--balanced', 'data', 'out', '2'],
             " --export-plan rclone 'plan dir' --sort --balanced -- data out 2"),
        ]
        for options, repeated in cases:
            place = self.place('options')
            make_dataset(place, ['a', 'b', 'c'])
            os.mkdir(os.path.join(place, 'data', 'depth'))
            write(os.path.join(place, 'data', 'depth', 'a.png'), 'depth')
            result = run([COMMAND, '--seed', '5', '--manifest', 'm.csv'] + options, place)
            self.assertEqual(result.status, 0, (options, result.stderr))
            self.assertEqual(read(os.path.join(place, 'm.csv.command')),
                             COMMAND + ' --seed 5' + repeated + '\n', options)

    def test_a_command_file_that_is_not_a_file_stops_the_run_before_it_starts(self):
        for kind, make in [('folder', os.mkdir), ('pipe', os.mkfifo),
                           ('link', lambda path: os.symlink('elsewhere', path))]:
            place = self.place('unwritable')
            make_dataset(place, ['a'])
            make(os.path.join(place, 'm.csv.command'))
            result = run([COMMAND, '--manifest', 'm.csv', 'data', 'out', '1'], place)
            self.assertEqual((result.status, result.stdout, result.stderr, result.tree),
                             (1, '', "%s: repeat command 'm.csv.command' exists and is not a regular file\n"
                              % COMMAND, {}), kind)
            self.assertEqual(sorted(os.listdir(place)), ['data', 'm.csv.command'], kind)


class ManifestPlaceTest(CommandTest):
    # The manifest given, the option words before it, the folder it would
    # be written into (None: allowed).
    TABLE = [
        ('data/Annotations/m.csv', [], 'data/Annotations'),
        ('data/JPEGImages/m.csv', [], 'data/JPEGImages'),
        ('./data/../data/Annotations/m.csv', [], 'data/Annotations'),
        ('notes/m.csv', [], 'data/Annotations'),
        ('data/depth/m.csv', ['--with', 'depth:.png'], 'data/depth'),
        ('data/m.csv', [], None),
        ('data/depth/m.csv', [], None),
    ]

    def test_a_manifest_in_a_folder_the_run_reads_is_a_usage_error(self):
        for manifest, options, read_folder in self.TABLE:
            place = self.place('place')
            make_dataset(place, ['a', 'b'])
            os.mkdir(os.path.join(place, 'data', 'depth'))
            os.symlink(os.path.join('data', 'Annotations'), os.path.join(place, 'notes'))
            result = run([COMMAND, '--manifest', manifest] + options + ['data', 'out', '1'], place)
            if read_folder is None:
                self.assertEqual(result.status, 0, result.stderr)
                self.assertTrue(os.path.isfile(os.path.join(place, manifest)), manifest)
                continue
            fault = "--manifest '%s' would be written into '%s', which the run reads" % (manifest, read_folder)
            self.assertEqual((result.status, result.stdout, result.stderr, result.tree),
                             (2, '', usage_error(fault), {}), manifest)
            self.assertEqual(sorted(os.listdir(os.path.join(place, 'data', 'Annotations'))), ['a.xml', 'b.xml'])


if __name__ == '__main__':
    import unittest
    unittest.main()
