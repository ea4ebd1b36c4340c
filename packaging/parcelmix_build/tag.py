"""The wheel tag of the running interpreter (PEP 425): the module uses the
full CPython API of its version, so the tag is as narrow as it gets, e.g.
cp312-cp312-linux_x86_64 or cp27-cp27mu-linux_x86_64."""
import platform
import sys
import sysconfig


def _abi():
    # Python 3 names its ABI ("cpython-37m-x86_64-linux-gnu" gives cp37m).
    soabi = sysconfig.get_config_var('SOABI')
    if soabi and soabi.startswith('cpython-'):
        return 'cp' + soabi.split('-')[1]
    # Python 2 has no such name: its tag is made of the build's flags.
    flags = ''
    if sysconfig.get_config_var('Py_DEBUG'):
        flags += 'd'
    if sysconfig.get_config_var('WITH_PYMALLOC'):
        flags += 'm'
    if sys.version_info[0] == 2 and sys.maxunicode == 0x10FFFF:
        flags += 'u'
    return 'cp%d%d%s' % (sys.version_info[0], sys.version_info[1], flags)


def _platform():
    name = sysconfig.get_platform().replace('-', '_').replace('.', '_')
    # A 32-bit interpreter on a 64-bit kernel still says x86_64.
    if name == 'linux_x86_64' and sys.maxsize <= 2 ** 32:
        return 'linux_i686'
    return name


def wheel_tag():
    if platform.python_implementation() != 'CPython':
        raise RuntimeError('parcelmix: the module is built for CPython, not %s'
                           % platform.python_implementation())
    return 'cp%d%d-%s-%s' % (sys.version_info[0], sys.version_info[1], _abi(), _platform())
