# The splits people train with, run as a user runs them: named parts by
# weight, class balance read from the annotations, VOC lists, folds, files
# that follow their sample and entries left out. Each run is read back
# whole: the lines on stdout, the tree they describe, the lists, stderr.
import os

from test_command import COMMAND, CommandTest, progress_lines, run
from test_options import planned_usage_error, usage_error
from voc_fixtures import annotation_data, image_data, make_dataset, read, write


def voc_xml(*classes):
    """A VOC annotation with one object of each class given."""
    objects = ''.join('<object><name>%s</name><bndbox><xmin>1</xmin></bndbox></object>' % name
                      for name in classes)
    return '<annotation><filename>x.jpg</filename>%s</annotation>' % objects


def groups_of(stdout):
    """{group: [stem, ...]} in the order the lines place them."""
    groups = {}
    for _, group, stem in progress_lines(stdout):
        groups.setdefault(group, []).append(stem)
    return groups


def placed_files(out_tree, folder):
    """{group: set of stems} of the images the tree holds under folder."""
    found = {}
    for path, contents in out_tree.items():
        parts = path.split(os.sep)
        if contents is not None and parts[-2:-1] == [folder] and path.endswith('.jpg'):
            found.setdefault(os.sep.join(parts[:-2]), set()).add(parts[-1][:-len('.jpg')])
    return found


def lines_of(path):
    return read(path).decode('utf-8').splitlines()


class SplitTest(CommandTest):
    def dataset(self, count, **options):
        place = self.place('split')
        stems = ['%06d' % index for index in range(count)]
        make_dataset(place, stems, **options)
        return place, stems

    def test_parts_follow_their_weights_and_the_lines_name_them(self):
        # samples, --split, samples in each part in the order named
        table = [
            (10, 'train=0.8,val=0.1,test=0.1', [('train', 8), ('val', 1), ('test', 1)]),
            (12, 'train=8,val=1,test=1', [('train', 10), ('val', 1), ('test', 1)]),
            (3, 'train=0.98,val=0.01,test=0.01', [('train', 1), ('val', 1), ('test', 1)]),
            (5, 'a=1,empty=0,b=1', [('a', 3), ('empty', 0), ('b', 2)]),
        ]
        for count, parts, sizes in table:
            place, stems = self.dataset(count)
            result = run([COMMAND, '--seed', '4', '--split', parts, 'data', 'out'], place)
            self.assertEqual(result.status, 0, result.stderr)
            self.assertEqual(result.stdout.split('\n')[0], "['%s', 'data', 'out']" % COMMAND)
            groups = groups_of(result.stdout)
            self.assertEqual([(name, len(groups.get(name, []))) for name, _ in sizes], sizes, parts)
            # The parts run in the order named, each an unbroken run of lines.
            order = [group for _, group, _ in progress_lines(result.stdout)]
            self.assertEqual(order, sum([[name] * size for name, size in sizes], []))
            self.assertEqual(sorted(sum(groups.values(), [])), stems)
            # Every part folder stands, an empty one too, holding its lines' samples.
            self.assertEqual(placed_files(result.tree, 'JPEGImages'),
                             dict((name, set(groups[name])) for name, size in sizes if size))
            for name, _ in sizes:
                self.assertIsNone(result.tree[os.path.join(name, 'Annotations')])

    def test_bad_splits_are_usage_errors_and_make_nothing(self):
        planned = [
            (['--split', 'train=0.8,val=x', 'data', 'out'],
             "invalid --split value 'train=0.8,val=x': part 'val' needs a weight such as 0.8 or 8, not 'x'"),
            (['--split', '../up=1', 'data', 'out'],
             "invalid --split value '../up=1': a part's name is one folder name, not '../up'"),
            # Eighteen digits is the most a weight takes.
            (['--split', 'a=1234567890123456789,b=1', 'data', 'out'],
             "invalid --split value 'a=1234567890123456789,b=1': part 'a' has a weight of 19 digits; a weight has "
             "at most 18 digits"),
            (['--split', 'a=1', 'data', 'out', '3'], "--split takes no GROUPS: extra operand '3'"),
            (['--split', 'a=1', '--balanced', 'data', 'out'],
             '--split sizes its parts by weight; --balanced cannot be combined with it'),
            (['--split', 'a=1', '--folds', '3', 'data', 'out'], '--split and --folds cannot be combined'),
            (['--folds', '1', 'data', 'out'], "invalid --folds value '1': a number from 2 to 1000 is needed"),
            (['--folds', '3', 'data'], 'missing OUT_DIR'),
        ]
        grouped = [
            (['--stratify', 'data', 'out', '0'], "--stratify needs GROUPS of 1 or more, not '0'"),
            (['--imagesets', 'data', 'out', 'many'], "--imagesets needs GROUPS as a whole number, not 'many'"),
            (['--with', 'SegmentationClass:png', 'data', 'out', '2'],
             "invalid --with value 'SegmentationClass:png': EXT starts with a dot, as in "
             "'SegmentationClass:.png'"),
            (['--with', '../masks', 'data', 'out', '2'],
             "invalid --with value '../masks': FOLDER is one folder name inside IN_DIR"),
        ]
        for args, stderr in [(args, planned_usage_error(fault)) for args, fault in planned] + [
                (args, usage_error(fault)) for args, fault in grouped]:
            place, _ = self.dataset(2)
            result = run([COMMAND] + args, place)
            self.assertEqual((result.status, result.stdout, result.stderr, result.tree),
                             (2, '', stderr, {}), args)

    def test_the_widest_weights_give_exact_sizes(self):
        # 18 digits against one unit on a scale of 18: the shares wrapped
        # 128 bits and the deal ran past its order.
        place, stems = self.dataset(1000)
        result = run([COMMAND, '--seed', '1', '--lists-only', '--split', 'a=999999999999999999,b=.000000000000000001',
                      'data', 'out'], place)
        self.assertEqual(result.status, 0, result.stderr)
        groups = groups_of(result.stdout)
        self.assertEqual((len(groups['a']), len(groups['b'])), (999, 1))
        self.assertEqual(sorted(groups['a'] + groups['b']), stems)


