"""pip and the running interpreter: the wheel built from the checkout with no
index to reach, checked entry by entry; the checkout installed by pip into
a fresh virtual environment, where the module runs a split, pip shows it and
uninstalls it, leaving the environment's files as they were.

A pip before 20 (pyenv's 2.7.18 and 3.6.15 come with 19.2.3 and 18.1) knows
no in-tree build backend (pyproject.toml's backend-path) and cannot build
the checkout: there the wheel is built through the backend's hooks, as pip
would call them, and that pip installs the wheel into a fresh prefix (2.7
has no venv) instead.

    pip_install.py SOURCE_DIR [--sdist]

--sdist also builds the sdist and the wheel pip builds from it.
"""
import base64
import hashlib
import io
import os
import re
import shutil
import sys
import sysconfig
import tarfile
import tempfile
import zipfile

import voc_fixtures

SKIPPED = 77
IN_TREE_BACKENDS = (20, 0)   # the pip that builds this checkout, and later ones
GROUPS = 2
STEMS = ['a1', 'b2', 'c3', 'd4', 'e5', 'f6']  # as many in each group

# A build hook (build_wheel, build_sdist) as a frontend calls it, in the
# checkout: its requirements first, which must be none, as pyproject.toml
# promises.
HOOK = '''
import sys
sys.path.insert(0, "packaging")
import parcelmix_build
assert parcelmix_build.get_requires_for_build_%(kind)s() == [], "requirements of build_%(kind)s"
print(parcelmix_build.build_%(kind)s(sys.argv[1]))
'''
RUN_SPLIT = '''
import sys
sys.argv = ["parcelmix", sys.argv[1], sys.argv[2], "%d"]
import parcelmix
sys.stdout.write("module file: %%s\\n" %% parcelmix.__file__)
''' % GROUPS


class Failure(Exception):
    pass


def text(data):
    return data.decode('utf-8', 'replace')


def environment(extra=None):
    """This process's environment without pip's settings and Python's
    search paths, so that only what the step names is used."""
    cleaned = dict((name, value) for name, value in os.environ.items()
                   if not name.startswith('PIP_') and name not in ('PYTHONPATH', 'PYTHONHOME'))
    cleaned.update({'PIP_CONFIG_FILE': os.devnull, 'PIP_DISABLE_PIP_VERSION_CHECK': '1',
                    'PYTHONNOUSERSITE': '1', 'PYTHONDONTWRITEBYTECODE': '1'})
    cleaned.setdefault('CMAKE_BUILD_PARALLEL_LEVEL', '2')
    cleaned.update(extra or {})
    return cleaned


def run(argv, what, cwd=None, env=None):
    status, stdout, stderr = voc_fixtures.run_process(argv, cwd=cwd, env=env or environment())
    if status != 0:
        raise Failure('%s failed (exit status %d): %s\n%s\n%s'
                      % (what, status, ' '.join(argv), text(stdout), text(stderr)))
    return text(stdout)


def pip(arguments, what, python=sys.executable, **options):
    return run([python, '-m', 'pip'] + arguments, what, **options)


def pip_version():
    try:
        said = pip(['--version'], 'pip --version')
    except Failure as failure:
        skip('%s has no working pip: %s' % (sys.executable, failure))
    return tuple(int(part) for part in re.match(r'pip (\d+)\.(\d+)', said).groups())


def skip(reason):
    # Under CI every interpreter the module is built for comes with its pip.
    if os.environ.get('CI') == 'true':
        raise Failure(reason)
    print('SKIP: ' + reason)
    sys.exit(SKIPPED)


def project_version(source):
    with io.open(os.path.join(source, 'CMakeLists.txt'), encoding='utf-8') as stream:
        return re.search(r'project\(parcelmix\s+VERSION\s+([0-9.]+)', stream.read()).group(1)


def only_file(folder, suffix):
    found = [name for name in os.listdir(folder) if name.endswith(suffix)]
    if len(found) != 1:
        raise Failure('expected one *%s in %s, found %r' % (suffix, folder, found))
    return os.path.join(folder, found[0])


def record_hash(data):
    return 'sha256=' + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b'=').decode('ascii')


