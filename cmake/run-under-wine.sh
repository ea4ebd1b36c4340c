#!/bin/sh
# Runs a Windows program of the cross build under Wine: run-under-wine.sh
# PROGRAM.exe [ARGUMENTS...]. Used as the build's CMAKE_CROSSCOMPILING_EMULATOR,
# so every test of that build goes through here.
#
# Wine gets a prefix of its own (WINEPREFIX, by default a folder under
# ${TMPDIR:-/tmp}), made once under a lock because the first start of Wine
# (wineboot) takes a while and parallel tests would race for it. Names are
# passed to Wine as UTF-8 (a UTF-8 locale), which is how Wine reads the
# arguments and the Linux file names. When Wine is missing or cannot start,
# this fails saying so: a test that cannot run under Wine must fail, not
# pass or skip.
set -eu

wine=${PARCELMIX_WINE:-}
if [ -z "$wine" ]; then
  for candidate in /usr/lib/wine/wine64 wine64 wine; do
    if command -v "$candidate" >/dev/null 2>&1; then wine=$candidate; break; fi
  done
fi
if [ -z "$wine" ] || ! command -v "$wine" >/dev/null 2>&1; then
  echo "run-under-wine.sh: Wine not found${wine:+ at $wine} (install Debian's wine64; its loader is /usr/lib/wine/wine64)" >&2
  exit 127
fi

export WINEPREFIX="${WINEPREFIX:-${TMPDIR:-/tmp}/parcelmix-wine-$(id -u)}"
export WINEDEBUG=-all
export LC_ALL=C.UTF-8
# No desktop integration or Mono/Gecko prompts in a prefix made for tests.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml,winemenubuilder.exe=}"

mkdir -p "$WINEPREFIX"
(
  flock 9
  if [ ! -f "$WINEPREFIX/.parcelmix-ready" ]; then
    if ! "$wine" wineboot --init >"$WINEPREFIX/wineboot.log" 2>&1; then
      echo "run-under-wine.sh: wineboot failed in $WINEPREFIX:" >&2
      cat "$WINEPREFIX/wineboot.log" >&2
      exit 1
    fi
    touch "$WINEPREFIX/.parcelmix-ready"
  fi
) 9>"$WINEPREFIX/.parcelmix-lock"

exec "$wine" "$@"
