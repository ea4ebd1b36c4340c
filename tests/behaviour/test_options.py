# Behaviour of the command's options and usage errors, run as a user runs
# it: the whole stdout, stderr's lines and the output tree compared.
import os
import subprocess

from test_command import COMMAND, CommandTest, make_dataset, report, run, run_command, write

USAGE = 'usage: %s [OPTION ...] [--] IN_DIR OUT_DIR GROUPS [EXTRA ...]' % COMMAND
TRY_HELP = "Try '%s --help'." % COMMAND


def usage_error(fault):
    return '%s: %s\n%s\n%s\n' % (COMMAND, fault, USAGE, TRY_HELP)


def progress_lines(stdout):
    """The (position, group, stem) of each progress line after the echo."""
    return [tuple(line.split(' ')) for line in stdout.split('\n')[1:-1]]


class UsageErrorTest(CommandTest):
    def test_a_usage_error_is_reported_alone_and_nothing_runs(self):
        cases = [
            ([], 'missing IN_DIR'),
            (['data'], 'missing OUT_DIR'),
            (['data', 'out'], 'missing GROUPS'),
            (['--', 'data', 'out'], 'missing GROUPS'),
            (['--sed', '1', 'data', 'out', '2'], "unknown option '--sed'; did you mean '--seed'?"),
            (['--dryrun', 'data', 'out', '2'], "unknown option '--dryrun'; did you mean '--dry-run'?"),
            (['--balance=1', 'data', 'out', '2'], "unknown option '--balance'; did you mean '--balanced'?"),
            (['--frobnicate', 'data', 'out', '2'], "unknown option '--frobnicate'"),
            (['-q', 'data', 'out', '2'], "unknown option '-q'"),
            # The first of two faults is the one reported.
            (['--bogus', 'data'], "unknown option '--bogus'"),
            (['data', '--seed', 'x'], "invalid --seed value 'x': a whole decimal number is needed"),
            (['--sort=yes', '--nope', 'data', 'out', '2'], 'option --sort takes no value'),
            (['data', 'out', '2', '--manifest'], 'option --manifest needs a value'),
            (['--balanced', 'data', 'out', '0'], "--balanced needs GROUPS of 1 or more, not '0'"),
            (['--balanced', 'data', 'out', '-3'], "--balanced needs GROUPS of 1 or more, not '-3'"),
            (['--image-ext', '/../x', 'data', 'out', '2'], "--image-ext must not contain '/'"),
        ]
        for args, fault in cases:
            place = self.place('usage')
            make_dataset(place, ['a', 'b'])
            result = run([COMMAND] + args, place)
            self.assertEqual((result.status, result.stdout, result.stderr, result.tree),
                             (2, '', usage_error(fault), {}), args)

    def test_help_and_version_need_no_positionals(self):
        for args, first_line in [(['--help'], USAGE), (['-h', 'data'], USAGE),
                                 (['--version'], 'parcelmix '), (['-V'], 'parcelmix ')]:
            result = run([COMMAND] + args, self.place('help'))
            self.assertEqual((result.status, result.stderr), (0, ''), args)
            self.assertTrue(result.stdout.startswith(first_line), result.stdout)

    def test_a_bad_count_is_shown_from_its_first_non_blank_as_the_interpreter_does(self):
        for count in ['  abc', '\t12a ', '\n\x0b\x0c 1x\r', ' ' * 3 + 'y' * 250 + ' ', '  ', '- 5x']:
            result = self.assert_same_as_reference(lambda place: make_dataset(place, ['a']),
                                                   ['data', 'out', count], seed=0)
            self.assertEqual(result.status, 1)
            self.assertIn(', line 11, in init parcelmix\nValueError: invalid literal', result.stderr)
