# -*- coding: utf-8 -*-
# What a run that deals by a plan takes for its samples, on a folder as
# people keep one: hidden files and the desktop's own files beside the
# annotations, an annotation without its image, an image without its
# annotation, an uppercase extension, names with spaces and Chinese
# characters, masks for some samples. Everything wrong is said before
# anything is made; what is left out is said once. Also the names a listing
# file may give, in every kind of run, and the open-file limit of the
# annotation readers.
import os
import re
import resource
import subprocess

from test_command import COMMAND, CommandTest, run
from voc_fixtures import make_dataset, read, write

STEMS = ['a', 'b', 'with space', '\xe7\x8c\xab\xe5\x92\xaa', 'c', 'd']
NOT_SAMPLES = ['.DS_Store', 'Thumbs.db', 'desktop.ini', 'notes.txt']


def dirty_dataset(place):
    """The folder of the module's comment, its masks in SegmentationClass."""
    data = make_dataset(place, STEMS + ['orphan', 'UP'], extra_annotations=NOT_SAMPLES,
                        without_image=['orphan', 'UP'],
                        annotation=lambda stem: '<annotation><object><name>%s</name></object></annotation>'
                        % ('cat' if stem < 'c' else 'dog'))
    os.mkdir(os.path.join(data, 'Annotations', 'folder.xml'))
    write(os.path.join(data, 'JPEGImages', 'UP.JPG'), 'jpg:UP')
    write(os.path.join(data, 'JPEGImages', 'no annotation.jpg'), 'jpg:none')
    write(os.path.join(data, 'JPEGImages', 'Thumbs.db'), 'thumbs')
    os.mkdir(os.path.join(data, 'SegmentationClass'))
    for stem in ['a', STEMS[3]]:
        write(os.path.join(data, 'SegmentationClass', stem + '.png'), 'mask:' + stem)
    return data


def warned(line):
    return '%s: warning: %s' % (COMMAND, line)


def said(line):
    return '%s: %s' % (COMMAND, line)


# The warning every planned run on the dirty folder gives (its listing
# sorted, so that the names come in one order).
NOT_SAMPLES_LEFT_OUT = warned("left out 5 entries of 'data/Annotations' that are no sample: '.DS_Store', "
                              "'Thumbs.db', 'desktop.ini', 'folder.xml', 'notes.txt'")
SEVERAL_EXTENSIONS = 'for images of several extensions, try --image-ext .jpg,.JPG (the first found is taken)'

# Each way of dealing by a plan, on the dirty folder.
PLANNED = [
    ['--split', 'train=0.5,val=0.5', 'data', 'out'],
    ['--folds', '2', 'data', 'out'],
    ['--balanced', 'data', 'out', '2'],
    ['--stratify', '--summary', 'data', 'out', '2'],
    ['--split', 'train=0.5,val=0.5', '--lists-only', 'data', 'out'],
    ['--with', 'SegmentationClass', 'data', 'out', '2'],
]


def placed_stems(stdout):
    """The stems of the progress lines, sorted; a stem may hold spaces."""
    return sorted(line.split(' ', 2)[2] for line in stdout.split('\n')[1:-1])