class SwappedFoldersTest(CommandTest):
    def test_in_and_out_given_the_other_way_round_are_named_as_such(self):
        hint = ("%s: 'data' holds an Annotations folder and 'parts' has none: were IN_DIR and OUT_DIR swapped? "
                "IN_DIR comes first\n" % COMMAND)
        listing = "%s: listing the annotations folder: '%s': No such file or directory\n" % (
            COMMAND, os.path.join('parts', 'Annotations'))
        # options, whether the hint is due
        table = [
            (['--split', 'a=1,b=1'], True),
            (['--split', 'a=1,b=1', '--dry-run'], True),
            (['--folds', '2', '--lists-only'], True),
            (['--balanced', '--check'], True),
            # The default run's report stays as it was.
            ([], False),
        ]
        for options, hinted in table:
            place = self.place('swapped')
            make_dataset(place, ['a', 'b'])
            os.mkdir(os.path.join(place, 'parts'))
            count = [] if '--split' in options or '--folds' in options else ['2']
            result = run([COMMAND] + options + ['parts', 'data'] + count, place, out='data')
            self.assertEqual(result.status, 1, options)
            self.assertEqual(result.stderr.split('\n')[0] + '\n', listing, options)
            self.assertEqual(hint in result.stderr, hinted, (options, result.stderr))
            self.assertEqual(sorted(path.split(os.sep)[0] for path in result.tree),
                             ['Annotations', 'Annotations', 'Annotations', 'JPEGImages', 'JPEGImages', 'JPEGImages'])
        # IN_DIR missing and OUT_DIR no dataset either: nothing to hint at.
        place = self.place('neither')
        result = run([COMMAND, '--split', 'a=1', 'nowhere', 'out'], place)
        self.assertEqual(result.status, 1)
        self.assertNotIn('swapped', result.stderr)


