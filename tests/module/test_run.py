"""Complete runs: the console, the output tree and the namespace, whole."""
import os

import harness
import voc_fixtures


def numbered(count):
    return ['img_%04d' % index for index in range(count)]


class CompleteRunTest(harness.WorkspaceTest):

    def check_run(self, stems, groups, seed=7, argv_tail=(), label='', other_entries=()):
        voc_fixtures.make_dataset(self.work, stems, extra_annotations=other_entries)
        argv = ['run.py', self.in_dir, self.out_dir, str(groups)] + list(argv_tail)
        outcome = harness.run_case(argv, prelude=harness.seeded(seed))
        expected = harness.Expected(argv, harness.shuffled(self.in_dir, seed))
        record = outcome.only
        self.assertEqual(record['error'], None, '%s: %s' % (label, record))
        self.assertEqual(outcome.stdout, expected.stdout, label)
        self.assertEqual(voc_fixtures.tree(self.out_dir), expected.tree, label)
        self.assertEqual(record['namespace'], expected.namespace, label)
        self.assertTrue(record['registered'])
        return outcome

    def test_group_table(self):
        # (samples, group count): full groups of samples // count, the rest
        # spilling into one more group; a count above the samples or below
        # zero gives every sample a group of its own from group 2 on; no
        # samples leaves only group 1's empty folders and no pass variables.
        for samples, groups in [(10, 3), (29, 10), (10, 4), (3, 5), (4, -2), (0, 3), (7, 1), (5, 5)]:
            label = '%d samples, %d groups' % (samples, groups)
            self.check_run(numbered(samples), groups, label=label)
            self.tearDown()
            self.setUp()

    def test_every_entry_is_a_sample_by_its_stem(self):
        # Another extension, several dots, no extension, a space in the stem:
        # the stem picks <stem>.jpg and <stem>.xml, whatever was listed.
        # Entries notes.txt, notes.xml, a.b.xml, README, README.xml, my img.xml.
        self.check_run(['notes', 'a.b', 'README', 'my img'], 2, other_entries=['notes.txt', 'README'])

    def test_undecodable_name(self):
        # A name that is no UTF-8 goes through the listing, the paths, the
        # copies and the progress line as the interpreter holds it.
        self.check_run([harness.file_name(b'b\xff'), 'a'], 1)

    def test_arguments_beyond_the_third_only_show_in_the_echo(self):
        outcome = self.check_run(numbered(3), 1, argv_tail=['extra', '--seed'])
        self.assertTrue(outcome.stdout.startswith("['run.py', %r, %r, '1', 'extra', '--seed']\n"
                                                  % (self.in_dir, self.out_dir)))

    def test_existing_output_is_reused_and_files_replaced(self):
        # Stale files where the run's first sample of each group goes (the
        # order is the interpreter's own for the seed).
        voc_fixtures.make_dataset(self.work, numbered(4))
        order = harness.shuffled(self.in_dir, 3)
        stale = [os.path.join('1', 'JPEGImages', order[0][:-len('.xml')] + '.jpg'),
                 os.path.join('2', 'Annotations', order[2])]
        for path in stale:
            os.makedirs(os.path.join(self.out_dir, os.path.dirname(path)))
            voc_fixtures.write(os.path.join(self.out_dir, path), 'stale')
        # check_run compares the whole tree: no stale content may be left.
        self.check_run(numbered(4), 2, seed=3)

if __name__ == '__main__':
    harness.main()
