# A split carried out by rclone from the plan the command exports: on local
# paths, and on a WebDAV remote that rclone itself serves, with the names
# read from a listing file as they would be for a dataset in an object
# store. Either way the tree must be the one the command makes itself.
import os
import socket
import subprocess
import time

from test_command import COMMAND, CommandTest, run
from voc_fixtures import make_dataset, run_process, tree, write

RCLONE = 'rclone'


def have_rclone():
    try:
        return run_process([RCLONE, 'version'])[0] == 0
    except OSError:
        return False


def free_port():
    probe = socket.socket()
    probe.bind(('127.0.0.1', 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


class RclonePlanTest(CommandTest):
    def setUp(self):
        super(RclonePlanTest, self).setUp()
        if not have_rclone():
            if os.environ.get('CI') == 'true':
                self.fail('rclone is not installed (apt-get install rclone)')
            self.skipTest('rclone is not installed')
        # No user configuration: the remote comes from the environment alone.
        self.environment = dict(os.environ, RCLONE_CONFIG=os.path.join(self.root, 'rclone.conf'))

    def dataset(self):
        place = self.place('rclone')
        stems = ['s%02d' % index for index in range(9)]
        data = make_dataset(place, stems)
        os.mkdir(os.path.join(data, 'SegmentationClass'))
        write(os.path.join(data, 'SegmentationClass', 's03.png'), 'mask')
        return place, stems

    def own_tree(self, place, args):
        mine = run([COMMAND, '--seed', '4'] + args + ['data', 'mine'], place, out='mine')
        self.assertEqual(mine.status, 0, mine.stderr)
        return mine

    def copy(self, place, script_args):
        status, _, stderr = run_process(['sh', os.path.join(place, 'plan', 'copy.sh')] + script_args, place,
                                        env=self.environment)
        self.assertEqual(status, 0, stderr)

    def test_the_exported_plan_copies_the_split_on_local_paths(self):
        place, _ = self.dataset()
        split = ['--split', 'train=0.7,val=0.3', '--with', 'SegmentationClass']
        exported = run([COMMAND, '--seed', '4'] + split + ['--export-plan', 'rclone', 'plan', 'data', 'out'], place)
        self.assertEqual(exported.status, 0, exported.stderr)
        self.assertEqual(exported.tree, {})
        mine = self.own_tree(place, split)
        self.assertEqual(exported.stdout.split('\n')[1:], mine.stdout.split('\n')[1:])
        self.copy(place, [])
        self.assertEqual(tree(os.path.join(place, 'out')), tree(os.path.join(place, 'mine')))

    def test_the_exported_plan_copies_the_split_on_a_served_remote(self):
        place, stems = self.dataset()
        port = free_port()
        server = subprocess.Popen([RCLONE, 'serve', 'webdav', place, '--addr', '127.0.0.1:%d' % port],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=self.environment)
        self.addCleanup(server.wait)
        self.addCleanup(server.terminate)
        for _ in range(100):
            try:
                socket.create_connection(('127.0.0.1', port), 0.2).close()
                break
            except socket.error:
                time.sleep(0.1)
        self.environment.update(RCLONE_CONFIG_DAV_TYPE='webdav', RCLONE_CONFIG_DAV_URL='http://127.0.0.1:%d' % port)

        # The names come from a listing, as for a bucket that is not listed here.
        write(os.path.join(place, 'names.txt'), ''.join(stem + '.xml\r\n' for stem in stems))
        folds = ['--folds', '3', '--sort']
        exported = run([COMMAND, '--seed', '4'] + folds +
                       ['--listing', 'names.txt', '--export-plan', 'rclone', 'plan', 'data', 'out'], place)
        self.assertEqual(exported.status, 0, exported.stderr)
        self.copy(place, ['dav:data', 'dav:remote-out'])
        self.own_tree(place, folds)
        self.assertEqual(tree(os.path.join(place, 'remote-out')), tree(os.path.join(place, 'mine')))
    def test_names_a_shell_or_rclone_could_misread_are_copied_as_they_are(self):
        place = self.place('names')
        # IN_DIR, OUT_DIR and DIR with a quote, a colon (rclone's remote
        # mark) and a leading dash (a flag); stems a shell would expand or
        # split; U+2420 and U+FF0F, which rclone takes as they are.
        in_dir, out_dir, plan = "-d'a:ta", '-o:ut', '-pl:an'
        stems = ['a', "it's", '-x', 'q:y', ' sp ', '#c', '$HOME', 'st*ar', 'e\xe2\x90\xa0l', 's\xef\xbc\x8fl', '\xff']
        data = make_dataset(place, stems)
        os.mkdir(os.path.join(data, 'SegmentationClass'))
        write(os.path.join(data, 'SegmentationClass', "it's.png"), 'mask')
        split = ['--split', "a=1,b'c=1", '--with', 'SegmentationClass']
        mine = self.own_tree(place, split)
        os.rename(data, os.path.join(place, in_dir))
        exported = run([COMMAND, '--seed', '4'] + split + ['--export-plan', 'rclone', plan, '--', in_dir, out_dir],
                       place, out=out_dir)
        self.assertEqual((exported.status, exported.tree), (0, {}), exported.stderr)
        status, _, stderr = run_process(['sh', os.path.join(place, plan, 'copy.sh')], place, env=self.environment)
        self.assertEqual(status, 0, stderr)
        self.assertEqual(tree(os.path.join(place, out_dir)), tree(os.path.join(place, 'mine')))
        # The mask travels too, under a name with a quote.
        self.assertEqual([path for path in mine.tree if path.endswith('.png')],
                         [os.path.join('a', 'SegmentationClass', "it's.png")])

    def test_names_rclone_reads_as_other_names_are_refused_before_anything_is_written(self):
        # A tab, a CR and a newline, and the signs rclone writes for control
        # characters (U+2409, U+2421) and quotes them with (U+201B).
        for stem in ['t\tb', 'c\rr', 'nl\nx', 'x\xe2\x90\x89y', 'w\xe2\x90\xa1l', 'q\xe2\x80\x9bz']:
            shown = ''.join(c if ' ' <= c < '\x7f' or c >= '\x80' else '\\x%02x' % ord(c) for c in stem)
            fault = ("cannot export an rclone plan: rclone reads 'JPEGImages/%s.jpg' and 1 more as other names "
                     "(a control character, or a sign U+2400-U+2421 or U+201B, in a name)" % shown)
            # The run, its preview and its check foresee it alike.
            for extra, stderr in [([], '%s: %s\n' % (COMMAND, fault)), (['--dry-run'], '%s: %s\n' % (COMMAND, fault)),
                                  (['--check'], '%s: check: %s\n%s: check: 1 problem found; nothing was made\n'
                                   % (COMMAND, fault, COMMAND))]:
                place = self.place('refused')
                make_dataset(place, ['a', stem])
                result = run([COMMAND, '--seed', '1', '--split', 'a=1', '--export-plan', 'rclone', 'plan'] + extra +
                             ['data', 'out'], place)
                self.assertEqual((result.status, result.stderr, result.tree), (1, stderr, {}), (stem, extra))
                self.assertFalse(os.path.exists(os.path.join(place, 'plan')), stem)