class ClassBalanceTest(CommandTest):
    def classed_dataset(self, classes_of):
        place = self.place('classes')
        stems = sorted(classes_of)
        make_dataset(place, stems, annotation=lambda stem: voc_xml(*classes_of[stem]))
        return place

    def test_a_rare_class_reaches_every_group_and_sizes_stay_exact(self):
        # 40 images: 4 hold the rare sheep, 20 a dog, the rest nothing.
        classes_of = {}
        for index in range(40):
            classes_of['img%02d' % index] = (['sheep'] if index % 10 == 0 else []) + (['dog'] * (index % 2))
        place = self.classed_dataset(classes_of)
        for seed in range(5):
            out = 'out%d' % seed
            result = run([COMMAND, '--seed', str(seed), '--stratify', '--balanced', 'data', out, '4'], place, out=out)
            self.assertEqual(result.status, 0, result.stderr)
            groups = groups_of(result.stdout)
            self.assertEqual(sorted(len(stems) for stems in groups.values()), [10, 10, 10, 10])
            for stems in groups.values():
                self.assertEqual(sum('sheep' in classes_of[stem] for stem in stems), 1, seed)
                self.assertEqual(sum('dog' in classes_of[stem] for stem in stems), 5, seed)
            self.assertEqual(placed_files(result.tree, 'JPEGImages'),
                             dict((group, set(stems)) for group, stems in groups.items()))

    def test_the_summary_goes_to_stderr_and_leaves_stdout_alone(self):
        place = self.classed_dataset({'a': ['cat', 'cat', 'dog'], 'b': ['dog'], 'c': [], 'd': ['cat']})
        plain = run([COMMAND, '--seed', '1', '--stratify', '--split', 'x=1,y=1', 'data', 'out'], place)
        summary = run([COMMAND, '--seed', '1', '--stratify', '--split', 'x=1,y=1', '--summary', 'data', 'out2'],
                      place, out='out2')
        self.assertEqual(summary.stdout.split('\n')[1:], plain.stdout.split('\n')[1:])
        rows = [line.split() for line in summary.stderr.splitlines()]
        self.assertEqual(rows[0], ['group', 'samples', 'objects', 'cat', 'dog'])
        # The whole dataset first: 4 samples, 5 objects, cat in 2 images, dog in 2.
        self.assertEqual(rows[1], ['all', '4', '5', '2', '(50.0%)', '2', '(50.0%)'])
        self.assertEqual([row[0] for row in rows[2:]], ['x', 'y'])
        self.assertEqual(sum(int(row[1]) for row in rows[2:]), 4)

    def test_a_summary_of_many_classes_fits_100_columns_with_classes_as_rows(self):
        names = ['aeroplane', 'bicycle', 'bird', 'boat', 'bottle', 'bus', 'car', 'cat', 'chair', 'cow',
                 'diningtable', 'dog', 'horse', 'motorbike', 'person', 'pottedplant', 'sheep', 'sofa', 'train',
                 'tvmonitor']
        # Sample i holds classes i, i+1, ... (i % 3 + 1 of them).
        classes_of = dict(('s%02d' % i, [names[(i + k) % 20] for k in range(i % 3 + 1)]) for i in range(40))
        holding = dict((name, sum(name in held for held in classes_of.values())) for name in names)
        place = self.classed_dataset(classes_of)
        for split in (['--split', 'train=0.8,val=0.1,test=0.1'], ['--folds', '5']):
            result = run([COMMAND, '--seed', '1', '--summary', '--lists-only'] + split + ['data', 'out'], place)
            self.assertEqual(result.status, 0, result.stderr)
            lines = result.stderr.splitlines()
            self.assertEqual([line for line in lines if len(line) > 100], [], split)
            # The first block: a header of groups, then samples, objects and a row per class.
            block = lines[:lines.index('')] if '' in lines else lines
            self.assertEqual(block[0].split()[:2], ['class', 'all'], split)
            self.assertEqual([line.split()[0] for line in block[1:]], ['samples', 'objects'] + names, split)
            self.assertEqual([int(line.split()[1]) for line in block[3:]], [holding[name] for name in names])
        # Five folds and their five views do not fit beside each other: the
        # columns go on in a second block, the rows named again.
        self.assertEqual(lines.count(''), 1)
        second = lines[lines.index('') + 1:]
        self.assertEqual([line.split()[0] for line in second], ['class', 'samples', 'objects'] + names)

    def test_a_broken_annotation_is_named_with_its_place_and_nothing_is_made(self):
        laughs = ('<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol">'
                  '<!ENTITY lol2 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">]>'
                  '<annotation><object><name>&lol2;</name></object></annotation>')
        cases = [
            ('<annotation>\n<object><name>cat</name>\n</annotation>', 'line 3, column 3: mismatched tag'),
            (laughs, 'line 1, column '),
            ('', 'line 1, column 1: '),
            (b'<annotation><object><name>\xff\xfe</name></object></annotation>', 'line 1, column 27: '),
        ]
        for broken, where in cases:
            place = self.classed_dataset({'a': ['cat'], 'b': ['dog']})
            write(os.path.join(place, 'data', 'Annotations', 'b.xml'), broken)
            for extra in ([], ['--dry-run'], ['--check']):
                result = run([COMMAND, '--seed', '1', '--stratify'] + extra + ['data', 'out', '2'], place)
                self.assertEqual((result.status, result.tree), (1, {}), (broken, extra))
                self.assertIn("reading the classes of an annotation: '%s': %s"
                              % (os.path.join('data', 'Annotations', 'b.xml'), where), result.stderr)
                self.assertNotIn('lollol', result.stderr)


