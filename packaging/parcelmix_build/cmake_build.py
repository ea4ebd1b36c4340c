"""The module built by the project's CMake for the running interpreter
alone: neither the command nor the tests, no other interpreter looked for."""
import os
import subprocess
import sys

CMAKE = os.environ.get('CMAKE', 'cmake')


def _run(arguments, environment):
    try:
        subprocess.check_call([CMAKE] + arguments, env=environment)
    except OSError as error:
        raise RuntimeError('parcelmix: cannot run %s (%s); building the module needs CMake 3.16 or '
                           'later and a C++17 compiler' % (CMAKE, error))
    except subprocess.CalledProcessError as error:
        raise RuntimeError('parcelmix: %s failed (exit status %d); its output is above'
                           % (' '.join(error.cmd), error.returncode))


def build_module(source, scratch):
    """Builds into scratch and returns the path of the module file."""
    version = '%d.%d' % sys.version_info[:2]
    build = os.path.join(scratch, 'build')
    stage = os.path.join(scratch, 'stage')
    environment = dict(os.environ)
    # CI names every version it wants in the environment; this build wants
    # the running one, and says so below.
    environment.pop('PARCELMIX_REQUIRED_PYTHONS', None)
    _run(['-S', source, '-B', build,
          '-DCMAKE_BUILD_TYPE=Release',
          '-DPARCELMIX_BUILD_COMMAND=OFF',
          '-DPARCELMIX_BUILD_TESTS=OFF',
          '-DPARCELMIX_FIND_PYTHONS=OFF',
          '-DPARCELMIX_DEBIAN_PYTHON=',  # (no Debian package made here)
          '-DPARCELMIX_PYTHONS=' + sys.executable,
          # an interpreter without headers, or of a version the sources do
          # not support, fails here, saying so
          '-DPARCELMIX_REQUIRED_PYTHONS=' + version], environment)
    # (CMAKE_BUILD_PARALLEL_LEVEL in the environment sets the jobs)
    _run(['--build', build], environment)
    _run(['--install', build, '--prefix', stage, '--component', 'python_module_' + version, '--strip'],
         environment)
    installed = [os.path.join(root, name) for root, _, names in os.walk(stage) for name in names]
    if len(installed) != 1:
        raise RuntimeError('parcelmix: expected one module installed in %s, found %r' % (stage, installed))
    return installed[0]
