# The balance written as a file at the end of a planned run: JSON read back
# against counts and measures worked out by hand, CSV rows, the SVG picture
# rendered by a real browser (headless Chromium) and compared with the JSON,
# and the faults of a file that cannot be written.
import csv
import json
import os
import shutil
import struct
import subprocess
import tempfile
import zlib
import xml.etree.ElementTree as ElementTree

from test_command import COMMAND, CommandTest, run
from test_options import planned_usage_error
from test_splits import groups_of
from voc_fixtures import make_dataset, read, write

CHROMIUM = 'chromium'
SVG = '{http://www.w3.org/2000/svg}'


def objects_xml(*names):
    """A VOC annotation with one object per name given; None is an object
    without a name."""
    objects = ''.join('<object><pose>Left</pose></object>' if name is None else
                      '<object><name>%s</name></object>' % name for name in names)
    return '<annotation>%s</annotation>' % objects


# Five samples; the seed below puts b, d and a in train and c and e in val.
# Classes held: cat by a and d, dog by a, b and e, person by d and e.
SAMPLES = {
    'a': ('cat', 'cat', 'dog'),
    'b': ('dog',),
    'c': (None,),
    'd': ('cat', 'person'),
    'e': ('person', 'dog', 'dog'),
}
SPLIT = ['--seed', '5', '--split', 'train=3,val=2']
PLACED = {'train': ['b', 'd', 'a'], 'val': ['c', 'e']}


def counts(samples, objects, **classes):
    """A destination's block: each class as (images, image share, boxes,
    box share)."""
    return {'samples': samples, 'objects': objects,
            'classes': dict((name, {'images': c[0], 'image_share': c[1], 'boxes': c[2], 'box_share': c[3]})
                            for name, c in classes.items())}


# Worked out from SAMPLES and PLACED. LD: whole ratios of holders to the
# rest cat 2/3, dog 3/2, person 2/3; train 2/1, 2/1, 1/2; val 0/2, 1/1, 1/1;
# terms 1, 0.5, 0.25. LPD: the pairs (cat, dog), (cat, person), (dog,
# person), each held by one sample (whole 1/4), the first two in train
# (1/2 against 0/2: term 0.25), the third in val (term 0.5).
WHOLE = counts(5, 10, cat=(2, 0.4, 3, 0.3), dog=(3, 0.6, 4, 0.4), person=(2, 0.4, 2, 0.2))
TRAIN = counts(3, 6, cat=(2, 2 / 3.0, 3, 0.5), dog=(2, 2 / 3.0, 2, 2 / 6.0), person=(1, 1 / 3.0, 1, 1 / 6.0))
VAL = counts(2, 4, cat=(0, 0, 0, 0), dog=(1, 0.5, 2, 0.5), person=(1, 0.5, 1, 0.25))
MEASURES = {'LD': 1.75 / 3, 'ED': 0, 'FZ': 1, 'LPD': 1 / 3.0, 'label_pairs': 3}


def have_chromium():
    try:
        return subprocess.call([CHROMIUM, '--version'], stdout=open(os.devnull, 'w'), stderr=subprocess.STDOUT) == 0
    except OSError:
        return False


def png_pixels(path):
    """(width, height, rows of (r, g, b)) of an 8-bit RGB or RGBA PNG, as
    Chromium writes its screenshots."""
    data = read(path)
    assert data[:8] == b'\x89PNG\r\n\x1a\n', path
    position, chunks = 8, []
    width = height = channels = None
    while position < len(data):
        length, kind = struct.unpack('>I4s', data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour = struct.unpack('>IIBB', body[:10])
            assert depth == 8 and colour in (2, 6), (depth, colour)
            channels = 3 if colour == 2 else 4
        elif kind == b'IDAT':
            chunks.append(body)
        position += 12 + length
    raw = bytearray(zlib.decompress(b''.join(chunks)))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            up = previous[x]
            upper_left = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                estimate = left + up - upper_left
                near = min((abs(estimate - left), 0), (abs(estimate - up), 1), (abs(estimate - upper_left), 2))[1]
                line[x] = (line[x] + (left, up, upper_left)[near]) & 0xFF
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, channels)])
        previous = line
    return width, height, rows


def colour_of(fill, opacity):
    """The RGB a fill of that opacity gives over white."""
    rgb = [int(fill[i:i + 2], 16) for i in (1, 3, 5)]
    return tuple(int(round(c * opacity + 255 * (1 - opacity))) for c in rgb)


def near(one, other):
    return all(abs(a - b) <= 6 for a, b in zip(one, other))


