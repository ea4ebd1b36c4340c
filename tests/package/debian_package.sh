#!/usr/bin/env bash
# `cpack -G DEB` makes a package of the command, its manual page and the
# documents that dpkg-deb can unpack, whose command runs, and that lintian
# finds nothing in that tests/package/lintian_allowed_tags does not allow.
#   debian_package.sh BUILD_DIR SOURCE_DIR hardened|unhardened
set -euo pipefail
build=$1 source=$2 hardening=$3
. "$(dirname "$0")/package_checks.sh"
if ! command -v dpkg-deb >/dev/null; then
  skip_or_fail "dpkg-deb is not installed, so no Debian package can be made here"
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; exit 1; }
package=$(echo "$scratch"/parcelmix_*_*.deb)
test -f "$package" || { echo "no package made"; cat "$scratch/cpack.log"; exit 1; }

contents=$(dpkg-deb --contents "$package" | awk '{print $NF}' | grep -v '/$' | sort)
expected=$( (printf '%s\n' ./usr/bin/parcelmix ./usr/share/man/man1/parcelmix.1.gz
             doc_contents parcelmix "$source") | sort)
if [[ "$contents" != "$expected" ]]; then
  echo "unexpected package contents:"; echo "$contents"; exit 1
fi
dpkg-deb --field "$package" Package Version Depends Description

dpkg-deb -x "$package" "$scratch/root"
cmp <(gzip -dc "$scratch/root/usr/share/man/man1/parcelmix.1.gz") "$source/doc/parcelmix.1"
check_docs "$scratch/root" parcelmix "$source"
"$scratch/root/usr/bin/parcelmix" --seed 7 "$source/examples/voc" "$scratch/out" 4 >"$scratch/lines.txt"
test "$(wc -l < "$scratch/lines.txt")" -eq 13

lintian_check "$package" "$hardening"
echo "package $(basename "$package") made, unpacked, run, and lintian-clean ($hardening build)"