class ListsTest(CommandTest):
    def test_imagesets_make_each_group_a_voc_root(self):
        place = self.place('lists')
        make_dataset(place, ['%03d' % index for index in range(7)])
        result = run([COMMAND, '--seed', '2', '--imagesets', 'data', 'out', '3'], place)
        self.assertEqual(result.status, 0, result.stderr)
        for group, stems in groups_of(result.stdout).items():
            self.assertEqual(lines_of(os.path.join(place, 'out', group, 'ImageSets', 'Main', group + '.txt')),
                             stems)
        # The same lines and files as a run without lists.
        plain = run([COMMAND, '--seed', '2', 'data', 'plain', '3'], place, out='plain')
        self.assertEqual(plain.stdout.split('\n')[1:], result.stdout.split('\n')[1:])
        self.assertEqual(dict(item for item in result.tree.items() if 'ImageSets' not in item[0]), plain.tree)

    def test_lists_only_names_the_samples_in_place_and_copies_nothing(self):
        place = self.place('lists')
        data = make_dataset(place, ['%03d' % index for index in range(10)])
        before = run(['true'], place, out='data').tree
        argv = [COMMAND, '--seed', '5', '--split', 'train=0.8,val=0.2', '--lists-only', 'data', 'data']
        result = run(argv, place, out='data')
        self.assertEqual((result.status, result.stderr), (0, ''))
        lists = os.path.join(data, 'ImageSets', 'Main')
        self.assertEqual(sorted(os.listdir(lists)), ['train.txt', 'trainval.txt', 'val.txt'])
        groups = groups_of(result.stdout)
        self.assertEqual(lines_of(os.path.join(lists, 'train.txt')), groups['train'])
        self.assertEqual(len(groups['val']), 2)
        self.assertEqual(dict(item for item in result.tree.items() if 'ImageSets' not in item[0]), before)
        # Again: the same lists, already right, so nothing to say.
        again = run(argv, place, out='data')
        self.assertEqual((again.status, again.stderr, again.tree), (0, '', result.tree))

    def test_folds_partition_the_samples_in_lists_and_in_views(self):
        place = self.place('folds')
        stems = ['%03d' % index for index in range(11)]
        make_dataset(place, stems)
        lists = run([COMMAND, '--seed', '8', '--folds', '3', '--lists-only', 'data', 'out'], place)
        self.assertEqual(lists.status, 0, lists.stderr)
        main = os.path.join(place, 'out', 'fold%d', 'ImageSets', 'Main')
        vals = []
        for fold in (1, 2, 3):
            val = lines_of(os.path.join(main % fold, 'val.txt'))
            train = lines_of(os.path.join(main % fold, 'train.txt'))
            self.assertEqual(sorted(val + train), stems)
            self.assertFalse(set(val) & set(train))
            vals += val
        self.assertEqual(sorted(vals), stems)

        views = run([COMMAND, '--seed', '8', '--folds', '3', '--link', 'hard', 'data', 'views'], place,
                    out='views')
        self.assertEqual(views.status, 0, views.stderr)
        placed = placed_files(views.tree, 'JPEGImages')
        for fold in (1, 2, 3):
            self.assertEqual(placed[os.path.join('fold%d' % fold, 'val')],
                             set(lines_of(os.path.join(main % fold, 'val.txt'))))
            self.assertEqual(placed[os.path.join('fold%d' % fold, 'train')],
                             set(lines_of(os.path.join(main % fold, 'train.txt'))))
        image = os.path.join(place, 'views', 'fold1', 'val', 'JPEGImages', sorted(placed['fold1/val'])[0] + '.jpg')
        # The source, its val view and the train views of the two other folds.
        self.assertEqual(os.stat(image).st_nlink, 4)


