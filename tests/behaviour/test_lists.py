# The VOC lists a run writes, read back as loaders read them: the lists
# themselves, fold roots a loader opens by name, torchvision's own VOC
# datasets on them; where a run may write at all (never into a folder it
# reads samples from); and the preview of every file the run writes, so
# that --dry-run fails where the run would and --check makes nothing.
import base64
import json
import os

from test_command import COMMAND, CommandTest, EARLIER_SPLIT_WARNING, progress_lines, run
from test_options import planned_usage_error, usage_error
from voc_fixtures import make_dataset, read, run_process, tree, write

# Real pictures, small, for loaders that decode what they open: a 2x2 JPEG
# and a 2x2 grey PNG mask.
JPEG = base64.b64decode(
    '/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkSEw8UHRofHh0aHBwgJC4nICIsIxwcKDcpLDAx'
    'NDQ0Hyc5PTgyPC4zNDL/2wBDAQkJCQwLDBgNDRgyIRwhMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIy'
    'MjIyMjIyMjL/wAARCAACAAIDASIAAhEBAxEB/8QAHwAAAQUBAQEBAQEAAAAAAAAAAAECAwQFBgcICQoL/8QAtRAAAgEDAwIEAwUF'
    'BAQAAAF9AQIDAAQRBRIhMUEGE1FhByJxFDKBkaEII0KxwRVS0fAkM2JyggkKFhcYGRolJicoKSo0NTY3ODk6Q0RFRkdISUpTVFVW'
    'V1hZWmNkZWZnaGlqc3R1dnd4eXqDhIWGh4iJipKTlJWWl5iZmqKjpKWmp6ipqrKztLW2t7i5usLDxMXGx8jJytLT1NXW19jZ2uHi'
    '4+Tl5ufo6erx8vP09fb3+Pn6/8QAHwEAAwEBAQEBAQEBAQAAAAAAAAECAwQFBgcICQoL/8QAtREAAgECBAQDBAcFBAQAAQJ3AAEC'
    'AxEEBSExBhJBUQdhcRMiMoEIFEKRobHBCSMzUvAVYnLRChYkNOEl8RcYGRomJygpKjU2Nzg5OkNERUZHSElKU1RVVldYWVpjZGVm'
    'Z2hpanN0dXZ3eHl6goOEhYaHiImKkpOUlZaXmJmaoqOkpaanqKmqsrO0tba3uLm6wsPExcbHyMnK0tPU1dbX2Nna4uPk5ebn6Onq'
    '8vP09fb3+Pn6/9oADAMBAAIRAxEAPwD5/ooooA//2Q==')
PNG = base64.b64decode('iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAAAAABX3VL4AAAADklEQVR4nGNkZGBiYAAAABcABZMcQDEAAAAASUVORK5CYII=')

STEMS = ['s%02d' % index for index in range(10)]
# The samples segmented, as in VOC only some are.
MASKED = ['s01', 's04', 's07']

# Debian's torchvision runs under Debian's python3.
PYTHON3 = '/usr/bin/python3'

# Opens each (root, loader, image set) as a user would: the root as the
# VOCdevkit/VOC2012 (VOC2007 for test, the one year that has it) of a
# folder of its own, every item loaded (image decoded, target parsed);
# prints {"root loader set": [stem, ...]}.
LOADER = r'''
import json, os, sys, tempfile
from torchvision.datasets import VOCDetection, VOCSegmentation
loaders = {'detection': VOCDetection, 'segmentation': VOCSegmentation}
seen = {}
for root, loader, image_set in json.loads(sys.argv[1]):
    year = '2007' if image_set == 'test' else '2012'
    devkit = os.path.join(tempfile.mkdtemp(), 'VOCdevkit')
    os.mkdir(devkit)
    os.symlink(os.path.abspath(root), os.path.join(devkit, 'VOC' + year))
    dataset = loaders[loader](os.path.dirname(devkit), year=year, image_set=image_set)
    for index in range(len(dataset)):
        dataset[index]
    seen[' '.join((root, loader, image_set))] = [os.path.basename(path)[:-4] for path in dataset.images]
print(json.dumps(seen))
'''


def voc_annotation(stem):
    return ('<annotation><filename>%s.jpg</filename><size><width>2</width><height>2</height></size>'
            '<object><name>cat</name><bndbox><xmin>0</xmin><ymin>0</ymin><xmax>1</xmax><ymax>1</ymax>'
            '</bndbox></object></annotation>' % stem)


