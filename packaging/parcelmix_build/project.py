"""What the wheel and the sdist say of the project, read from the files
that already say it: the version from CMakeLists.txt's project(), the
summary and home page from the Debian package's settings."""
import io
import os
import re


class Project(object):
    def __init__(self, source, version, summary, home_page):
        self.source = source
        self.name = 'parcelmix'
        self.version = version
        self.summary = summary
        self.home_page = home_page

    @property
    def stem(self):
        """name-version, as wheel and sdist names and their folders begin."""
        return '%s-%s' % (self.name, self.version)

    def metadata(self):
        """The core metadata (METADATA of a wheel, PKG-INFO of an sdist)."""
        return ('Metadata-Version: 2.1\n'
                'Name: %s\n'
                'Version: %s\n'
                'Summary: %s\n'
                'Home-page: %s\n'
                'License: MIT\n'
                # the interpreters cmake/python_interpreters.cmake builds for
                'Requires-Python: >=2.7, !=3.0.*, !=3.1.*, !=3.2.*, !=3.3.*, !=3.4.*, !=3.5.*, <3.14\n'
                % (self.name, self.version, self.summary, self.home_page))


def _text(path):
    with io.open(path, encoding='utf-8') as stream:
        return stream.read()


def _match(pattern, text, where):
    found = re.search(pattern, text)
    if not found:
        raise RuntimeError('parcelmix: %s no longer matches %r' % (where, pattern))
    return found.group(1)


def read(source):
    cmake_lists = _text(os.path.join(source, 'CMakeLists.txt'))
    packaging = _text(os.path.join(source, 'cmake', 'packaging.cmake'))
    return Project(
        source,
        _match(r'project\(parcelmix\s+VERSION\s+([0-9.]+)', cmake_lists, 'CMakeLists.txt'),
        _match(r'PARCELMIX_SUMMARY\s+"([^"]+)"', packaging, 'cmake/packaging.cmake'),
        _match(r'CPACK_DEBIAN_PACKAGE_HOMEPAGE\s+"([^"]+)"', packaging, 'cmake/packaging.cmake'))