def check_wheel(path, version):
    """The wheel's name, its module and its dist-info against each other and
    against this interpreter; every entry's hash and size as RECORD says."""
    name = os.path.basename(path)
    match = re.match(r'parcelmix-(?P<version>[^-]+)-(?P<tag>cp\d+-[^-]+-[^-]+)\.whl$', name)
    if not match or match.group('version') != version:
        raise Failure('wheel name %s is not parcelmix-%s-<tag>.whl' % (name, version))
    python_tag = 'cp%d%d' % sys.version_info[:2]
    if not match.group('tag').startswith(python_tag + '-' + python_tag):
        raise Failure('wheel %s is not tagged for %s' % (name, python_tag))
    suffix = sysconfig.get_config_var('EXT_SUFFIX') or sysconfig.get_config_var('SO')
    dist_info = 'parcelmix-%s.dist-info/' % version
    with zipfile.ZipFile(path) as archive:
        entries = dict((entry, archive.read(entry)) for entry in archive.namelist())
    expected = set(['parcelmix' + suffix] + [dist_info + part for part in ('METADATA', 'WHEEL', 'LICENSE', 'RECORD')])
    if set(entries) != expected:
        raise Failure('wheel entries %r, expected %r' % (sorted(entries), sorted(expected)))

    wheel = entries[dist_info + 'WHEEL'].decode('utf-8').splitlines()
    for line in ('Wheel-Version: 1.0', 'Root-Is-Purelib: false', 'Tag: ' + match.group('tag')):
        if line not in wheel:
            raise Failure('WHEEL lacks %r: %r' % (line, wheel))
    metadata = entries[dist_info + 'METADATA'].decode('utf-8').splitlines()
    for line in ('Name: parcelmix', 'Version: ' + version):
        if line not in metadata:
            raise Failure('METADATA lacks %r: %r' % (line, metadata))

    record = {}
    for line in entries[dist_info + 'RECORD'].decode('utf-8').splitlines():
        entry, digest, size = line.rsplit(',', 2)
        record[entry] = (digest, size)
    if set(record) != expected:
        raise Failure('RECORD lists %r, the wheel holds %r' % (sorted(record), sorted(expected)))
    for entry, data in entries.items():
        wanted = ('', '') if entry == dist_info + 'RECORD' else (record_hash(data), str(len(data)))
        if record[entry] != wanted:
            raise Failure('RECORD says %r of %s, which is %r' % (record[entry], entry, wanted))
    print('wheel %s: entries, tags, metadata and RECORD hashes check' % name)


class Target(object):
    """Where pip installs: an interpreter, its environment, the folder the
    module lands in, and the tree that must be as it was once pip has
    uninstalled it."""

    def __init__(self, python, env, site, root):
        self.python, self.env, self.site, self.root = python, env, site, root


def fresh_venv(scratch):
    """A virtual environment that runs this interpreter's own pip (seen
    through the system site-packages; a pip of its own would take ensurepip
    seconds to lay out) and installs into its own site-packages."""
    root = os.path.join(scratch, 'venv')
    run([sys.executable, '-m', 'venv', '--without-pip', '--system-site-packages', root], 'python -m venv')
    python = os.path.join(root, 'bin', 'python')
    site = run([python, '-c', 'import sysconfig; print(sysconfig.get_paths()["platlib"])'], 'the venv\'s site')
    return Target(python, environment(), site.strip(), root)


def fresh_prefix(scratch):
    """A prefix pip install --prefix makes, on this interpreter's path."""
    root = os.path.join(scratch, 'prefix')
    site = sysconfig.get_paths(vars={'base': root, 'platbase': root})['platlib']
    return Target(sys.executable, environment({'PYTHONPATH': site}), site, root)


def files_below(folder):
    return sorted(os.path.join(root, name) for root, _, names in os.walk(folder) for name in names)


def check_installed(target, before, version, scratch):
    """The module pip installed for target runs a split, pip shows it there,
    and pip uninstall leaves the files that were there before."""
    site, env = target.site, target.env
    dataset = voc_fixtures.make_dataset(os.path.join(scratch, 'dataset'), STEMS)
    output = os.path.join(scratch, 'groups')
    said = run([target.python, '-c', RUN_SPLIT, dataset, output], 'the split by the installed module',
               cwd=scratch, env=env)
    module_file = said.splitlines()[-1].split(': ', 1)[1]
    if os.path.dirname(module_file) != site:
        raise Failure('the module imported is %s, not the one installed in %s' % (module_file, site))
    check_groups(voc_fixtures.tree(dataset), voc_fixtures.tree(output))

    shown = pip(['show', 'parcelmix'], 'pip show', python=target.python, env=env).splitlines()
    for line in ('Name: parcelmix', 'Version: ' + version, 'Location: ' + site):
        if line not in shown:
            raise Failure('pip show lacks %r: %r' % (line, shown))

    pip(['uninstall', '-y', 'parcelmix'], 'pip uninstall', python=target.python, env=env)
    after = files_below(target.root)
    if after != before:
        raise Failure('pip uninstall left %r and took %r'
                      % (sorted(set(after) - set(before)), sorted(set(before) - set(after))))
    print('installed in %s: ran a split, shown, uninstalled without a trace' % site)


