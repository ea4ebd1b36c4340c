# The split job as a user would write it in plain Python 2.7 with the
# standard library: the reference the behaviour tests compare the command
# with, and the alternative the benchmark measures the command against.
#
#     python2.7 plain_split.py IN_DIR OUT_DIR GROUPS
import sys
import os
import shutil
import random

print sys.argv

in_dir = sys.argv[1]
out_dir = sys.argv[2]
groups = int(sys.argv[3])

jpg_in_dir = os.path.join(in_dir, 'JPEGImages')
xml_in_dir = os.path.join(in_dir, 'Annotations')

names = os.listdir(xml_in_dir)
total_num = len(names)
group_num = total_num / groups
random.shuffle(names)

group_idx = 1
group_name = str(group_idx)
jpg_out_dir = os.path.join(out_dir, group_name, 'JPEGImages')
xml_out_dir = os.path.join(out_dir, group_name, 'Annotations')
if not os.path.exists(jpg_out_dir):
    os.makedirs(jpg_out_dir)
if not os.path.exists(xml_out_dir):
    os.makedirs(xml_out_dir)

for i in range(total_num):
    name = names[i]
    basename, ext = os.path.splitext(name)

    if i + 1 > group_idx * group_num:
        group_idx += 1
        group_name = str(group_idx)
        jpg_out_dir = os.path.join(out_dir, group_name, 'JPEGImages')
        xml_out_dir = os.path.join(out_dir, group_name, 'Annotations')
        if not os.path.exists(jpg_out_dir):
            os.makedirs(jpg_out_dir)
        if not os.path.exists(xml_out_dir):
            os.makedirs(xml_out_dir)

    from_file = os.path.join(jpg_in_dir, basename + '.jpg')
    to_file = os.path.join(jpg_out_dir, basename + '.jpg')
    shutil.copy(from_file, to_file)

    from_file = os.path.join(xml_in_dir, basename + '.xml')
    to_file = os.path.join(xml_out_dir, basename + '.xml')
    shutil.copy(from_file, to_file)

    print '{}/{} {} {}'.format(i + 1, total_num, group_name, basename)
