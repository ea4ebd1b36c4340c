#!/usr/bin/env bash
# `cmake --install` into a fresh prefix gives a command that runs from there
# as the built one does, and its manual page.
#   install_prefix.sh BUILD_DIR SOURCE_DIR BUILT_COMMAND
set -euo pipefail
build=$1 source=$2 built=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
installed=$scratch/prefix/bin/parcelmix
test -x "$installed" || { echo "no $installed"; exit 1; }
cmp "$source/doc/parcelmix.1" "$scratch/prefix/share/man/man1/parcelmix.1"

# The same seed gives the same lines and the same tree, the echo's program
# name aside.
cd "$scratch"
"$installed" --seed 7 "$source/examples/voc" by-installed 4 | tail -n +2 > installed.txt
"$built" --seed 7 "$source/examples/voc" by-built 4 | tail -n +2 > built.txt
cmp installed.txt built.txt
test "$(wc -l < installed.txt)" -eq 12
diff -r by-installed by-built
echo "installed command and manual page under $scratch/prefix work"
