# Sourced by the package tests.

# skip_or_fail REASON: what the test needs is missing here, which skips it
# (exit 77, CTest's skip); under CI (CI=true) .ci/run installs all of it, so
# there the same is a failure.
skip_or_fail() {
  if [[ "${CI:-}" == true ]]; then
    echo "FAIL: $* (.ci/run installs it)"
    exit 1
  fi
  echo "SKIP: $*"
  exit 77
}

# doc_contents PACKAGE SOURCE_DIR: the files of PACKAGE's doc folder, as
# dpkg-deb --contents names them: the README and docs/*.md of the source
# tree compressed, the copyright file and the changelog.
doc_contents() {
  local doc=./usr/share/doc/$1 guide
  echo "$doc/README.md.gz"
  for guide in "$2"/docs/*.md; do
    echo "$doc/docs/$(basename "$guide").gz"
  done
  echo "$doc/changelog.gz"
  echo "$doc/copyright"
}

# check_docs ROOT PACKAGE SOURCE_DIR: each document unpacked in ROOT is its
# source file, and the copyright file is packaging/copyright.
check_docs() {
  local doc=$1/usr/share/doc/$2 source=$3 name
  for name in README.md $(cd "$source" && ls docs/*.md); do
    gzip -dc "$doc/$name.gz" | cmp - "$source/$name" || { echo "$doc/$name.gz is not $name"; exit 1; }
  done
  cmp "$doc/copyright" "$source/packaging/copyright"
}

# lintian_check PACKAGE HARDENING: lintian in its most searching mode
# (pedantic, experimental and informational tags shown too); a tag not in
# lintian_allowed_tags fails. HARDENING is "hardened" for a Release build on
# Linux; a build without the release hardening flags (Debug, sanitizers)
# makes packages for testing only, whose hardening-no-* tags are expected.
lintian_check() {
  local package=$1 hardening=$2 findings tags unexpected
  if ! command -v lintian >/dev/null; then
    skip_or_fail "the package was made and works, but lintian is not installed to check it"
  fi
  # (--fail-on none: a non-zero status is then lintian's own failure)
  findings=$(lintian --fail-on none -IE --pedantic --display-info --tag-display-limit 0 "$package" 2>&1) ||
    { echo "$findings"; echo "lintian could not check $package"; exit 1; }
  echo "lintian -IE --pedantic $(basename "$package"):"
  echo "$findings"
  # "I: python3-parcelmix: hardening-no-bindnow [usr/...]": the tag names.
  tags=$(sed -nE 's/^[A-Z]: [^ ]+: ([^ ]+).*/\1/p' <<<"$findings" | sort -u)
  unexpected=$(grep -vxF -f <(grep -v '^#' "$(dirname "${BASH_SOURCE[0]}")/lintian_allowed_tags" | grep .) \
                 <<<"$tags" || true)
  if [[ "$hardening" != hardened ]]; then
    unexpected=$(grep -v '^hardening-no-' <<<"$unexpected" || true)
  fi
  if [[ -n "$unexpected" ]]; then
    echo "lintian tags in $(basename "$package") that tests/package/lintian_allowed_tags does not allow:"
    echo "$unexpected"
    exit 1
  fi
}
