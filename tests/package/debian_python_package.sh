#!/usr/bin/env bash
# `cpack -G DEB` makes python3-parcelmix, the module of Debian's own python3
# in /usr/lib/python3/dist-packages and the documents, that lintian finds
# nothing in that tests/package/lintian_allowed_tags does not allow; as root,
# apt-get installs it, that python3 imports it and runs a split, and the
# package is purged again, leaving the machine as it was.
#   debian_python_package.sh BUILD_DIR SOURCE_DIR MODULE_FILE|none hardened|unhardened
# MODULE_FILE: the module's name in dist-packages; none when the build found
# no Debian python3 with its headers to build it for.
set -euo pipefail
build=$1 source=$2 module_file=$3 hardening=$4
. "$(dirname "$0")/package_checks.sh"
package_name=python3-parcelmix
dist_packages=/usr/lib/python3/dist-packages
if [[ "$module_file" == none ]]; then
  skip_or_fail "the build found no Debian python3 with its headers (package python3-dev) to build $package_name for"
fi
if ! command -v dpkg-deb >/dev/null; then
  skip_or_fail "dpkg-deb is not installed, so no Debian package can be made here"
fi
scratch=$(mktemp -d)
installed_here=false
cleanup() {
  if $installed_here; then
    apt-get purge -y -q -o DPkg::Lock::Timeout=120 "$package_name" >/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; exit 1; }
package=$(echo "$scratch/${package_name}"_*_*.deb)
test -f "$package" || { echo "no $package_name made"; cat "$scratch/cpack.log"; exit 1; }

contents=$(dpkg-deb --contents "$package" | awk '{print $NF}' | grep -v '/$' | sort)
expected=$( (echo ".$dist_packages/$module_file"; doc_contents $package_name "$source") | sort)
if [[ "$contents" != "$expected" ]]; then
  echo "unexpected package contents:"; echo "$contents"; exit 1
fi
dpkg-deb --field "$package" Package Source Section Version Depends
dpkg-deb -x "$package" "$scratch/root"
check_docs "$scratch/root" $package_name "$source"
version=$(/usr/bin/python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')
minor=${version#3.}
depends=$(dpkg-deb --field "$package" Depends)
[[ "$depends" == "python3 (>= $version~), python3 (<< 3.$((minor + 1)))"* ]] ||
  { echo "Depends does not hold the package to python3 $version: $depends"; exit 1; }
lintian_check "$package" "$hardening"

if [[ $(id -u) != 0 ]]; then
  echo "SKIP: installing $package_name with apt-get needs root; made and lintian-checked only"
  exit 77
fi
if dpkg-query -W -f '${Status}' "$package_name" 2>/dev/null | grep -q ' installed$'; then
  skip_or_fail "$package_name is installed already; installing this build would replace it"
fi
# (apt reads the file as its own unprivileged user)
chmod 755 "$scratch"
chmod 644 "$package"
installed_here=true
DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=120 "$package" >"$scratch/apt.log" 2>&1 ||
  { cat "$scratch/apt.log"; exit 1; }

# The split by the installed module, with nothing but Debian's python3 and
# its own search path.
mkdir "$scratch/run"
cd "$scratch/run"
env -i PATH=/usr/bin:/bin /usr/bin/python3 -c '
import sys
sys.argv = ["parcelmix", sys.argv[1], sys.argv[2], "2"]
import parcelmix
print("module file: " + parcelmix.__file__)' "$source/examples/voc" out >"$scratch/lines.txt"
tail -n 1 "$scratch/lines.txt" | grep -qxF "module file: $dist_packages/$module_file" ||
  { echo "not the installed module:"; cat "$scratch/lines.txt"; exit 1; }
test "$(grep -c '^[0-9]*/12 [12] ' "$scratch/lines.txt")" -eq 12
# The module places images and annotations; the example's masks stay behind.
diff <(cd "$source/examples/voc" && find JPEGImages Annotations -type f -printf '%p\n' | sort) \
     <(cd out && find . -type f -printf '%P\n' | sed 's|^[12]/||' | sort)

DEBIAN_FRONTEND=noninteractive apt-get purge -y -q -o DPkg::Lock::Timeout=120 "$package_name" >"$scratch/apt.log" 2>&1 ||
  { cat "$scratch/apt.log"; exit 1; }
installed_here=false
if dpkg-query -W -f '${Status}' "$package_name" 2>/dev/null | grep -q ' installed$' ||
   [[ -e "$dist_packages/$module_file" ]]; then
  echo "$package_name is still there after its purge"; exit 1
fi
echo "$(basename "$package") made, lintian-clean ($hardening build), installed, imported by /usr/bin/python3, purged"
