"""What the test suites of parcelmix share, under Python 2.7 and 3: files
and VOC datasets written to disk, a tree read back as a comparable dict, a
process run to its end, and the report of a failed run.

The suites find this folder through PYTHONPATH, set by their CMakeLists.
"""
import os
import stat
import subprocess
import sys

PY2 = sys.version_info[0] == 2

# The folder make_dataset writes below its root, the IN_DIR of the runs.
DATASET = 'data'


def as_bytes(data):
    """data as the bytes to write: bytes as they are, text as UTF-8 with
    the undecodable bytes of a file name (surrogates on Python 3) as those
    bytes."""
    if isinstance(data, bytes):
        return data
    return data.encode('utf-8') if PY2 else data.encode('utf-8', 'surrogateescape')


def write(path, data=b''):
    """Writes data (bytes or text, see as_bytes) to the file at path."""
    with open(path, 'wb') as output:
        output.write(as_bytes(data))


def read(path):
    with open(path, 'rb') as source:
        return source.read()


def image_data(stem):
    """What make_dataset's image of stem holds, so that a copy shows where
    it came from."""
    return b'jpg:' + as_bytes(stem)


def annotation_data(stem):
    """What make_dataset's annotation of stem holds."""
    return b'<xml>' + as_bytes(stem)


def entry_data(entry):
    """What an extra entry of make_dataset's annotation folder holds."""
    return b'entry:' + as_bytes(entry)


def make_dataset(root, stems, extra_annotations=(), without_image=(), without_annotation=(),
                 image=image_data, annotation=annotation_data):
    """The VOC dataset root/data (made where missing): for each stem the
    image <stem>.jpg and the annotation <stem>.xml, holding image(stem) and
    annotation(stem), but for the stems left out by without_image and
    without_annotation; extra_annotations are more entries of the
    annotation folder, each holding entry_data(entry). Returns the
    dataset's folder."""
    data = os.path.join(root, DATASET)
    images = os.path.join(data, 'JPEGImages')
    annotations = os.path.join(data, 'Annotations')
    for folder in (images, annotations):
        if not os.path.isdir(folder):
            os.makedirs(folder)
    for stem in stems:
        if stem not in without_image:
            write(os.path.join(images, stem + '.jpg'), image(stem))
        if stem not in without_annotation:
            write(os.path.join(annotations, stem + '.xml'), annotation(stem))
    for entry in extra_annotations:
        write(os.path.join(annotations, entry), entry_data(entry))
    return data


def tree(root, modes=False):
    """Every path below root, relative to it: a folder as None, a file as its
    bytes, or with modes as (bytes, permission bits). Nothing at root is an
    empty tree."""
    found = {}
    for folder, subfolders, files in os.walk(root):
        for name in subfolders:
            found[os.path.relpath(os.path.join(folder, name), root)] = None
        for name in files:
            path = os.path.join(folder, name)
            contents = read(path)
            found[os.path.relpath(path, root)] = (
                (contents, stat.S_IMODE(os.stat(path).st_mode)) if modes else contents)
    return found


def report(line, error, newline='\n'):
    """The report of a run that failed at the job's step line with error
    (type and message), as the interpreter prints a failed import of the
    module; newline is the console's line end."""
    return newline.join(['Traceback (most recent call last):',
                         '  File "parcelmix.py", line %d, in init parcelmix' % line,
                         error, ''])


def run_process(argv, cwd=None, env=None, timeout=None):
    """Runs argv to its end: (exit status, stdout bytes, stderr bytes). With
    a timeout (Python 3), a process still running then is killed and
    subprocess.TimeoutExpired raised."""
    process = subprocess.Popen(argv, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if timeout is None:
        stdout, stderr = process.communicate()
    else:
        try:
            stdout, stderr = process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
            raise
    return process.returncode, stdout, stderr
