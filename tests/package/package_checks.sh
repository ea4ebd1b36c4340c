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

# lintian_check PACKAGE: lintian's findings shown, and an error among them
# a failure (warnings and the rest are shown only).
lintian_check() {
  local findings
  if ! command -v lintian >/dev/null; then
    skip_or_fail "the package was made and works, but lintian is not installed to check it"
  fi
  findings=$(lintian --tag-display-limit 0 "$1" 2>&1 || true)
  echo "lintian $(basename "$1"):"
  echo "$findings"
  if grep -q '^E:' <<<"$findings"; then
    echo "lintian found errors in $1"
    exit 1
  fi
}
