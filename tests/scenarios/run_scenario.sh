#!/usr/bin/env bash
# Runs one console scenario and compares what kelvane printed with SCENARIO.expected.
#   run_scenario.sh KELVANE_BINARY SCENARIO.txt
# A first line "# args: OPTIONS" gives kelvane's options; a line "# restart" ends one run
# and starts the next on the same world, their outputs concatenated. Lines
# "# conf: KEY = VALUE" are written to kelvane.conf in the working folder before the first run.
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 KELVANE_BINARY SCENARIO.txt" >&2
  exit 2
fi
kelvane=$(realpath "$1")
scenario=$(realpath "$2")
expected="${scenario%.txt}.expected"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/work"

args=()
first=$(head -n 1 "$scenario")
if [[ $first =~ ^#\ args:(.*)$ ]]; then
  read -r -a args <<<"${BASH_REMATCH[1]}"
fi

conf=$(sed -n -E 's/^# conf:[[:space:]]*//p' "$scenario")
if [[ -n $conf ]]; then
  printf '%s\n' "$conf" >"$tmp/work/kelvane.conf"
fi

# One script file per run.
awk -v dir="$tmp" 'BEGIN { n = 1; f = dir "/part1.txt"; printf "" > f }
  /^# restart[[:space:]]*$/ { n++; f = dir "/part" n ".txt"; printf "" > f; next }
  { print > f }' "$scenario"

: >"$tmp/actual"
for part in $(ls "$tmp"/part*.txt | sort -V); do
  if ! (cd "$tmp/work" && TZ=UTC LC_ALL=C "$kelvane" --world "$tmp/world" "${args[@]}" \
      --script "$part" </dev/null >>"$tmp/actual" 2>"$tmp/stderr"); then
    echo "kelvane failed on $(basename "$part") of $scenario:" >&2
    cat "$tmp/stderr" >&2
    exit 1
  fi
done

if [[ ! -f $expected ]]; then
  echo "missing $expected; the output was:"
  cat "$tmp/actual"
  exit 1
fi
if ! diff -u --label expected --label actual "$expected" "$tmp/actual"; then
  exit 1
fi