def groups_of(stdout):
    groups = {}
    for _, group, stem in progress_lines(stdout):
        groups.setdefault(group, []).append(stem)
    return groups


def lines_of(path):
    return read(path).decode('utf-8').splitlines()


def have_torchvision():
    try:
        return run_process([PYTHON3, '-c', 'import torchvision.datasets'])[0] == 0
    except OSError:
        return False


class ListsTest(CommandTest):
    def dataset(self, masks=('SegmentationClass',)):
        place = self.place('lists')
        data = make_dataset(place, STEMS, image=lambda stem: JPEG, annotation=voc_annotation)
        for folder in masks:
            os.mkdir(os.path.join(data, folder))
            for stem in MASKED:
                write(os.path.join(data, folder, stem + '.png'), PNG)
        return place, data

    def test_each_root_gets_trainval_and_the_segmentation_lists_of_its_masks(self):
        # options, the roots (relative to the place) and the Main lists each holds
        table = [
            (['--split', 'train=0.6,val=0.2,test=0.2', '--lists-only', 'data', 'data'],
             {'data': ['test', 'train', 'trainval', 'val']}),
            # A part of that name is the user's own list.
            (['--split', 'train=0.5,val=0.3,trainval=0.2', '--lists-only', 'data', 'out'],
             {'out': ['train', 'trainval', 'val']}),
            # Each part folder is a root of its own samples alone.
            (['--split', 'train=0.5,val=0.5', '--imagesets', 'data', 'out'],
             {'out/train': ['train'], 'out/val': ['val']}),
            (['--balanced', '--lists-only', 'data', 'out', '2'], {'out': ['1', '2']}),
        ]
        for options, roots in table:
            place, data = self.dataset(masks=('SegmentationClass', 'SegmentationObject'))
            # One mask of the two: not a segmented sample.
            os.remove(os.path.join(data, 'SegmentationObject', MASKED[0] + '.png'))
            result = run([COMMAND, '--seed', '3', '--with', 'SegmentationClass', '--with', 'SegmentationObject']
                         + options, place)
            # Each folder says how many samples it serves.
            self.assertEqual((result.status, result.stderr),
                             (0, '%s: SegmentationClass: 3 of 10 samples\n%s: SegmentationObject: 2 of 10 samples\n'
                              % (COMMAND, COMMAND)), options)
            groups = groups_of(result.stdout)
            if 'train' in groups and 'val' in groups and 'trainval' not in groups:
                groups['trainval'] = groups['train'] + groups['val']
            for root, names in roots.items():
                for kind in ('Main', 'Segmentation'):
                    folder = os.path.join(place, root, 'ImageSets', kind)
                    self.assertEqual(sorted(name[:-4] for name in os.listdir(folder)), names, (options, kind))
                    for name in names:
                        stems = [stem for stem in groups[name] if kind == 'Main' or stem in MASKED[1:]]
                        self.assertEqual(lines_of(os.path.join(folder, name + '.txt')), stems, (options, name))

    def test_folds_in_lists_are_roots_linking_to_the_dataset_folders(self):
        place, data = self.dataset()
        argv = [COMMAND, '--seed', '8', '--folds', '3', '--with', 'SegmentationClass', '--lists-only', 'data', 'out']
        result = run(argv, place)
        self.assertEqual((result.status, result.stderr), (0, '%s: SegmentationClass: 3 of 10 samples\n' % COMMAND))
        vals = []
        for fold in ('fold1', 'fold2', 'fold3'):
            root = os.path.join(place, 'out', fold)
            # One link a folder, to the dataset's own.
            for folder in ('JPEGImages', 'Annotations', 'SegmentationClass'):
                self.assertEqual(os.readlink(os.path.join(root, folder)), os.path.join(data, folder))
            self.assertEqual(sorted(os.listdir(root)),
                             ['Annotations', 'ImageSets', 'JPEGImages', 'SegmentationClass'])
            main = os.path.join(root, 'ImageSets', 'Main')
            train, val = lines_of(os.path.join(main, 'train.txt')), lines_of(os.path.join(main, 'val.txt'))
            self.assertEqual(sorted(train + val), STEMS)
            self.assertEqual(lines_of(os.path.join(main, 'trainval.txt')), train + val)
            self.assertEqual(lines_of(os.path.join(root, 'ImageSets', 'Segmentation', 'val.txt')),
                             [stem for stem in val if stem in MASKED])
            vals += val
        self.assertEqual(sorted(vals), STEMS)
        # Again: the links are kept, the lists the same.
        again = run(argv, place)
        self.assertEqual((again.status, again.tree), (0, result.tree))

    def test_torchvision_opens_every_list_as_it_is(self):
        if not have_torchvision():
            if os.environ.get('CI') == 'true':
                self.fail('torchvision is not installed for %s (apt-get install python3-torchvision)' % PYTHON3)
            self.skipTest('torchvision is not installed for %s (apt-get install python3-torchvision)' % PYTHON3)
        place, _ = self.dataset()
        runs = [
            (['--split', 'train=0.6,val=0.2,test=0.2', '--lists-only', 'data', 'data'],
             [('data', ['train', 'val', 'trainval', 'test'])]),
            (['--folds', '3', '--lists-only', 'data', 'folds'],
             [('folds/fold%d' % fold, ['train', 'val', 'trainval']) for fold in (1, 2, 3)]),
            (['--split', 'train=0.5,val=0.5', '--imagesets', 'data', 'parts'],
             [('parts/train', ['train']), ('parts/val', ['val'])]),
        ]
        for options, roots in runs:
            result = run([COMMAND, '--seed', '5', '--with', 'SegmentationClass'] + options, place)
            self.assertEqual(result.status, 0, result.stderr)
            asked = [(root, loader, name) for root, names in roots for name in names
                     for loader in ('detection', 'segmentation')]
            status, stdout, stderr = run_process([PYTHON3, '-c', LOADER, json.dumps(asked)], place)
            self.assertEqual(status, 0, stderr)
            seen = json.loads(stdout)
            for root, loader, name in asked:
                listed = lines_of(os.path.join(place, root, 'ImageSets', 'Main', name + '.txt'))
                expected = listed if loader == 'detection' else [stem for stem in listed if stem in MASKED]
                self.assertEqual(seen[' '.join((root, loader, name))], expected, (root, loader, name))
                self.assertTrue(listed)


