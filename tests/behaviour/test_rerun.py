# A run into an output folder that already holds a split: a planned run
# never mixes an earlier split's files with its own (it stops, or with
# --clean removes them first), a repeat of the same plan changes nothing and
# says nothing, a run cut short and repeated finishes, and lists of other
# lines are replaced only with --clean. What stands in the way is worked out
# here from the trees themselves: the earlier tree against the tree the run
# makes in a fresh folder.
import os
import shutil

from test_command import COMMAND, EARLIER_SPLIT_WARNING, CommandTest, progress_lines, run
from voc_fixtures import make_dataset, write

STEMS = ['p%02d' % n for n in range(10)]
SPLIT = ['--split', 'train=0.6,val=0.2,test=0.2']
SAMPLE_FOLDERS = ('JPEGImages', 'Annotations')


def earlier(*runs):
    """A setup that makes the dataset, then runs each option list in turn."""
    def setup(place):
        make_dataset(place, STEMS)
        for options in runs:
            made = run([COMMAND] + options, place)
            assert made.status == 0, made.stderr
        return {}
    return setup


def cut_short(options, kept):
    """A run of options cut short: only its first kept samples' files."""
    def setup(place):
        make_dataset(place, STEMS)
        made = run([COMMAND] + options, place)
        for _, group, stem in progress_lines(made.stdout)[kept:]:
            os.remove(os.path.join(place, 'out', group, 'JPEGImages', stem + '.jpg'))
            os.remove(os.path.join(place, 'out', group, 'Annotations', stem + '.xml'))
        return {}
    return setup


def with_files(setup, files, folders=()):
    """setup, then folders and files under out that are no sample file of a
    part; each stays."""
    def more(place):
        setup(place)
        for folder in folders:
            os.makedirs(os.path.join(place, 'out', folder))
        for path in files:
            write(os.path.join(place, 'out', path), 'kept')
        kept = dict((folder, None) for folder in folders)
        kept.update((path, 'kept') for path in files)
        return kept
    return more


def official_lists(place):
    make_dataset(place, STEMS)
    os.makedirs(os.path.join(place, 'data', 'ImageSets', 'Main'))
    write(os.path.join(place, 'data', 'ImageSets', 'Main', 'train.txt'), 'p00\n')
    return {}


def parts_of(out_tree):
    """{part folder: {sample folder: set of file names}} of a tree."""
    parts = {}
    for path, contents in out_tree.items():
        folder, name = os.path.split(path)
        part, kind = os.path.split(folder)
        if contents is not None and kind in SAMPLE_FOLDERS and part:
            parts.setdefault(part, {}).setdefault(kind, set()).add(name)
    return parts


def in_the_way(before, fresh):
    """{part: [paths]} of the sample files (files of the dataset's samples) in
    before's parts that the fresh run does not put there."""
    wanted = dict((part, set(os.path.splitext(name)[0] for names in kinds.values() for name in names))
                  for part, kinds in parts_of(fresh).items())
    way = {}
    for part, kinds in parts_of(before).items():
        for kind, names in kinds.items():
            for name in names:
                stem = os.path.splitext(name)[0]
                if stem in STEMS and stem not in wanted.get(part, ()):
                    way.setdefault(part, []).append(os.path.join('out', part, kind, name))
    return way


def in_words(way, lists=()):
    """How the command counts what stands in the way."""
    words = []
    for part in sorted(way):
        count = len(way[part])
        words.append('%d %sin %s' % (count, '' if words else ('file ' if count == 1 else 'files '), part))
    words = ', '.join(words)
    if lists:
        words += (' and ' if words else '') + "the list '%s' of other lines" % lists[0]
    return words


