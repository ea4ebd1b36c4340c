#!/usr/bin/env bash
# The manual page lists exactly the options --help lists.
#   man_page_options.sh COMMAND MAN_PAGE
set -euo pipefail
command=$1 man_page=$2

# Option words ("-n", "--dry-run", "--") of one name column per line.
option_words() {
  grep -oE -- '(^|[ ,])-{1,2}[A-Za-z][A-Za-z-]*|^--$' | sed -E 's/^[ ,]//' | sort -u
}

# --help: the name column of the "options:" block, up to the blank line.
from_help=$("$command" --help | sed -n '/^options:/,/^$/p' | sed -E '1d; s/^ +//; s/  .*//' | option_words)
# The manual page: the tag line after each .TP of the OPTIONS section.
from_man=$(awk '/^\.SH /{in_options = ($2 == "OPTIONS")} in_options && previous == ".TP" {print} {previous = $0}' \
             "$man_page" | sed -E 's/\\-/-/g; s/\\f[BIRP]//g; s/=[^ ,]*//g' | option_words)

if [[ "$from_help" != "$from_man" ]]; then
  echo "--help and the manual page list different options:"
  diff <(echo "$from_help") <(echo "$from_man") | sed 's/^</  --help only:/; s/^>/  manual page only:/' | grep only
  exit 1
fi
if [[ $(wc -l <<<"$from_help") -lt 10 ]]; then
  echo "too few options found; the --help layout has changed: $from_help"
  exit 1
fi
echo "the same $(wc -l <<<"$from_help") options in --help and the manual page"