class OutputPlaceTest(CommandTest):
    def test_nothing_is_written_into_a_folder_the_run_reads_samples_from(self):
        # options, OUT_DIR, the subject of the fault, the sample folder
        table = [
            (['--split', 'a=1,b=1'], 'data/Annotations', "OUT_DIR 'data/Annotations'", 'data/Annotations'),
            (['--balanced'], 'data/JPEGImages/parts', "OUT_DIR 'data/JPEGImages/parts'", 'data/JPEGImages'),
            (['--folds', '2', '--lists-only'], 'data/masks', "OUT_DIR 'data/masks'", 'data/masks'),
            (['--split', 'a=1', '--lists-only'], 'link/inside', "OUT_DIR 'link/inside'", 'data/Annotations'),
            (['--split', 'a=1', '--export-plan', 'rclone', 'data/Annotations/plan'], 'out',
             "--export-plan folder 'data/Annotations/plan'", 'data/Annotations'),
            (['--manifest', 'data/masks/m.csv'], 'out', "--manifest 'data/masks/m.csv'", 'data/masks'),
        ]
        for options, out, subject, folder in table:
            place = self.place('place')
            data = make_dataset(place, ['a', 'b'])
            os.mkdir(os.path.join(data, 'masks'))
            os.symlink(os.path.join('data', 'Annotations'), os.path.join(place, 'link'))
            groups = [] if '--split' in options or '--folds' in options else ['2']
            result = run([COMMAND, '--with', 'masks'] + options + ['data', out] + groups, place, out='data')
            fault = '%s would be written into %r, which the run reads' % (subject, folder)
            # --split and --folds show their own usage line.
            expected = planned_usage_error(fault) if groups == [] else usage_error(fault)
            self.assertEqual((result.status, result.stdout, result.stderr), (2, '', expected), options)
            self.assertEqual(sorted(os.listdir(os.path.join(data, 'Annotations'))), ['a.xml', 'b.xml'])
            self.assertEqual(os.listdir(os.path.join(data, 'masks')), [])

    def test_the_jobs_own_run_warns_and_goes_on_and_lists_may_stand_in_the_dataset(self):
        place = self.place('place')
        make_dataset(place, ['a', 'b'])
        result = run([COMMAND, '--seed', '1', 'data', 'data/Annotations', '2'], place, out='data/Annotations')
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(result.stderr,
                         "%s: warning: OUT_DIR 'data/Annotations' would be written into 'data/Annotations', which "
                         "the run reads; the next run takes what this one makes there for samples\n" % COMMAND)
        self.assertEqual(sorted(name for name in result.tree if os.sep not in name), ['1', '2', 'a.xml', 'b.xml'])
        # The group folders the job's run made there are no sample of a split.
        in_place = run([COMMAND, '--sort', '--split', 'a=1', '--lists-only', 'data', 'data'], place, out='data')
        self.assertEqual((in_place.status, in_place.stderr),
                         (0, "%s: warning: left out 2 entries of 'data/Annotations' that are no sample: '1', '2'\n"
                          % COMMAND))