class RerunTest(CommandTest):
    # What OUT holds, the run's arguments, its status and what stderr says:
    # 'refused', 'removed', 'would remove', '' or a text; the tree it leaves:
    # as it was ('kept') or that of the run into a fresh folder ('fresh').
    TABLE = [
        ('another seed', earlier(SPLIT + ['--seed', '1', 'data', 'out']),
         SPLIT + ['--seed', '2', 'data', 'out'], 1, 'refused', 'kept'),
        ('another seed, checked', earlier(SPLIT + ['--seed', '1', 'data', 'out']),
         ['--check'] + SPLIT + ['--seed', '2', 'data', 'out'], 1, 'refused', 'kept'),
        ('another seed, dry run', earlier(SPLIT + ['--seed', '1', 'data', 'out']),
         ['-n'] + SPLIT + ['--seed', '2', 'data', 'out'], 1, 'refused', 'kept'),
        ('parts of another split', earlier(['--split', 'a=1,b=1', '--seed', '1', 'data', 'out']),
         SPLIT + ['--seed', '1', 'data', 'out'], 1, 'refused', 'kept'),
        ('folds and their views', earlier(['--folds', '3', '--seed', '1', 'data', 'out']),
         ['--folds', '3', '--seed', '2', 'data', 'out'], 1, 'refused', 'kept'),
        ('numbered groups of a plan', earlier(['--balanced', '--seed', '1', 'data', 'out', '5']),
         ['--balanced', '--seed', '2', 'data', 'out', '5'], 1, 'refused', 'kept'),
        ('--clean', earlier(SPLIT + ['--seed', '1', 'data', 'out']),
         ['--clean'] + SPLIT + ['--seed', '2', 'data', 'out'], 0, 'removed', 'fresh'),
        ('--clean of folds', earlier(['--folds', '3', '--seed', '1', 'data', 'out']),
         ['--clean', '--folds', '3', '--seed', '2', 'data', 'out'], 0, 'removed', 'fresh'),
        ('--clean keeps what is no sample file of a part',
         with_files(earlier(SPLIT + ['--seed', '1', 'data', 'out']),
                    ['train/JPEGImages/notes.txt', 'train/p00.jpg', 'p01.jpg', 'train/JPEGImages/deeper/p02.jpg'],
                    ['train/JPEGImages/deeper']),
         ['--clean'] + SPLIT + ['--seed', '2', 'data', 'out'], 0, 'removed', 'fresh'),
        ('--dry-run --clean', earlier(SPLIT + ['--seed', '1', 'data', 'out']),
         ['--dry-run', '--clean'] + SPLIT + ['--seed', '2', 'data', 'out'], 0, 'would remove', 'kept'),
        ('the same plan', earlier(SPLIT + ['--seed', '1', 'data', 'out']),
         SPLIT + ['--seed', '1', 'data', 'out'], 0, '', 'fresh'),
        ('the same plan with its lists', earlier(['--imagesets'] + SPLIT + ['--seed', '1', 'data', 'out']),
         ['--imagesets', '--clean'] + SPLIT + ['--seed', '1', 'data', 'out'], 0, '', 'fresh'),
        ('a run cut short, repeated', cut_short(SPLIT + ['--seed', '1', 'data', 'out'], 4),
         SPLIT + ['--seed', '1', 'data', 'out'], 0, '', 'fresh'),
        ('lists of other lines', official_lists,
         ['--lists-only'] + SPLIT + ['--seed', '1', 'data', 'data'], 1, 'refused', 'kept'),
        ('lists of other lines, --dry-run --clean', official_lists,
         ['--lists-only', '--clean', '-n'] + SPLIT + ['--seed', '1', 'data', 'data'], 0,
         "%s: --clean would replace the list 'data/ImageSets/Main/train.txt'\n" % COMMAND, 'kept'),
        ('lists of other lines, --clean', official_lists,
         ['--lists-only', '--clean'] + SPLIT + ['--seed', '1', 'data', 'data'], 0, 'removed', 'fresh'),
        ("the job's own run, the same seed", earlier(['--seed', '1', 'data', 'out', '5']),
         ['--seed', '1', 'data', 'out', '5'], 0, '', 'fresh'),
        ("the job's own run, a cut run repeated", cut_short(['--seed', '1', 'data', 'out', '5'], 4),
         ['--seed', '1', 'data', 'out', '5'], 0, '', 'fresh'),
        ("the job's own run, another seed", earlier(['--seed', '1', 'data', 'out', '5']),
         ['--seed', '2', 'data', 'out', '5'], 0, EARLIER_SPLIT_WARNING, None),
        # --clean deals by the job's rule as a plan, so that it can clean.
        ("--clean of the job's own groups", earlier(['--seed', '1', 'data', 'out', '5']),
         ['--clean', '--seed', '2', 'data', 'out', '5'], 0, 'removed', 'fresh'),
    ]

    def test_an_earlier_split_is_never_mixed_into_a_new_one(self):
        for what, setup, options, status, said, left in self.TABLE:
            out = 'data' if 'data' in options[-1:] else 'out'
            place, fresh_place = self.place('again'), self.place('fresh')
            extras = setup(place)
            before = run(['true'], place, out=out).tree
            make_dataset(fresh_place, STEMS)
            fresh = run([COMMAND] + [word for word in options if word not in ('--clean', '-n', '--dry-run')],
                        fresh_place, out=out).tree
            result = run([COMMAND] + options, place, out=out)
            lists = ['data/ImageSets/Main/train.txt'] if setup is official_lists else []
            way = in_the_way(before, fresh)
            expected = {
                'refused': "%s: '%s' holds an earlier split that this one would mix with: %s; nothing was made\n"
                           "%s: --clean removes them first (--dry-run --clean lists them)\n"
                           % (COMMAND, out, in_words(way, lists), COMMAND),
                # Lists are replaced as the run writes its own, and say so then.
                'removed': ('%s: --clean removed %s\n' % (COMMAND, in_words(way)) if way else '') +
                           ''.join("%s: replaced the existing list '%s'\n" % (COMMAND, path) for path in lists),
                'would remove': ''.join(sorted("%s: --clean would remove '%s'\n" % (COMMAND, path)
                                               for paths in way.values() for path in paths)) +
                                '%s: --clean would remove %s\n' % (COMMAND, in_words(way)),
            }.get(said, said)
            stderr = result.stderr
            if said == 'would remove':
                lines = stderr.splitlines(True)
                stderr = ''.join(sorted(lines[:-1]) + lines[-1:])
            self.assertEqual((result.status, stderr), (status, expected), what)
            if said in ('refused', 'removed', 'would remove') and not lists:
                self.assertTrue(way, what)
            if left == 'kept':
                self.assertEqual(result.tree, before, what)
            elif left == 'fresh':
                for path, contents in extras.items():
                    made = result.tree.pop(path)
                    self.assertEqual(made and made[0], contents, (what, path))
                self.assertEqual(result.tree, fresh, what)

    def test_clean_never_removes_from_the_input_folder(self):
        # OUT holds IN itself, and a link to it: neither is a part of a split.
        place = self.place('inside')
        make_dataset(place, STEMS)
        os.mkdir(os.path.join(place, 'out'))
        os.symlink(os.path.join('..', 'data'), os.path.join(place, 'out', 'data'))
        for out in ('.', 'out'):
            result = run([COMMAND, '--clean', '--lists-only'] + SPLIT + ['--seed', '2', 'data', out], place, out='data')
            self.assertEqual((result.status, result.stderr), (0, ''), out)
            self.assertEqual(sorted(os.listdir(os.path.join(place, 'data', 'JPEGImages'))),
                             [stem + '.jpg' for stem in STEMS], out)
            self.assertEqual(sorted(os.listdir(os.path.join(place, 'data', 'Annotations'))),
                             [stem + '.xml' for stem in STEMS], out)


if __name__ == '__main__':
    import unittest
    unittest.main()