class CompanionsAndSkipsTest(CommandTest):
    def test_masks_follow_their_sample_where_they_exist(self):
        place = self.place('masks')
        stems = ['%03d' % index for index in range(6)]
        data = make_dataset(place, stems)
        for folder in ('SegmentationClass', 'SegmentationObject'):
            os.makedirs(os.path.join(data, folder))
        for stem in stems[:3]:
            write(os.path.join(data, 'SegmentationClass', stem + '.png'), 'class:' + stem)
        write(os.path.join(data, 'SegmentationObject', stems[0] + '.bmp'), 'object:' + stems[0])
        for jobs in ('1', '8'):
            out = 'out' + jobs
            result = run([COMMAND, '--seed', '3', '--jobs', jobs, '--with', 'SegmentationClass',
                          '--with', 'SegmentationObject:.bmp', 'data', out, '2'], place, out=out)
            self.assertEqual(result.status, 0, result.stderr)
            expected = {}
            for _, group, stem in progress_lines(result.stdout):
                expected[os.path.join(group, 'JPEGImages', stem + '.jpg')] = image_data(stem)
                expected[os.path.join(group, 'Annotations', stem + '.xml')] = annotation_data(stem)
                if stem in stems[:3]:
                    expected[os.path.join(group, 'SegmentationClass', stem + '.png')] = 'class:' + stem
                if stem == stems[0]:
                    expected[os.path.join(group, 'SegmentationObject', stem + '.bmp')] = 'object:' + stem
            files = dict((path, contents[0]) for path, contents in result.tree.items() if contents is not None)
            self.assertEqual(files, expected)

    def test_entries_that_are_no_sample_are_left_out_with_a_warning(self):
        place = self.place('skip')
        make_dataset(place, ['a', 'b', 'c', 'lost'], extra_annotations=['.DS_Store', 'Thumbs.db'],
                     without_image=['lost'])
        os.mkdir(os.path.join(place, 'data', 'Annotations', 'folder.xml'))
        plain = run([COMMAND, '--seed', '1', '--sort', 'data', 'plain', '1'], place, out='plain')
        self.assertEqual(plain.status, 1)
        result = run([COMMAND, '--seed', '1', '--sort', '--skip-unpaired', 'data', 'out', '1'], place)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(sorted(stem for _, _, stem in progress_lines(result.stdout)), ['a', 'b', 'c'])
        self.assertEqual(result.stderr.splitlines(), [
            "%s: warning: left out '.DS_Store': not a regular .xml file" % COMMAND,
            "%s: warning: left out 'Thumbs.db': not a regular .xml file" % COMMAND,
            "%s: warning: left out 'folder.xml': not a regular .xml file" % COMMAND,
            "%s: warning: left out 'lost.xml': no image 'data/JPEGImages/lost.jpg'" % COMMAND,
        ])

    def test_past_twenty_the_entries_left_out_are_counted(self):
        place = self.place('skip')
        make_dataset(place, ['a'], extra_annotations=['junk%02d' % index for index in range(25)])
        result = run([COMMAND, '--seed', '1', '--skip-unpaired', 'data', 'out', '1'], place)
        self.assertEqual(result.status, 0, result.stderr)
        warnings = result.stderr.splitlines()
        self.assertEqual(len(warnings), 21)
        self.assertEqual(warnings[-1], '%s: warning: 25 entries left out in all' % COMMAND)