class PreviewOfWrittenFilesTest(CommandTest):
    # A setup that blocks one file the run writes after its steps, the
    # options of the run, and the fault the run reports.
    def test_a_file_the_run_cannot_write_fails_the_preview_and_the_check_makes_nothing(self):
        def linked_list(place):
            os.makedirs(os.path.join(place, 'out', 'ImageSets', 'Main'))
            os.symlink('/etc/hostname', os.path.join(place, 'out', 'ImageSets', 'Main', '2.txt'))

        def plan_script_folder(place):
            os.makedirs(os.path.join(place, 'plan', 'copy.sh'))

        def list_folder_a_file(place):
            os.makedirs(os.path.join(place, 'out', '2'))
            write(os.path.join(place, 'out', '2', 'ImageSets'), 'not a folder')

        def folder_where_a_link_goes(place):
            os.makedirs(os.path.join(place, 'out', 'fold2', 'JPEGImages'))

        def manifest_command_folder(place):
            os.makedirs(os.path.join(place, 'm.csv.command'))

        table = [
            # --clean, so that the user's list 1.txt, of other lines, may be replaced
            # by a run that succeeds.
            (linked_list, ['--clean', '--lists-only', 'data', 'out', '3'],
             "list 'out/ImageSets/Main/2.txt' exists and is not a regular file"),
            (plan_script_folder, ['--export-plan', 'rclone', 'plan', 'data', 'out', '3'],
             "plan script 'plan/copy.sh' exists and is not a regular file"),
            (list_folder_a_file, ['--imagesets', 'data', 'out', '3'],
             "cannot make the folder of list 'out/2/ImageSets/Main/2.txt': Not a directory"),
            (folder_where_a_link_goes, ['--folds', '2', '--lists-only', 'data', 'out'],
             "link 'out/fold2/JPEGImages' exists and is not a link to '%s'"),
            (manifest_command_folder, ['--manifest', 'm.csv', '--split', 'a=1', 'data', 'out'],
             "repeat command 'm.csv.command' exists and is not a regular file"),
        ]
        for blocker, options, fault in table:
            place = self.place('blocked')
            data = make_dataset(place, STEMS)
            fault = fault.replace('%s', os.path.join(data, 'JPEGImages'))
            blocker(place)
            # A list of the user's own, which no failed run may replace.
            mine = os.path.join(place, 'out', 'ImageSets', 'Main')
            if not os.path.isdir(mine):
                os.makedirs(mine)
            write(os.path.join(mine, '1.txt'), 'mine\n')
            before = tree(place)
            dry = run([COMMAND, '--seed', '2', '--dry-run'] + options, place)
            self.assertEqual((dry.status, dry.stderr.splitlines()[-1]), (1, '%s: %s' % (COMMAND, fault)), options)
            check = run([COMMAND, '--seed', '2', '--check'] + options, place)
            self.assertEqual(check.status, 1, options)
            self.assertEqual([line for line in check.stderr.splitlines() if 'check:' in line],
                             ['%s: check: %s' % (COMMAND, fault),
                              '%s: check: 1 problem found; nothing was made' % COMMAND], options)
            self.assertEqual(tree(place), before, options)
            real = run([COMMAND, '--seed', '2'] + options, place)
            self.assertEqual((real.status, real.stderr.splitlines()[-1]), (1, '%s: %s' % (COMMAND, fault)), options)
            self.assertEqual(lines_of(os.path.join(place, 'out', 'ImageSets', 'Main', '1.txt')), ['mine'], options)
            if '--imagesets' not in options:
                # Only a run that copies has made anything before the fault.
                self.assertEqual(tree(place), before, options)


if __name__ == '__main__':
    import unittest
    unittest.main()