class SummaryFileTest(CommandTest):
    def dataset(self):
        place = self.place('summary')
        make_dataset(place, sorted(SAMPLES), annotation=lambda stem: objects_xml(*SAMPLES[stem]))
        return place

    def split(self, place, options, out='out'):
        result = run([COMMAND] + SPLIT + options + ['data', out], place, out=out)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(groups_of(result.stdout), PLACED)
        return result

    def assert_counts(self, found, expected, what):
        self.assertEqual((found['samples'], found['objects']), (expected['samples'], expected['objects']), what)
        self.assertEqual(sorted(found['classes']), sorted(expected['classes']), what)
        for name, wanted in expected['classes'].items():
            got = found['classes'][name]
            for key in ('images', 'boxes'):
                self.assertEqual(got[key], wanted[key], (what, name, key))
            for key in ('image_share', 'box_share'):
                self.assertAlmostEqual(got[key], wanted[key], 12, msg=(what, name, key))

    def test_the_json_holds_each_part_the_whole_and_the_measures(self):
        place = self.dataset()
        result = self.split(place, ['--summary-file', 'balance.json'])
        self.assertNotIn('balance.json', result.stderr)
        summary = json.loads(read(os.path.join(place, 'balance.json')).decode('utf-8'))
        self.assertEqual(summary['classes'], ['cat', 'dog', 'person'])
        self.assert_counts(summary['whole'], WHOLE, 'whole')
        self.assertEqual([(p['name'], p['kind'], p['wanted_share']) for p in summary['parts']],
                         [('train', 'group', 0.6), ('val', 'group', 0.4)])
        self.assert_counts(summary['parts'][0], TRAIN, 'train')
        self.assert_counts(summary['parts'][1], VAL, 'val')
        self.assertEqual(sorted(summary['measures']), sorted(MEASURES))
        for key, value in MEASURES.items():
            self.assertAlmostEqual(summary['measures'][key], value, 12, msg=key)
        # No samples were kept together on this run: no count is made up.
        self.assertEqual(summary['kept_together'], {'keys': None, 'duplicate_clusters': None,
                                                    'size_deviation': None})

    def test_the_json_counts_what_was_kept_together_and_the_sizes_missed(self):
        # One key holds a, b, d and e: a unit of 4 against train's 3, so
        # train holds 4 (+1) and val c alone (-1). No two images are alike:
        # the finder ran and joined no cluster.
        place = self.dataset()
        write(os.path.join(place, 'keys.tsv'), 'a\tk\nb\tk\nd\tk\ne\tk\n')
        result = run([COMMAND] + SPLIT + ['--keep-together-file', 'keys.tsv', '--duplicates', 'exact', '--summary',
                                          '--summary-file', 'balance.json', 'data', 'out'], place)
        self.assertEqual(result.status, 0, result.stderr)
        self.assertEqual(groups_of(result.stdout), {'train': ['b', 'd', 'a', 'e'], 'val': ['c']})
        summary = json.loads(read(os.path.join(place, 'balance.json')).decode('utf-8'))
        self.assertEqual(summary['kept_together'], {
            'keys': 1, 'duplicate_clusters': 0,
            'size_deviation': [{'name': 'train', 'asked': 3, 'samples': 4, 'deviation': 1},
                               {'name': 'val', 'asked': 2, 'samples': 1, 'deviation': -1}]})
        self.assertTrue(result.stderr.endswith('\nsize deviation from the sizes asked: train +1, val -1\n'),
                        result.stderr)

    def test_measures_without_a_value_and_an_empty_part_are_null(self):
        # Every sample holds a dog, so no ratio of holders to the rest has a
        # value; the empty part has no shares.
        place = self.place('null')
        make_dataset(place, ['a', 'b'], annotation=lambda stem: objects_xml('dog'))
        result = run([COMMAND, '--seed', '1', '--split', 'x=1,none=0,y=1', '--summary-file', 's.json', 'data', 'out'],
                     place)
        self.assertEqual(result.status, 0, result.stderr)
        summary = json.loads(read(os.path.join(place, 's.json')).decode('utf-8'))
        self.assertEqual((summary['measures']['LD'], summary['measures']['LPD']), (None, None))
        empty = summary['parts'][1]
        self.assertEqual((empty['name'], empty['samples']), ('none', 0))
        self.assertEqual(empty['classes']['dog'], {'images': 0, 'image_share': None, 'boxes': 0, 'box_share': None})

    def test_the_csv_has_a_row_per_part_and_class(self):
        place = self.dataset()
        self.split(place, ['--summary-file', 'balance.csv'])
        with open(os.path.join(place, 'balance.csv'), 'rb') as source:
            rows = list(csv.reader(source))
        self.assertEqual(rows[0], ['part', 'kind', 'class', 'samples', 'objects', 'images', 'image_share', 'boxes',
                                   'box_share'])
        expected = []
        for part, kind, block in (('all', 'whole', WHOLE), ('train', 'group', TRAIN), ('val', 'group', VAL)):
            for name in ('cat', 'dog', 'person'):
                images, image_share, boxes, box_share = [block['classes'][name][key] for key in
                                                         ('images', 'image_share', 'boxes', 'box_share')]
                expected.append([part, kind, name, block['samples'], block['objects'], images, round(image_share, 12),
                                 boxes, round(box_share, 12)])
        found = [row[:3] + [int(row[3]), int(row[4]), int(row[5]), round(float(row[6]), 12), int(row[7]),
                            round(float(row[8]), 12)] for row in rows[1:]]
        self.assertEqual(found, expected)

    def test_folds_list_their_views_after_the_groups(self):
        place = self.dataset()
        result = run([COMMAND, '--seed', '1', '--folds', '2', '--summary-file', 'folds.csv', 'data', 'out'], place)
        self.assertEqual(result.status, 0, result.stderr)
        with open(os.path.join(place, 'folds.csv'), 'rb') as source:
            rows = list(csv.DictReader(source))
        parts = []
        for row in rows:
            if (row['part'], row['kind']) not in parts:
                parts.append((row['part'], row['kind']))
        self.assertEqual(parts, [('all', 'whole'), ('fold1/val', 'group'), ('fold2/val', 'group'),
                                 ('fold1/train', 'view'), ('fold2/train', 'view')])
        # A fold's training view holds the other fold's samples.
        by_part = dict(((row['part'], row['class']), row) for row in rows)
        for name in ('cat', 'dog', 'person'):
            for key in ('samples', 'objects', 'images', 'boxes'):
                self.assertEqual(by_part[('fold1/train', name)][key], by_part[('fold2/val', name)][key])

    def test_a_summary_file_that_cannot_be_written_fails_the_run(self):
        place = self.dataset()
        write(os.path.join(place, 'a-file'), 'x')
        os.mkdir(os.path.join(place, 'a-folder.json'))
        cases = [
            (os.path.join('a-file', 's.json'), "cannot make the folder of summary file 'a-file/s.json': "),
            ('a-folder.json', "summary file 'a-folder.json' exists and is not a regular file"),
        ]
        for path, fault in cases:
            out = 'out-' + path.replace(os.sep, '-')
            result = run([COMMAND] + SPLIT + ['--summary-file', path, 'data', out], place, out=out)
            self.assertEqual(result.status, 1, path)
            self.assertIn('%s: %s' % (COMMAND, fault), result.stderr)
            # The split itself was made; only its summary is missing.
            self.assertEqual(sorted(groups_of(result.stdout)), ['train', 'val'])
        self.assertEqual(sorted(os.listdir(place)), ['a-file', 'a-folder.json', 'data'] +
                         sorted('out-' + path.replace(os.sep, '-') for path, _ in cases))
        # A check and a preview foresee the fault and make nothing.
        path, fault = cases[0]
        for option, said in (('--check', '%s: check: %s' % (COMMAND, fault)), ('--dry-run', '%s: %s' % (COMMAND, fault))):
            result = run([COMMAND] + SPLIT + [option, '--summary-file', path, 'data', 'foreseen'], place, out='foreseen')
            self.assertEqual((result.status, result.tree), (1, {}), option)
            self.assertIn(said, result.stderr)

    def test_a_dry_run_writes_no_summary_and_a_bad_name_is_a_usage_error(self):
        place = self.dataset()
        dry = run([COMMAND] + SPLIT + ['--dry-run', '--summary-file', 's.svg', 'data', 'out'], place)
        self.assertEqual((dry.status, dry.tree), (0, {}), dry.stderr)
        self.assertFalse(os.path.exists(os.path.join(place, 's.svg')))
        wrong = run([COMMAND] + SPLIT + ['--summary-file', 's.txt', 'data', 'out'], place)
        self.assertEqual((wrong.status, wrong.stdout, wrong.tree), (2, '', {}))
        self.assertEqual(wrong.stderr,
                         planned_usage_error("invalid --summary-file 's.txt': the name ends in .json, .csv or .svg"))
        # Where the next run would take it for a sample.
        inside = run([COMMAND] + SPLIT + ['--summary-file', 'data/Annotations/s.json', 'data', 'out'], place)
        self.assertEqual((inside.status, inside.tree), (2, {}))
        self.assertEqual(inside.stderr, planned_usage_error("--summary-file 'data/Annotations/s.json' would be "
                                                            "written into 'data/Annotations', which the run reads"))