class PreviewOfSplitsTest(CommandTest):
    def test_a_preview_of_each_option_prints_the_run_and_makes_nothing(self):
        variants = [
            ['--split', 'train=0.7,val=0.3'],
            ['--stratify', '--balanced', '--sort', 'data', 'out', '3'],
            ['--imagesets', 'data', 'out', '2'],
            ['--split', 'a=1,b=1', '--lists-only'],
            ['--folds', '3', '--link', 'symbolic'],
            ['--with', 'SegmentationClass', 'data', 'out', '2'],
            ['--skip-unpaired', '--summary', 'data', 'out', '2'],
        ]
        for variant in variants:
            args = variant if 'data' in variant else variant + ['data', 'out']
            place = self.place('preview')
            data = make_dataset(place, ['%02d' % index for index in range(9)],
                                annotation=lambda stem: voc_xml('cat' if stem < '04' else 'dog'))
            os.mkdir(os.path.join(data, 'SegmentationClass'))
            write(os.path.join(data, 'SegmentationClass', '03.png'), 'mask')
            before = run(['true'], place, out='.').tree
            for preview in ('--dry-run', '--check'):
                shown = run([COMMAND, '--seed', '6', preview] + args, place)
                self.assertEqual(shown.status, 0, (variant, shown.stderr))
                if preview == '--dry-run':
                    self.assertEqual(run(['true'], place, out='.').tree, before, variant)
                    dry = shown
            real = run([COMMAND, '--seed', '6'] + args, place)
            self.assertEqual((real.status, real.stdout), (0, dry.stdout), variant)
            self.assertEqual(real.stdout, shown.stdout, variant)


class ManifestOfSplitsTest(CommandTest):
    def test_the_manifest_records_parts_folds_and_further_files_and_repeats_them(self):
        import csv
        variants = [
            ['--split', 'train=0.6,val=0.4', '--with', 'SegmentationClass', '--imagesets'],
            ['--folds', '3', '--link', 'symbolic', '--stratify'],
        ]
        for variant in variants:
            place = self.place('manifest')
            data = make_dataset(place, ['%02d' % index for index in range(6)],
                                annotation=lambda stem: voc_xml('cat' if stem < '02' else 'dog'))
            os.mkdir(os.path.join(data, 'SegmentationClass'))
            write(os.path.join(data, 'SegmentationClass', '01.png'), 'mask')
            first = run([COMMAND] + variant + ['--manifest', 'split.csv', 'data', 'out'], place)
            self.assertEqual(first.status, 0, (variant, first.stderr))
            with open(os.path.join(place, 'split.csv')) as manifest:
                rows = list(csv.DictReader(manifest))
            # One row per line, its group the line's, its further files listed.
            lines = progress_lines(first.stdout)
            self.assertEqual([(row['position'].split('/')[0], row['group'], row['stem']) for row in rows],
                             [(position.split('/')[0], group, stem) for position, group, stem in lines])
            for row in rows:
                further = row['further_destinations'].splitlines()
                if variant[0] == '--folds':
                    self.assertEqual(len(further), 4, row)  # the image and annotation in two train views
                else:
                    self.assertEqual(len(further), 1 if row['stem'] == '01' else 0, row)
            # The recorded command makes the same split again, elsewhere.
            command = read(os.path.join(place, 'split.csv.command')).decode('utf-8')
            for option in variant:
                self.assertIn(option, command)
            again = run(['sh', '-c', 'PATH=%s:$PATH; %s' % (os.path.dirname(COMMAND), command.replace(" out", " again"))],
                        place, out='again')
            self.assertEqual(again.stdout.split('\n')[1:], first.stdout.split('\n')[1:], variant)