class DirtyFolderTest(CommandTest):
    def run_planned(self, args, preview=()):
        place = self.place('dirty')
        dirty_dataset(place)
        return place, run([COMMAND, '--seed', '2', '--sort'] + list(preview) + args, place)

    def test_samples_without_their_image_stop_every_planned_run_before_anything_is_made(self):
        expected = [
            NOT_SAMPLES_LEFT_OUT,
            said("'UP.xml': no image 'data/JPEGImages/UP.jpg'; 'UP.JPG' is there"),
            said("'orphan.xml': no image 'data/JPEGImages/orphan.jpg'"),
            said('2 samples lack a file; nothing was made'),
            said(SEVERAL_EXTENSIONS),
            said('to leave such samples out, try --skip-unpaired'),
        ]
        for args in PLANNED:
            for preview in ([], ['--check'], ['--dry-run']):
                _, result = self.run_planned(args, preview)
                case = (args, preview)
                self.assertEqual((result.status, result.stdout, result.stderr.splitlines()), (1, '', expected), case)
                self.assertEqual(result.tree, {}, case)

    def test_left_out_or_found_under_a_list_the_samples_are_split_and_nothing_else(self):
        # option, the samples placed, the warnings after the first
        variants = [
            (['--skip-unpaired'], STEMS,
             [warned("left out 2 samples that lack a file: 'UP.xml', 'orphan.xml'"), warned(SEVERAL_EXTENSIONS)]),
            (['--skip-unpaired', '--image-ext', '.jpg,.JPG'], STEMS + ['UP'],
             [warned("left out 1 sample that lacks a file: 'orphan.xml'")]),
        ]
        for extra, stems, warnings in variants:
            for args in PLANNED:
                for preview in ([], ['--check'], ['--dry-run']):
                    place, result = self.run_planned(extra + args, preview)
                    case = (extra, args, preview)
                    self.assertEqual(result.status, 0, (case, result.stderr))
                    self.assertEqual(result.stderr.splitlines()[:1 + len(warnings)],
                                     [NOT_SAMPLES_LEFT_OUT] + warnings, case)
                    if '--folds' not in args:
                        self.assertEqual(placed_stems(result.stdout), sorted(stems), case)
                    if preview == ['--dry-run']:
                        self.assertEqual(result.tree, {}, case)
                        continue
                    files = [path for path, contents in result.tree.items() if contents is not None]
                    if '--lists-only' in args:
                        # The lists of the two parts (trainval.txt repeats them).
                        listed = []
                        for part in ('train', 'val'):
                            listed += read(os.path.join(place, 'out', 'ImageSets', 'Main', part + '.txt')).splitlines()
                        self.assertEqual(sorted(listed), sorted(stems), case)
                        continue
                    # Each sample's image and annotation, under their own names.
                    named = set(os.path.basename(path) for path in files if '/SegmentationClass/' not in path)
                    self.assertEqual(named, set([stem + '.xml' for stem in stems] +
                                                [stem + ('.JPG' if stem == 'UP' else '.jpg') for stem in stems]),
                                     case)

    def test_a_run_left_without_samples_is_an_error(self):
        _, result = self.run_planned(['--skip-unpaired', '--image-ext', '.png', '--split', 'a=1,b=1', 'data', 'out'])
        self.assertEqual(result.status, 1)
        self.assertEqual(result.stderr.splitlines()[-1], said("no sample is left in 'data/Annotations'; nothing was made"))
        self.assertEqual(result.tree, {})


class CompanionFolderTest(CommandTest):
    def test_a_mistyped_folder_or_extension_stops_the_run_and_each_folder_says_what_it_served(self):
        # --with, status, the lines after the intake's warnings, masks placed
        cases = [
            ('SegmentationClas', 2,
             [said("--with SegmentationClas: no folder 'data/SegmentationClas'; did you mean 'SegmentationClass'?")],
             0),
            ('SegmentationClass:.jpg', 1,
             [said('SegmentationClass: 0 of 7 samples'),
              said("no sample has its .jpg file in 'data/SegmentationClass'; the folder holds .png; nothing was made"),
              said('try --with SegmentationClass:.png')],
             0),
            ('SegmentationClass', 0, [said('SegmentationClass: 2 of 7 samples')], 2),
        ]
        for companion, status, lines, masks in cases:
            place = self.place('with')
            dirty_dataset(place)
            result = run([COMMAND, '--sort', '--skip-unpaired', '--image-ext', '.jpg,.JPG', '--with', companion,
                          '--split', 'train=0.5,val=0.5', 'data', 'out'], place)
            self.assertEqual(result.status, status, companion)
            stderr = [line for line in result.stderr.splitlines() if 'warning' not in line]
            self.assertEqual(stderr[:len(lines)], lines, companion)
            self.assertEqual(len([path for path in result.tree if '/SegmentationClass/' in path and
                                  path.endswith('.png')]), masks, companion)
            if status != 0:
                self.assertEqual(result.tree, {}, companion)


