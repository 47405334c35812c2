#!/usr/bin/env bash
# Runs one console scenario and compares what kelvane printed with SCENARIO.expected.
#   run_scenario.sh KELVANE_BINARY SCENARIO.txt
# A first line "# args: OPTIONS" gives kelvane's options; a line "# restart" ends one run
# and starts the next on the same world, their outputs concatenated. Lines
# "# conf: KEY = VALUE" are written to kelvane.conf in the working folder before the first run.
# Lines that act on the run of their part (before it starts, unless said otherwise):
#   "# world-file: FILE: TEXT"  appends the line TEXT to FILE in the world folder;
#   "# world-sql: FILE: SQL"    runs the SQL on the database FILE in the world folder;
#   "# locked"                  another process holds the world while the run starts;
#   "# fails"                   the run must stop with an error: its standard error and
#                               "exit status: N" go into the output;
#   "# show: FILE"              after the run, FILE (in the working folder) goes into the output.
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
# A world made without --seed would get a random one: a fixed seed keeps the land, and with
# it the spawn, the same from run to run.
if [[ " ${args[*]} " != *" --seed "* && " ${args[*]} " != *" mainmenu "* ]]; then
  args+=(--seed 1)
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
mkdir -p "$tmp/world"
for part in $(ls "$tmp"/part*.txt | sort -V); do
  sed -n -E 's/^# world-file: ([^:]+): (.*)$/\1\t\2/p' "$part" | while IFS=$'\t' read -r f text; do
    printf '%s\n' "$text" >>"$tmp/world/$f"
  done
  sed -n -E 's/^# world-sql: ([^:]+): (.*)$/\1\t\2/p' "$part" | while IFS=$'\t' read -r f sql; do
    sqlite3 "$tmp/world/$f" "$sql"
  done
  run=("$kelvane" --world "$tmp/world" "${args[@]}" --script "$part")
  if grep -q '^# locked[[:space:]]*$' "$part"; then run=(flock "$tmp/world" "${run[@]}"); fi
  status=0
  (cd "$tmp/work" && TZ=UTC LC_ALL=C "${run[@]}" </dev/null >>"$tmp/actual" 2>"$tmp/stderr") ||
    status=$?
  if grep -q '^# fails[[:space:]]*$' "$part"; then
    sed "s|$tmp/world|WORLD|g" "$tmp/stderr" >>"$tmp/actual"
    echo "exit status: $status" >>"$tmp/actual"
  elif ((status != 0)); then
    echo "kelvane failed on $(basename "$part") of $scenario:" >&2
    cat "$tmp/stderr" >&2
    exit 1
  fi
  sed -n -E 's/^# show: (.*)$/\1/p' "$part" | while read -r f; do
    echo "--- $f" >>"$tmp/actual"
    cat "$tmp/work/$f" >>"$tmp/actual"
  done
done

# The world folder's name differs from run to run.
sed -i "s|$tmp/world|WORLD|g" "$tmp/actual"

if [[ ! -f $expected ]]; then
  echo "missing $expected; the output was:"
  cat "$tmp/actual"
  exit 1
fi
if ! diff -u --label expected --label actual "$expected" "$tmp/actual"; then
  exit 1
fi