class SummaryPictureTest(CommandTest):
    """The SVG as a browser draws it: Chromium's screenshot of the file, at
    the picture's own size, one pixel to a unit."""

    def setUp(self):
        super(SummaryPictureTest, self).setUp()
        if not have_chromium():
            if os.environ.get('CI') == 'true':
                self.fail('chromium is not installed (apt-get install chromium)')
            self.skipTest('chromium is not installed (apt-get install chromium)')

    def screenshot(self, svg, width, height):
        png = os.path.join(self.root, 'shot.png')
        profile = tempfile.mkdtemp(prefix='chromium-profile-', dir=self.root)
        argv = [CHROMIUM, '--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile, '--hide-scrollbars',
                '--force-device-scale-factor=1', '--window-size=%d,%d' % (width, height), '--screenshot=' + png,
                'file://' + os.path.abspath(svg)]
        # Chromium's sandbox refuses to start as root.
        if os.geteuid() == 0:
            argv.insert(1, '--no-sandbox')
        process = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        output = process.communicate()[0]
        self.assertEqual(process.returncode, 0, output)
        self.assertTrue(os.path.exists(png), output)
        shutil.rmtree(profile)
        return png_pixels(png)

    def test_the_bars_show_the_shares_of_the_json(self):
        place = self.place('picture')
        make_dataset(place, sorted(SAMPLES), annotation=lambda stem: objects_xml(*SAMPLES[stem]))
        for target in ('s.json', 's.svg'):
            result = run([COMMAND] + SPLIT + ['--summary-file', target, 'data', 'out-' + target], place,
                         out='out-' + target)
            self.assertEqual(result.status, 0, result.stderr)
        summary = json.loads(read(os.path.join(place, 's.json')).decode('utf-8'))
        blocks = dict([('all', summary['whole'])] + [(part['name'], part) for part in summary['parts']])
        picture = ElementTree.parse(os.path.join(place, 's.svg')).getroot()
        width, height = int(float(picture.get('width'))), int(float(picture.get('height')))

        # Every share of the JSON is one bar, as long on its class's axis as
        # the share says.
        drawn = {}
        for panel in picture.iter(SVG + 'g'):
            end, span = float(panel.get('data-axis-end')), float(panel.get('data-span'))
            for bar in panel.iter(SVG + 'rect'):
                if bar.get('class') != 'bar':
                    continue
                key = (bar.get('data-part'), bar.get('data-class'), bar.get('data-measure'))
                share = float(bar.get('data-share'))
                self.assertAlmostEqual(float(bar.get('width')), share / end * span, delta=0.01, msg=key)
                drawn[key] = (share, bar)
        wanted = {}
        for part, block in blocks.items():
            for name, cell in block['classes'].items():
                for measure, key in (('images', 'image_share'), ('boxes', 'box_share')):
                    if cell[key] is not None:
                        wanted[(part, name, measure)] = cell[key]
        self.assertEqual(sorted(drawn), sorted(wanted))
        for key, share in wanted.items():
            self.assertAlmostEqual(drawn[key][0], share, 12, msg=key)

        shot_width, shot_height, rows = self.screenshot(os.path.join(place, 's.svg'), width, height)
        self.assertEqual((shot_width, shot_height), (width, height))
        colours = set()
        for row in rows[::4]:
            colours.update(row[::4])
        self.assertGreater(len(colours), 20, 'the screenshot is nearly blank')
        # The browser drew each bar at its length: along the bar's middle,
        # the pixels of its colour span its width (the dashed line of the
        # whole's share may cross it, and edges are smoothed).
        for key, (share, bar) in sorted(drawn.items()):
            x, y = float(bar.get('x')), float(bar.get('y'))
            length = float(bar.get('width'))
            colour = colour_of(bar.get('fill'), float(bar.get('fill-opacity', '1')))
            middle = rows[int(y + float(bar.get('height')) / 2)]
            span = int(x) + int(float(picture.find('.//%sg' % SVG).get('data-span'))) + 1
            painted = sum(1 for pixel in middle[int(x):span] if near(pixel, colour))
            self.assertLessEqual(abs(painted - length), 4, (key, painted, length))