class ListedNameTest(CommandTest):
    LISTING = 'a.xml\n../secret.xml\n\nsub/b.xml\n..\nc\0d.xml\nb.xml\n'
    REFUSED = ["line 2 of 'names.txt': '../secret.xml' holds a '/'",
               "line 3 of 'names.txt': an empty line",
               "line 4 of 'names.txt': 'sub/b.xml' holds a '/'",
               "line 5 of 'names.txt': '..' names a folder, not a file",
               "line 6 of 'names.txt': 'c\\x00d.xml' holds a NUL byte"]

    def listed_dataset(self):
        place = self.place('listing')
        data = make_dataset(place, ['a', 'b', 'c'])
        # What a name that climbs out of the annotation folder would reach.
        write(os.path.join(data, 'secret.xml'), 'secret')
        write(os.path.join(data, 'secret.jpg'), 'secret')
        write(os.path.join(place, 'names.txt'), self.LISTING)
        return place

    def test_a_line_that_is_no_file_name_is_refused_in_every_kind_of_run(self):
        for args in (['data', 'out', '1'], ['--split', 'a=1,b=1', 'data', 'out']):
            for preview in ([], ['--check'], ['--dry-run']):
                place = self.listed_dataset()
                result = run([COMMAND, '--listing', 'names.txt'] + preview + args, place)
                case = (args, preview)
                self.assertEqual((result.status, result.stdout), (1, ''), case)
                self.assertEqual(result.stderr.splitlines(), [said(line) for line in self.REFUSED] + [
                    said("a listed name is one file name of the annotations folder (no '/', not '..', no empty "
                         "line); nothing was made")], case)
                self.assertEqual(result.tree, {}, case)

    def test_with_skip_unpaired_such_lines_are_left_out(self):
        for args in (['data', 'out', '1'], ['--split', 'a=1,b=1', 'data', 'out']):
            place = self.listed_dataset()
            result = run([COMMAND, '--listing', 'names.txt', '--skip-unpaired'] + args, place)
            self.assertEqual(result.status, 0, (args, result.stderr))
            self.assertEqual(result.stderr.splitlines(), [warned('left out ' + line) for line in self.REFUSED])
            self.assertEqual(placed_stems(result.stdout), ['a', 'b'], args)
            self.assertFalse([path for path in result.tree if 'secret' in path], args)
            self.assertFalse(os.path.exists(os.path.join(place, 'secret.xml')), args)


    def test_a_listing_from_a_pipe_is_read_once_for_the_check_and_the_run(self):
        place = self.listed_dataset()
        result = run(['bash', '-c', '"$0" --check --seed 1 --listing <(printf "a.xml\\n../secret.xml\\nc.xml\\n") '
                      '--skip-unpaired --split x=1,y=1 data out', COMMAND], place)
        self.assertEqual(result.status, 0, result.stderr)
        # The pipe's name is the shell's (/dev/fd/63 for bash).
        self.assertRegexpMatches(result.stderr, r"^%s: warning: left out line 2 of '/dev/fd/[0-9]+': '\.\./secret\.xml' "
                                                r"holds a '/'\n$" % re.escape(COMMAND))
        self.assertEqual(placed_stems(result.stdout), ['a', 'c'])

    def test_names_of_a_dataset_kept_elsewhere_are_judged_by_name_alone(self):
        # No IN_DIR here: the plan is carried out on the remote it names.
        place = self.place('elsewhere')
        write(os.path.join(place, 'names.txt'), 'a.xml\n.DS_Store\nb.xml\n')
        result = run([COMMAND, '--seed', '1', '--listing', 'names.txt', '--with', 'SegmentationClass',
                      '--export-plan', 'rclone', 'plan', '--split', 'x=1,y=1', 'remote', 'out'], place, out='plan')
        self.assertEqual((result.status, result.stderr),
                         (0, warned("left out 1 entry of 'remote/Annotations' that is no sample: '.DS_Store'\n")))
        listed = [line for part in ('x', 'y') for line in result.tree[part + '.files'][0].splitlines()]
        self.assertEqual(sorted(listed), ['Annotations/a.xml', 'Annotations/b.xml',
                                          'JPEGImages/a.jpg', 'JPEGImages/b.jpg'])


class ImageExtensionListTest(CommandTest):
    def test_each_image_is_the_first_extension_found_in_the_order_given(self):
        for args in (['data', 'out', '1'], ['--split', 'all=1', 'data', 'out']):
            place = self.place('extensions')
            data = make_dataset(place, ['a', 'B', 'c'], without_image=['B', 'c'])
            write(os.path.join(data, 'JPEGImages', 'B.JPG'), 'jpg:B')
            write(os.path.join(data, 'JPEGImages', 'c.png'), 'png:c')
            write(os.path.join(data, 'JPEGImages', 'c.JPG'), 'not this one')
            result = run([COMMAND, '--image-ext', '.jpg,.png,.JPG'] + args, place)
            self.assertEqual((result.status, result.stderr), (0, ''), args)
            group = '1' if len(args) == 3 else 'all'
            images = dict((os.path.basename(path), contents[0]) for path, contents in result.tree.items()
                          if '/JPEGImages/' in path)
            self.assertEqual(images, {'a.jpg': 'jpg:a', 'B.JPG': 'jpg:B', 'c.png': 'png:c'}, (args, group))


class OpenFileLimitTest(CommandTest):
    def test_class_balance_reads_within_a_low_open_file_limit(self):
        place = self.place('limit')
        stems = ['%03d' % index for index in range(120)]
        make_dataset(place, stems, annotation=lambda stem: '<annotation><object><name>%s</name></object>'
                     '</annotation>' % ('cat' if stem < '060' else 'dog'))
        # Each annotation held open a while, so that the readers hold theirs
        # at once, as on a slow disk.
        environment = dict(os.environ, LD_PRELOAD=os.environ['PARCELMIX_SLOW_ANNOTATION_READS'],
                           ASAN_OPTIONS='verify_asan_link_order=0')

        def low_limit():
            resource.setrlimit(resource.RLIMIT_NOFILE, (48, 48))

        process = subprocess.Popen([COMMAND, '--seed', '1', '--jobs', '64', '--stratify', '--lists-only', 'data',
                                    'out', '3'], cwd=place, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   env=environment, preexec_fn=low_limit)
        stdout, stderr = process.communicate()
        self.assertEqual((process.returncode, stderr), (0, ''))
        self.assertEqual(placed_stems(stdout), stems)
