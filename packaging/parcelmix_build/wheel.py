"""A wheel (PEP 427) of one extension module: the module at the root,
name-version.dist-info with METADATA, WHEEL, LICENSE and RECORD."""
import base64
import hashlib
import os
import time
import zipfile

from . import tag

# Zip entries carry no build time, so that the same build gives the same
# wheel; SOURCE_DATE_EPOCH, when set, says which time to give instead.
_EARLIEST_ZIP_TIME = 315532800  # 1980-01-01, the first time a zip entry can hold


def _dist_info(project):
    return project.stem + '.dist-info'


def _dist_info_files(project, wheel_tag):
    with open(os.path.join(project.source, 'LICENSE'), 'rb') as stream:
        license_text = stream.read()
    wheel_text = ('Wheel-Version: 1.0\n'
                  'Generator: parcelmix_build %s\n'
                  'Root-Is-Purelib: false\n'
                  'Tag: %s\n' % (project.version, wheel_tag))
    return [('METADATA', project.metadata().encode('utf-8')),
            ('WHEEL', wheel_text.encode('utf-8')),
            ('LICENSE', license_text)]


def write_dist_info(directory, project):
    """prepare_metadata_for_build_wheel's folder; returns its name."""
    folder = os.path.join(directory, _dist_info(project))
    if not os.path.isdir(folder):
        os.makedirs(folder)
    for name, data in _dist_info_files(project, tag.wheel_tag()):
        with open(os.path.join(folder, name), 'wb') as stream:
            stream.write(data)
    return _dist_info(project)


def _record_line(path, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b'=').decode('ascii')
    return '%s,sha256=%s,%d\n' % (path, digest, len(data))


def _zip_time():
    seconds = max(int(os.environ.get('SOURCE_DATE_EPOCH', _EARLIEST_ZIP_TIME)), _EARLIEST_ZIP_TIME)
    return time.gmtime(seconds)[:6]


def write_wheel(directory, project, module):
    """The wheel of module (a built file) in directory; returns its name."""
    wheel_tag = tag.wheel_tag()
    with open(module, 'rb') as stream:
        entries = [(os.path.basename(module), stream.read())]
    dist_info = _dist_info(project)
    entries += [(dist_info + '/' + name, data) for name, data in _dist_info_files(project, wheel_tag)]
    record_path = dist_info + '/RECORD'
    record = ''.join(_record_line(path, data) for path, data in entries) + record_path + ',,\n'
    entries.append((record_path, record.encode('utf-8')))

    name = '%s-%s.whl' % (project.stem, wheel_tag)
    when = _zip_time()
    with zipfile.ZipFile(os.path.join(directory, name), 'w', zipfile.ZIP_DEFLATED) as archive:
        for path, data in entries:
            entry = zipfile.ZipInfo(path, when)
            entry.external_attr = 0o100644 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, data)
    return name
