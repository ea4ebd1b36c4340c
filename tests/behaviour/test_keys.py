# Samples that must stay together, run as a user runs them: frames of one
# video by a pattern over the stem or by a key file, identical images under
# two names, and a rare class that must reach every part. What is checked
# is where each sample went (the progress lines, and for folds the lists),
# whatever else the plan chose.
import os

from test_command import COMMAND, CommandTest, progress_lines, run
from test_options import planned_usage_error
from test_splits import groups_of, voc_xml
from voc_fixtures import make_dataset, read, write

VIDEO_PATTERN = '^(vid\\d+)_'


def video_of(stem):
    return stem.split('_')[0]


def groups_of_key(groups, key_of):
    """{key: set of groups its stems went to}."""
    found = {}
    for group, stems in groups.items():
        for stem in stems:
            found.setdefault(key_of(stem), set()).add(group)
    return found


class KeepTogetherTest(CommandTest):
    def videos(self, videos=12, frames=10, annotation=None):
        place = self.place('videos')
        stems = ['vid%02d_%03d' % (video, frame) for video in range(videos) for frame in range(frames)]
        if annotation is None:
            make_dataset(place, stems)
        else:
            make_dataset(place, stems, annotation=annotation)
        return place, stems

    def key_file(self, place, stems, key_of, name='keys.tsv'):
        write(os.path.join(place, name), ''.join('%s\t%s\n' % (stem, key_of(stem)) for stem in stems))
        return name

    def test_frames_of_a_video_never_cross_parts_in_any_planned_mode(self):
        # Every mode with the pattern, and the same keys from a file; the
        # class balance reads one class per video.
        place, stems = self.videos(
            annotation=lambda stem: voc_xml('cat' if int(stem[3:5]) % 3 else 'dog'))
        self.key_file(place, stems, video_of)
        split = ['--split', 'train=0.8,val=0.1,test=0.1']
        parts = {'train': 100, 'val': 10, 'test': 10}
        cases = [
            (split + ['--keep-together', VIDEO_PATTERN, 'data', 'OUT'], parts),
            (split + ['--keep-together-file', 'keys.tsv', 'data', 'OUT'], parts),
            # No group: the whole match is the key.
            (split + ['--keep-together', 'vid\\d+', '--stratify', 'data', 'OUT'], parts),
            (['--balanced', '--keep-together', VIDEO_PATTERN, 'data', 'OUT', '5'], None),
            (['--keep-together', VIDEO_PATTERN, 'data', 'OUT', '4'], {'1': 30, '2': 30, '3': 30, '4': 30}),
            (['--folds', '4', '--keep-together-file', 'keys.tsv', '--stratify', 'data', 'OUT'], None),
            # The check and the preview plan as the run does.
            (split + ['--keep-together', VIDEO_PATTERN, '--check', '--imagesets', '--jobs', '2', 'data', 'OUT'], parts),
            (split + ['--keep-together', VIDEO_PATTERN, '--dry-run', '--sort', 'data', 'OUT'], parts),
        ]
        for number, (args, sizes) in enumerate(cases):
            for seed in ('1', '2'):
                out = 'out%d-%s' % (number, seed)
                argv = [out if word == 'OUT' else word for word in args]
                result = run([COMMAND, '--seed', seed] + argv, place, out=out)
                self.assertEqual((result.status, result.stderr), (0, ''), args)
                groups = groups_of(result.stdout)
                self.assertEqual(sorted(sum(groups.values(), [])), stems, args)
                crossing = [video for video, found in groups_of_key(groups, video_of).items() if len(found) > 1]
                self.assertEqual(crossing, [], args)
                if sizes is not None:
                    self.assertEqual(dict((group, len(found)) for group, found in groups.items()), sizes, args)
                # Within a part, frames keep the shuffled order: a video's
                # frames are not made one run of lines.
                self.assertTrue(any(video_of(found[0]) != video_of(found[1])
                                    for found in groups.values() if len(found) > 10), args)

    def test_a_key_is_in_one_validation_fold_only_and_in_the_other_folds_train(self):
        # Keys kept elsewhere, unrelated to the stems: three frames a key.
        place, stems = self.videos(videos=6, frames=5)
        self.key_file(place, stems, lambda stem: 'k%d' % (stems.index(stem) // 3))
        result = run([COMMAND, '--seed', '3', '--folds', '3', '--keep-together-file', 'keys.tsv', '--lists-only',
                      'data', 'out'], place)
        self.assertEqual(result.status, 0, result.stderr)
        main = os.path.join(place, 'out', 'fold%d', 'ImageSets', 'Main')
        key_of = lambda stem: stems.index(stem) // 3
        folds_of_key = {}
        for fold in (1, 2, 3):
            val = read(os.path.join(main % fold, 'val.txt')).decode('utf-8').split()
            train = read(os.path.join(main % fold, 'train.txt')).decode('utf-8').split()
            self.assertFalse(set(map(key_of, val)) & set(map(key_of, train)), fold)
            for stem in val:
                folds_of_key.setdefault(key_of(stem), set()).add(fold)
        self.assertEqual(sorted(folds_of_key), list(range(10)))
        self.assertEqual([key for key, folds in folds_of_key.items() if len(folds) != 1], [])

    def test_keys_of_a_pattern_and_a_file_join_and_unmatched_stems_go_alone(self):
        # The pattern joins vid00 and vid01 frames each; the file joins one
        # frame of each video, so both videos are one unit. Stems the
        # pattern does not match ("still_*") have no key and spread.
        place, stems = self.videos(videos=2, frames=4)
        stills = ['still_%02d' % index for index in range(12)]
        make_dataset(place, stills)
        write(os.path.join(place, 'keys.tsv'), 'vid00_000\tpair\nvid01_003\tpair\n')
        result = run([COMMAND, '--seed', '5', '--split', 'a=1,b=1', '--keep-together', VIDEO_PATTERN,
                      '--keep-together-file', 'keys.tsv', 'data', 'out'], place)
        self.assertEqual(result.status, 0, result.stderr)
        groups = groups_of(result.stdout)
        self.assertEqual(len(groups_of_key(groups, lambda stem: stem[:3]).get('vid')), 1)
        self.assertEqual(dict((group, len(found)) for group, found in groups.items()), {'a': 10, 'b': 10})

    def test_a_unit_larger_than_its_part_is_placed_whole_with_a_warning(self):
        place, stems = self.videos(videos=1, frames=18)
        make_dataset(place, ['other_1', 'other_2'])
        result = run([COMMAND, '--seed', '1', '--split', 'train=0.8,val=0.1,test=0.1', '--keep-together',
                      VIDEO_PATTERN, 'data', 'out'], place)
        self.assertEqual(result.status, 0, result.stderr)
        groups = groups_of(result.stdout)
        self.assertEqual(sorted(groups['train']), stems)
        self.assertEqual(sorted(groups['val'] + groups['test']), ['other_1', 'other_2'])
        first = [stem for _, group, stem in progress_lines(result.stdout) if stem.startswith('vid')][0]
        self.assertEqual(result.stderr, "%s: warning: 18 samples kept together with '%s' are more than the 16 "
                                        "of 'train', where they go\n" % (COMMAND, first))

    def test_the_summary_gives_the_size_deviation_only_where_units_are_kept(self):
        # 12 videos of 10 frames: 100, 10 and 10 frames where 96, 12 and 12
        # are asked. Over 20 folds of 6, the 12 videos fill 12 folds (+4)
        # and leave 8 empty (-6): too many for one line, so it is summed.
        place, stems = self.videos(annotation=lambda stem: voc_xml('cat'))
        split = ['--split', 'train=0.8,val=0.1,test=0.1']
        table = [
            (split + ['--keep-together', VIDEO_PATTERN], 'train +4, val -2, test -2'),
            (['--folds', '20', '--keep-together', VIDEO_PATTERN], 'at most 6 samples, 96 in all over 20 groups'),
            (split, None),
        ]
        for index, (options, line) in enumerate(table):
            out = 'out%d' % index
            result = run([COMMAND, '--seed', '1', '--summary', '--lists-only'] + options + ['data', out], place,
                         out=out)
            self.assertEqual(result.status, 0, result.stderr)
            deviation = [text for text in result.stderr.split('\n') if text.startswith('size deviation')]
            self.assertEqual(deviation, [] if line is None else ['size deviation from the sizes asked: ' + line],
                             options)

    def test_the_manifests_command_repeats_the_units(self):
        place, stems = self.videos(videos=4, frames=3, annotation=lambda stem: voc_xml('cat'))
        write(os.path.join(place, 'keys.tsv'), 'vid00_000\tx\nvid01_000\tx\n')
        options = ['--keep-together', VIDEO_PATTERN, '--keep-together-file', 'keys.tsv', '--duplicates', 'exact',
                   '--stratify-by', 'objects']
        first = run([COMMAND, '--split', 'a=1,b=1'] + options + ['--manifest', 'split.csv', 'data', 'out'], place)
        self.assertEqual(first.status, 0, first.stderr)
        command = read(os.path.join(place, 'split.csv.command')).decode('utf-8')
        self.assertIn(" --keep-together '^(vid\\d+)_' --keep-together-file keys.tsv --duplicates exact", command)
        self.assertIn(' --stratify-by objects', command)
        again = run(['sh', '-c', 'PATH=%s:$PATH; %s' % (os.path.dirname(COMMAND), command.replace(' out', ' again'))],
                    place, out='again')
        self.assertEqual(again.stdout.split('\n')[1:], first.stdout.split('\n')[1:])
        self.assertEqual(sorted(len(found) for found in groups_of(first.stdout).values()), [6, 6])

    def test_bad_keys_are_usage_errors_naming_the_fault_and_make_nothing(self):
        # Faults of the command line print the synopsis; those of the key
        # file, read once the command line is whole, only the fault.
        cases = [
            (['--keep-together', 'vid(\\d+'], None, True,
             "invalid --keep-together pattern 'vid(\\d+': Mismatched '(' and ')' in regular expression"),
            (['--duplicates', 'nearly'], None, True, "invalid --duplicates value 'nearly': exact or near is needed"),
            (['--keep-together-file', 'keys.tsv'], 'vid00_000\tv0\nvid00_001 v0\n', False,
             "--keep-together-file 'keys.tsv': line 2: a line is STEM<TAB>KEY, not 'vid00_001 v0'"),
            (['--keep-together-file', 'keys.tsv'], 'vid00_000\t\n', False,
             "--keep-together-file 'keys.tsv': line 1: the key of 'vid00_000' is empty"),
            (['--keep-together-file', 'keys.tsv'], '\tv0\n', False,
             "--keep-together-file 'keys.tsv': line 1: the stem is empty"),
            (['--keep-together-file', 'keys.tsv'], 'a\tx\nb\ty\na\tz\n', False,
             "--keep-together-file 'keys.tsv': line 3: 'a' is given a key twice"),
            (['--keep-together-file', 'missing.tsv'], None, False,
             "--keep-together-file 'missing.tsv': No such file or directory"),
        ]
        for args, key_file, with_synopsis, fault in cases:
            place, _ = self.videos(videos=1, frames=2)
            if key_file is not None:
                write(os.path.join(place, 'keys.tsv'), key_file)
            result = run([COMMAND, '--split', 'a=1,b=1'] + args + ['data', 'out'], place)
            stderr = planned_usage_error(fault) if with_synopsis else '%s: %s\n' % (COMMAND, fault)
            self.assertEqual((result.status, result.stdout, result.stderr, result.tree), (2, '', stderr, {}), args)


class DuplicatesTest(CommandTest):
    def test_identical_images_under_two_names_share_a_part(self):
        place = self.place('duplicates')
        stems = ['img%02d' % index for index in range(20)]
        same = {'img03': b'one picture', 'img17': b'one picture', 'img08': b'another', 'img11': b'another',
                'img12': b'another'}
        make_dataset(place, stems, image=lambda stem: same.get(stem, b'jpg:' + stem.encode('ascii')))
        for seed in range(6):
            out = 'out%d' % seed
            result = run([COMMAND, '--seed', str(seed), '--split', 'a=1,b=1', '--duplicates', 'exact', '--jobs', '3',
                          'data', out], place, out=out)
            self.assertEqual((result.status, result.stderr),
                             (0, '%s: warning: --duplicates exact: 2 clusters of identical images joined '
                                 '(5 images)\n' % COMMAND))
            part_of = dict((stem, group) for _, group, stem in progress_lines(result.stdout))
            self.assertEqual(part_of['img03'], part_of['img17'], seed)
            self.assertEqual(len(set(part_of[stem] for stem in ('img08', 'img11', 'img12'))), 1, seed)
            self.assertEqual(sorted(part_of), stems)
            # The plan is the same with one thread hashing.
            alone = run([COMMAND, '--seed', str(seed), '--split', 'a=1,b=1', '--duplicates', 'exact', '--jobs', '1',
                         'data', out + '-1'], place, out=out + '-1')
            self.assertEqual(alone.stdout.split('\n')[1:], result.stdout.split('\n')[1:], seed)

    def test_each_image_is_found_under_its_own_extension(self):
        place = self.place('extensions')
        stems = ['img%d' % index for index in range(8)]
        make_dataset(place, stems, image=lambda stem: b'same' if stem in ('img1', 'img6') else stem.encode('ascii'))
        images = os.path.join(place, 'data', 'JPEGImages')
        os.rename(os.path.join(images, 'img6.jpg'), os.path.join(images, 'img6.png'))
        result = run([COMMAND, '--seed', '1', '--split', 'p=1,q=1', '--image-ext', '.jpg,.png', '--duplicates', 'exact',
                      '--lists-only', 'data', 'out'], place)
        self.assertEqual((result.status, result.stderr),
                         (0, '%s: warning: --duplicates exact: 1 cluster of identical images joined '
                             '(2 images)\n' % COMMAND))
        part_of = dict((stem, group) for _, group, stem in progress_lines(result.stdout))
        self.assertEqual(part_of['img1'], part_of['img6'])

    def test_images_of_one_size_that_differ_stay_apart(self):
        place = self.place('alike')
        # Same length, one byte apart, far past the first read of a file.
        picture = b'x' * 200000
        make_dataset(place, ['a', 'b'], image=lambda stem: picture + stem.encode('ascii'))
        result = run([COMMAND, '--split', 'p=1,q=1', '--duplicates', 'exact', 'data', 'out'], place)
        self.assertEqual((result.status, result.stderr),
                         (0, '%s: warning: --duplicates exact: 0 clusters of identical images joined '
                             '(0 images)\n' % COMMAND))

    def test_an_image_that_cannot_be_read_is_named_and_nothing_is_made(self):
        # Names from a listing of a dataset whose annotations are kept
        # elsewhere: no file is looked at before the plan, so the hashing
        # meets the image first. What stands at b.jpg, the reason; a named
        # pipe must not hold the run.
        table = [
            (None, 'No such file or directory'),
            ('pipe', 'Is a named pipe, not a regular file'),
            ('folder', 'Is a directory'),
        ]
        for kind, reason in table:
            place = self.place('unreadable')
            images = os.path.join(place, 'data', 'JPEGImages')
            os.makedirs(images)
            write(os.path.join(images, 'a.jpg'), 'a')
            write(os.path.join(images, 'c.jpg'), 'c')
            if kind == 'pipe':
                os.mkfifo(os.path.join(images, 'b.jpg'))
            elif kind == 'folder':
                os.mkdir(os.path.join(images, 'b.jpg'))
            write(os.path.join(place, 'names.txt'), 'a.xml\nb.xml\nc.xml\n')
            result = run([COMMAND, '--split', 'p=1,q=1', '--duplicates', 'exact', '--listing', 'names.txt', '--lists-only',
                          'data', 'out'], place)
            self.assertEqual((result.status, result.stderr, result.tree),
                             (1, "%s: reading an image to find its duplicates: 'data/JPEGImages/b.jpg': %s\n"
                                 "%s: no sample was placed before the failure\n" % (COMMAND, reason, COMMAND), {}),
                             kind)


class EveryClassTest(CommandTest):
    def test_a_class_of_three_images_reaches_each_of_three_parts(self):
        # 3 of 30 images hold the rare sheep; as units too, with two frames
        # a video and the sheep in one frame of three videos.
        place = self.place('rare')
        stems = ['vid%02d_%d' % (index // 2, index % 2) for index in range(60)]
        sheep = set(['vid03_0', 'vid14_1', 'vid22_0'])
        make_dataset(place, stems, annotation=lambda stem: voc_xml('sheep' if stem in sheep else 'dog'))
        for keys in ([], ['--keep-together', VIDEO_PATTERN]):
            for seed in range(5):
                # A folder of its own for each run: another split into the same one is refused.
                out = 'out%d-%d' % (len(keys), seed)
                result = run([COMMAND, '--seed', str(seed), '--stratify', '--split', 'train=0.8,val=0.1,test=0.1']
                             + keys + ['data', out], place, out=out)
                self.assertEqual(result.status, 0, result.stderr)
                groups = groups_of(result.stdout)
                self.assertEqual(dict((group, len(found)) for group, found in groups.items()),
                                 {'train': 48, 'val': 6, 'test': 6}, keys)
                self.assertEqual(sorted(group for group, found in groups.items() for stem in found if stem in sheep),
                                 ['test', 'train', 'val'], (keys, seed))


class StratifyByObjectsTest(CommandTest):
    def test_each_part_gets_its_share_of_a_classs_boxes(self):
        # Two of ten images hold ten cars each, the rest one: by boxes,
        # each half holds one crowd (14 cars); by images, which counts
        # each image holding a car once, the halves are equal already.
        place = self.place('objects')
        stems = ['img%d' % index for index in range(10)]
        crowds = ('img0', 'img2')
        make_dataset(place, stems, annotation=lambda stem: voc_xml(*(['car'] * (10 if stem in crowds else 1))))
        for seed in range(4):
            out = 'out%d' % seed
            result = run([COMMAND, '--seed', str(seed), '--stratify-by', 'objects', '--split', 'a=1,b=1', 'data', out],
                         place, out=out)
            self.assertEqual(result.status, 0, result.stderr)
            groups = groups_of(result.stdout)
            self.assertEqual(sorted(len(found) for found in groups.values()), [5, 5])
            self.assertEqual(sorted(sum(10 if stem in crowds else 1 for stem in found) for found in groups.values()),
                             [14, 14], seed)

    def test_a_bad_value_is_a_usage_error(self):
        place = self.place('objects')
        make_dataset(place, ['a'])
        result = run([COMMAND, '--stratify-by', 'boxes', '--split', 'a=1', 'data', 'out'], place)
        self.assertEqual((result.status, result.stderr),
                         (2, planned_usage_error("invalid --stratify-by value 'boxes': images or objects is needed")))


class AuditWithKeysTest(CommandTest):
    def test_keys_that_cross_parts_are_named_and_a_split_by_keys_is_clean(self):
        from test_audit import write_lists
        place = self.place('audit')
        write_lists(place, {'train': ['vid01_1', 'vid01_2', 'vid02_1', 'lone'], 'test': ['vid01_3', 'vid03_1', 'x']})
        write(os.path.join(place, 'keys.tsv'), 'lone\tscene\nx\tscene\nvid03_1\tother\n')
        # stdout, status, of each audit's key options
        table = [
            (['--keep-together', VIDEO_PATTERN],
             'key vid01 (vid01_1 vid01_2 vid01_3): test, train\n', 1),
            (['--keep-together-file', 'keys.tsv'], 'key scene (lone x): test, train\n', 1),
            # Both, joined transitively; the pattern's key names the unit.
            (['--keep-together', VIDEO_PATTERN, '--keep-together-file', 'keys.tsv'],
             'key vid01 (vid01_1 vid01_2 vid01_3): test, train\nkey scene (lone x): test, train\n', 1),
        ]
        for options, crossings, status in table:
            result = run([COMMAND, '--audit'] + options + ['data'], place)
            self.assertEqual((result.stdout, result.stderr, result.status),
                             (crossings + "%d in more than one part, of the lists in 'data/ImageSets/Main' "
                                          "(test 3, train 4)\n" % crossings.count('\n'), '', status), options)

        # A split made with the keys passes their audit.
        videos = ['vid%02d_%d' % (video, frame) for video in range(6) for frame in range(3)]
        make_dataset(place, videos)
        made = run([COMMAND, '--seed', '2', '--split', 'a=1,b=1', '--keep-together', VIDEO_PATTERN, 'data', 'out'],
                   place)
        self.assertEqual(made.status, 0, made.stderr)
        clean = run([COMMAND, '--audit', '--keep-together', VIDEO_PATTERN, 'out'], place)
        self.assertEqual(clean.status, 0, clean.stdout)
        self.assertTrue(clean.stdout.startswith('0 in more than one part'), clean.stdout)