def check_groups(dataset, groups):
    """Each sample's two files in exactly one of the numbered groups, as
    they were."""
    placed = {}
    for path, contents in groups.items():
        parts = path.split(os.sep)
        if contents is None:
            continue
        if len(parts) != 3 or parts[0] not in [str(group) for group in range(1, GROUPS + 1)]:
            raise Failure('unexpected file %s among the groups' % path)
        inner = os.path.join(parts[1], parts[2])
        if inner in placed:
            raise Failure('%s is in two groups' % inner)
        placed[inner] = contents
    files = dict((path, contents) for path, contents in dataset.items() if contents is not None)
    if placed != files:
        raise Failure('the groups hold %r, the dataset %r' % (sorted(placed), sorted(files)))


def run_hook(kind, source, folder):
    run([sys.executable, '-c', HOOK % {'kind': kind}, folder], "the backend's build_" + kind, cwd=source)


def build_wheel(source, wheels, pip_supports_checkout):
    if pip_supports_checkout:
        pip(['wheel', '--no-index', '--no-deps', '--no-cache-dir', '-w', wheels, source], 'pip wheel')
    else:
        run_hook('wheel', source, wheels)
    return only_file(wheels, '.whl')


def check_sdist(source, scratch, version):
    """The sdist holds the checkout's build files and PKG-INFO but no build
    folder, and pip builds the wheel from it."""
    sdists = os.path.join(scratch, 'sdist')
    os.mkdir(sdists)
    run_hook('sdist', source, sdists)
    sdist = only_file(sdists, '.tar.gz')
    with tarfile.open(sdist) as archive:
        names = set(archive.getnames())
    stem = 'parcelmix-%s/' % version
    for needed in ('PKG-INFO', 'pyproject.toml', 'CMakeLists.txt', 'packaging/parcelmix_build/__init__.py'):
        if stem + needed not in names:
            raise Failure('sdist %s lacks %s' % (sdist, needed))
    built = sorted(name for name in names if name[len(stem):].startswith('build'))
    if built:
        raise Failure('sdist %s holds build output: %r' % (sdist, built[:5]))
    wheels = os.path.join(scratch, 'sdist-wheel')
    pip(['wheel', '--no-index', '--no-deps', '--no-cache-dir', '-w', wheels, sdist], 'pip wheel of the sdist')
    check_wheel(only_file(wheels, '.whl'), version)
    print('sdist %s: complete, and pip builds the wheel from it' % os.path.basename(sdist))


def main():
    source = os.path.abspath(sys.argv[1])
    version = project_version(source)
    scratch = tempfile.mkdtemp(prefix='parcelmix-pip-')
    try:
        pip_at = pip_version()
        pip_supports_checkout = pip_at >= IN_TREE_BACKENDS
        wheels = os.path.join(scratch, 'wheels')
        os.mkdir(wheels)
        wheel = build_wheel(source, wheels, pip_supports_checkout)
        check_wheel(wheel, version)
        if pip_supports_checkout:
            target = fresh_venv(scratch)
            before = files_below(target.root)
            # what the README says to type
            pip(['install', '--no-index', '--no-cache-dir', source], 'pip install .', python=target.python,
                env=target.env)
        else:
            print('pip %d.%d predates in-tree build backends: installing the wheel the hooks built'
                  % pip_at)
            target = fresh_prefix(scratch)
            before = []
            pip(['install', '--no-index', '--no-cache-dir', '--prefix', target.root, wheel],
                'pip install of the wheel', env=target.env)
        check_installed(target, before, version, scratch)
        if '--sdist' in sys.argv[2:]:
            if not pip_supports_checkout:
                raise Failure('--sdist needs a pip that builds from source trees like the checkout')
            check_sdist(source, scratch, version)
    except Failure as failure:
        print('FAIL: %s' % failure)
        return 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print('pip and Python %d.%d: passed' % sys.version_info[:2])
    return 0


if __name__ == '__main__':
    sys.exit(main())
