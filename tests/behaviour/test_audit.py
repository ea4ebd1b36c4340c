# --audit DIR: a split that exists already, read back and checked for
# samples in more than one part, from VOC lists or from an earlier run's
# part folders. Nothing is made, and the status tells a leaking split (1)
# from a clean one (0).
import os

from test_command import COMMAND, CommandTest, run
from test_options import planned_usage_error, usage_error
from voc_fixtures import make_dataset, write

LEFT_OUT = COMMAND + ': audit: left out '


def without_unions(stderr):
    """stderr less the notes of lists left out as the union of two others
    (the trainval lists that --lists-only writes beside train and val)."""
    return ''.join(line for line in stderr.splitlines(True) if not (line.startswith(LEFT_OUT) and 'union' in line))


def write_lists(place, lists):
    folder = os.path.join(place, 'data', 'ImageSets', 'Main')
    os.makedirs(folder)
    for name, lines in lists.items():
        write(os.path.join(folder, name + '.txt'), ''.join(line + '\n' for line in lines))


class AuditTest(CommandTest):
    def audit(self, place, folder='data'):
        before = sorted(os.listdir(place))
        result = run([COMMAND, '--audit', folder], place)
        self.assertEqual(sorted(os.listdir(place)), before)
        return result

    def test_lists_that_share_samples_are_named_with_their_parts(self):
        # lists, stdout, stderr, status
        table = [
            # An official-style trainval/test split where two photos went to
            # both; in the order the parts (sorted) first list them.
            ({'trainval': ['a', 'b', 'c', 'd'], 'test': ['e', 'c', 'a']},
             'c: test, trainval\na: test, trainval\n'
             "2 in more than one part, of the lists in 'data/ImageSets/Main' (test 3, trainval 4)\n", '', 1),
            # VOC's per-class lists and trainval (train and val again) are no
            # parts; fold lists are checked within their fold only.
            ({'train': ['a', 'b'], 'val': ['c'], 'trainval': ['a', 'b', 'c'], 'test': ['d'],
              'dog_train': ['a 1', 'b -1'], 'fold1_train': ['a', 'b'], 'fold1_val': ['c', 'd'],
              'fold2_train': ['c', 'd'], 'fold2_val': ['a', 'b']},
             "0 in more than one part, of the lists in 'data/ImageSets/Main' (fold1_train 2, fold1_val 2, "
             "fold2_train 2, fold2_val 2, test 1, train 2, val 1)\n",
             LEFT_OUT + "list 'dog_train': a list of one class\n" +
             LEFT_OUT + "list 'trainval': the union of 'train' and 'val'\n", 0),
            ({'fold1_train': ['a', 'b', 'c'], 'fold1_val': ['c', 'd']},
             'c: fold1_train, fold1_val\n'
             "1 in more than one part, of the lists in 'data/ImageSets/Main' (fold1_train 3, fold1_val 2)\n", '', 1),
        ]
        for lists, stdout, stderr, status in table:
            place = self.place('lists')
            write_lists(place, lists)
            result = self.audit(place)
            self.assertEqual((result.stdout, result.stderr, result.status), (stdout, stderr, status), lists)

    def test_the_part_folders_of_an_earlier_run(self):
        place = self.place('folders')
        make_dataset(place, ['a', 'b', 'c', 'd'])
        # Part folders, folds' part folders, and folds' roots of lists.
        for options, out in ((['--split', 'train=1,val=1'], 'parts'), (['--folds', '2'], 'folds'),
                             (['--folds', '2', '--lists-only'], 'fold-lists')):
            made = run([COMMAND, '--seed', '3'] + options + ['data', out], place, out=out)
            self.assertEqual(made.status, 0, made.stderr)
            clean = self.audit(place, out)
            self.assertEqual(clean.status, 0, out)
            self.assertEqual(without_unions(clean.stderr), '', out)
            self.assertTrue(clean.stdout.startswith("0 in more than one part, of the parts in '%s'" % out))
        # The same image saved into both parts of the split.
        train = os.listdir(os.path.join(place, 'parts', 'train', 'Annotations'))
        write(os.path.join(place, 'parts', 'val', 'Annotations', train[0]), 'again')
        leaking = self.audit(place, 'parts')
        self.assertEqual(leaking.status, 1)
        self.assertEqual(leaking.stdout, '%s: train, val\n'
                         "1 in more than one part, of the parts in 'parts' (train 2, val 3)\n"
                         % train[0][:-len('.xml')])

    def test_no_split_to_read_and_options_that_would_make_one(self):
        place = self.place('faults')
        make_dataset(place, ['a'])
        for folder, fault in [('data', "no split found in 'data': no list in 'data/ImageSets/Main' and no "
                                       "folder holding 'Annotations'"),
                              ('missing', "cannot read the split in 'missing': [Errno 2] No such file or "
                                          "directory: 'missing'")]:
            result = self.audit(place, folder)
            self.assertEqual((result.status, result.stdout, result.stderr), (1, '', '%s: %s\n' % (COMMAND, fault)))
        # A command line naming --split shows that form's synopsis.
        faults = [(['--split', 'a=1', 'data'], planned_usage_error('--audit makes nothing: it takes no option that '
                                                                  'plans, places or previews a split')),
                  (['data', 'out'], usage_error("--audit takes DIR alone: extra operand 'out'")),
                  ([], usage_error('--audit needs DIR'))]
        for args, stderr in faults:
            result = run([COMMAND, '--audit'] + args, place)
            self.assertEqual((result.status, result.stdout, result.stderr), (2, '', stderr), args)
