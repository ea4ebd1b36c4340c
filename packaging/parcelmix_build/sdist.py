"""The sdist: the checkout's files (as git lists them, tracked or new but
not ignored; outside git, every file but build folders and bytecode) under
name-version/, with PKG-INFO beside them."""
import io
import os
import subprocess
import tarfile
import time


def _git_files(source):
    try:
        listing = subprocess.check_output(
            ['git', '-C', source, 'ls-files', '-z', '--cached', '--others', '--exclude-standard'])
    except (OSError, subprocess.CalledProcessError):
        return None
    names = [name.decode('utf-8') for name in listing.split(b'\0') if name]
    # (a tracked file deleted in the work tree is not there to pack)
    return [name for name in names if os.path.isfile(os.path.join(source, name))]


def _walked_files(source):
    files = []
    for root, folders, names in os.walk(source):
        if root == source:
            folders[:] = [folder for folder in folders if not folder.startswith('build') and folder != '.git']
        folders[:] = [folder for folder in folders if folder != '__pycache__']
        relative = os.path.relpath(root, source)
        files += [os.path.normpath(os.path.join(relative, name)) for name in names if not name.endswith('.pyc')]
    return files


def _normalized(entry):
    entry.uid = entry.gid = 0
    entry.uname = entry.gname = ''
    entry.mode = 0o755 if entry.mode & 0o100 else 0o644
    return entry


def write_sdist(directory, project):
    """The sdist of project in directory; returns its name."""
    source = project.source
    files = _git_files(source) if os.path.isdir(os.path.join(source, '.git')) else None
    if files is None:
        files = [name for name in _walked_files(source) if name != 'PKG-INFO']
    name = project.stem + '.tar.gz'
    with tarfile.open(os.path.join(directory, name), 'w:gz', format=tarfile.PAX_FORMAT) as archive:
        for path in sorted(files):
            archive.add(os.path.join(source, path), arcname=project.stem + '/' + path, recursive=False,
                        filter=_normalized)
        metadata = project.metadata().encode('utf-8')
        entry = tarfile.TarInfo(project.stem + '/PKG-INFO')
        entry.size = len(metadata)
        entry.mode = 0o644
        entry.mtime = int(time.time())
        archive.addfile(entry, io.BytesIO(metadata))
    return name
