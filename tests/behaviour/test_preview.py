# --dry-run and --check against the real run on what the link modes, the
# file system and the permissions decide: each case is built twice, the
# real run made on one copy and the previews on the other, and the previews
# must say what the run did.
import os
import pwd
import shutil
import subprocess
import tempfile
import unittest

from test_command import COMMAND, PYTHON_REPORT, CommandTest
from voc_fixtures import annotation_data, image_data, make_dataset, run_process, tree

STEMS = ['p%d' % n for n in range(4)]
# The interpreter's report, which a dry run gives to the byte.
ARGS = PYTHON_REPORT + ['--seed', '3']
SECOND_DEVICE = '/dev/shm'
OVERWRITE_WARNING = "warning: 'out/1/JPEGImages' takes no new file"


def unprivileged_prefix():
    """The words that run a command as a user without privileges (none when
    the tests already run as one), or the reason why there is none."""
    if os.geteuid() != 0:
        return [], None
    try:
        pwd.getpwnam('nobody')
    except KeyError:
        return None, 'no user nobody to run the command without privileges'
    for tool in ('/usr/bin/setpriv', '/bin/setpriv'):
        if os.path.exists(tool):
            return [tool, '--reuid=nobody', '--regid=nogroup', '--clear-groups'], None
    return None, 'no setpriv to run the command without privileges'


class PreviewComparison(CommandTest):
    def compare(self, build, args, out='out', prefix=(), expected_status=None):
        """Runs the dry run and the check on one copy each, the run on
        another: the dry run prints and reports what the run does, and the
        check passes exactly when the run succeeds (and is then the run).
        Gives the run's (status, stdout, stderr) and its place."""
        copies = {}
        for name in ('real', 'dry', 'checked'):
            place = self.place(name)
            build(place)
            copies[name] = place
        real = run_process(list(prefix) + [COMMAND] + ARGS + args, cwd=copies['real'])
        if expected_status is not None:
            self.assertEqual(real[0], expected_status, real[2])
        before = tree(copies['dry'])
        dry = run_process(list(prefix) + [COMMAND, '--dry-run'] + ARGS + args, cwd=copies['dry'])
        self.assertEqual(dry, real)
        self.assertEqual(tree(copies['dry']), before)
        checked = run_process(list(prefix) + [COMMAND, '--check'] + ARGS + args, cwd=copies['checked'])
        if real[0] == 0:
            self.assertEqual(checked, real)
            self.assertEqual(tree(os.path.join(copies['checked'], out)), tree(os.path.join(copies['real'], out)))
        else:
            self.assertEqual((checked[0], checked[1]), (1, ''))
            self.assertIn('problems found; nothing was made', checked[2])
            self.assertEqual(tree(copies['checked']), before)
        return real, copies['real']


class PreviewTest(PreviewComparison):
    def test_a_rerun_of_a_link_mode_split_is_foreseen_as_done(self):
        for mode in ('hard', 'symbolic'):
            def earlier_split(place, mode=mode):
                make_dataset(place, STEMS)
                status, _, stderr = run_process([COMMAND, '--link', mode] + ARGS + ['data', 'out', '2'], cwd=place)
                self.assertEqual(status, 0, stderr)
            self.compare(earlier_split, ['--link', mode, 'data', 'out', '2'], expected_status=0)

    def test_a_hard_link_across_devices_is_foreseen(self):
        if not os.path.isdir(SECOND_DEVICE) or os.stat(SECOND_DEVICE).st_dev == os.stat(self.root).st_dev:
            self.skipTest('no second file system at %s for a hard link across' % SECOND_DEVICE)
        other = tempfile.mkdtemp(prefix='parcelmix-preview-', dir=SECOND_DEVICE)
        self.addCleanup(shutil.rmtree, other)

        def dataset_and_out_elsewhere(place):
            make_dataset(place, STEMS)
            os.symlink(tempfile.mkdtemp(dir=other), os.path.join(place, 'out'))
        real, _ = self.compare(dataset_and_out_elsewhere, ['--link', 'hard', 'data', 'out', '2'], expected_status=1)
        self.assertIn('[Errno 18]', real[2])

    def test_a_clone_is_foreseen_as_the_file_system_answers_it(self):
        # Refused where the test folder's file system cannot clone ([Errno
        # 95] on ext4), made where it can: either way the previews agree.
        real, _ = self.compare(lambda place: make_dataset(place, STEMS), ['--link', 'reflink', 'data', 'out', '2'])
        self.assertEqual(real[0] == 0, '[Errno' not in real[2], real[2])


class UnprivilegedPreviewTest(PreviewComparison):
    """Permissions, as a user the permission bits apply to."""

    def setUp(self):
        CommandTest.setUp(self)
        self.prefix, reason = unprivileged_prefix()
        if self.prefix is None:
            self.skipTest(reason)
        # The user must reach the places: a folder of its own under one it
        # may search.
        os.chmod(self.root, 0o755)

    def build_as_user(self, setup):
        """A dataset in a place the user owns, then setup run as the user."""
        def build(place):
            make_dataset(place, STEMS)
            if self.prefix:
                subprocess.check_call(['chown', '-R', 'nobody', place])
            subprocess.check_call(self.prefix + ['sh', '-c', setup], cwd=place)
        return build

    def test_links_to_a_read_only_file_are_replaced_as_the_run_replaces_them(self):
        links = ' && '.join('ln -s ../../../read-only out/%s/%s/%s%s' % (group, folder, stem, extension)
                            for stem in STEMS for group in '12'
                            for folder, extension in (('JPEGImages', '.jpg'), ('Annotations', '.xml')))
        setup = ('echo keep > read-only && chmod 444 read-only && '
                 'mkdir -p out/1/JPEGImages out/1/Annotations out/2/JPEGImages out/2/Annotations && ' + links)
        _, place = self.compare_as_user(setup, expected_status=0)
        self.assertEqual(open(os.path.join(place, 'read-only')).read(), 'keep\n')
        self.assert_every_copy_made(place)

    def test_a_read_only_group_folder_is_written_into_in_place_with_one_warning(self):
        # An earlier split, its files made stale, their folders read-only.
        setup = ('%s %s data out 2 > /dev/null && for file in out/*/*/*; do echo stale > "$file"; done && '
                 'chmod 555 out/*/*' % (COMMAND, ' '.join(ARGS)))
        real, place = self.compare_as_user(setup, expected_status=0)
        self.assertEqual(real[2].count(OVERWRITE_WARNING), 1, real[2])
        self.assert_every_copy_made(place)
        # Not for the link modes, which have no file to write into.
        real, _ = self.compare_as_user(setup, ['--link', 'hard'], expected_status=1)
        self.assertIn('[Errno 13] Permission denied', real[2])

    def compare_as_user(self, setup, options=(), expected_status=None):
        return self.compare(self.build_as_user(setup), list(options) + ['data', 'out', '2'], prefix=self.prefix,
                            expected_status=expected_status)

    def assert_every_copy_made(self, place):
        """Every sample's two files are in place, whole; links at other
        names are left as they were."""
        out = os.path.join(place, 'out')
        made = dict((path, contents) for path, contents in tree(out).items()
                    if contents is not None and not os.path.islink(os.path.join(out, path)))
        self.assertEqual(sorted(made.values()), sorted([image_data(stem) for stem in STEMS] +
                                                       [annotation_data(stem) for stem in STEMS]))


if __name__ == '__main__':
    unittest.main()
