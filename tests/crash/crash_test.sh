#!/usr/bin/env bash
# Drives a world through the console, ends the console at several moments (kill -9 while it
# waits for input, while it runs a long script, during a long step; SIGTERM, SIGINT and
# SIGHUP), starts it again and checks that the world came back whole:
#   - map.sqlite and players.sqlite pass PRAGMA integrity_check, auth.txt reads line by line;
#   - every player stored has an account;
#   - map and inventory agree: the player digs test stone (it drops cobble) and places cobble
#     on a row of N positions, so stone and cobble in the row plus cobble in the inventory is
#     always N, whatever moment the process died at;
#   - after an idle moment (the console saves while it waits) or a signal nothing is lost.
# Waits are for conditions (output lines, stored state), polled with a time limit.
#   crash_test.sh KELVANE_BINARY
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 KELVANE_BINARY" >&2
  exit 2
fi
kelvane=$(realpath "$1")
tmp=$(mktemp -d)
pid=""
cleanup() {
  [[ -n $pid ]] && kill -9 "$pid" 2>/dev/null || true
  exec 3>&- 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
world=$tmp/world
mkdir -p "$tmp/work"
# An empty world (a layered world of nothing but air), so the row stands alone. Tools do not
# wear in creative mode: how far a killed script got depends on the machine's speed, and the
# pick must not break on a slow one.
cat >"$tmp/work/kelvane.conf" <<'EOF'
load_mod_testnodes = true
creative_mode = true
mg_name = layered
mg_params = {"layers": [{"name": "air"}]}
EOF

N=12         # positions in the row (x = 0 .. N-1, y = 0, z = 3), on stone at y = -1
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Polls until the command succeeds (up to about 20 s).
wait_until() {
  local i
  for ((i = 0; i < 400; i++)); do
    if "$@"; then return 0; fi
    sleep 0.05
  done
  return 1
}

# Runs a script to its end on the world and prints the output.
run_script() {
  (cd "$tmp/work" && "$kelvane" --world "$world" --script "$1")
}

# Starts the console in the background reading from a FIFO (fd 3 writes to it).
start_console() {
  rm -f "$tmp/in" "$tmp/out" "$tmp/err"
  mkfifo "$tmp/in"
  (cd "$tmp/work" && exec "$kelvane" --world "$world" "$@" <"$tmp/in" >"$tmp/out" 2>"$tmp/err") &
  pid=$!
  exec 3>"$tmp/in"
}

send() { printf '%s\n' "$@" >&3; }

# Lines the console answered with; the mods' start lines ("print: ...") come before any.
lines_of() {
  [[ -f $tmp/out ]] || { echo 0; return; }
  grep -vc '^print: ' "$tmp/out" || true
}
has_lines() { (($(lines_of) >= $1)); }

kill9() {
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
  exec 3>&-
}

# Stops the console with a signal and expects a clean exit (status 0).
stop_with() {
  kill -s "$1" "$pid"
  local status=0
  wait "$pid" || status=$?
  pid=""
  exec 3>&-
  ((status == 0)) || fail "the console ended with status $status on $1: $(cat "$tmp/err")"
}

# The stone count, the cobble count in the row and the cobble in the inventory.
read_world() {
  {
    echo ".inv main"
    for ((x = 0; x < N; x++)); do echo ".node $x,0,3"; done
  } >"$tmp/check.txt"
  run_script "$tmp/check.txt" >"$tmp/state"
  stone=$(grep -c 'testnodes:stone' "$tmp/state" || true)
  cobble_map=$(grep -c '^node .*testnodes:cobble' "$tmp/state" || true)
  cobble_inv=$(awk '/^main [0-9]+: testnodes:cobble/ { n += ($4 == "" ? 1 : $4) } END { print n + 0 }' \
    "$tmp/state")
}

check_world() {
  local what=$1
  local t
  for t in map players; do
    [[ -f $world/$t.sqlite ]] || continue
    local r
    r=$(sqlite3 "$world/$t.sqlite" 'PRAGMA integrity_check' 2>&1) || true
    [[ $r == ok ]] || fail "$what: $t.sqlite integrity_check says: $r"
  done
  if [[ -f $world/auth.txt ]]; then
    awk -F: 'NF != 4 { bad = 1 } END { exit bad }' "$world/auth.txt" ||
      fail "$what: auth.txt has a line that is not an account"
  fi
  if [[ -f $world/players.sqlite ]]; then
    local name
    for name in $(sqlite3 "$world/players.sqlite" 'SELECT name FROM players'); do
      grep -q "^$name:" "$world/auth.txt" || fail "$what: $name is stored but has no account"
    done
  fi
  read_world
  local total=$((stone + cobble_map + cobble_inv))
  ((total == N)) ||
    fail "$what: map and inventory disagree: stone $stone + cobble $cobble_map + cobble held $cobble_inv != $N"
}

# One round over the row: dig each node (stone or cobble) and place cobble back.
round() {
  local x
  for ((x = 0; x < N; x++)); do
    echo ".wield 1"
    echo ".dig $x,0,3"
    echo ".wield 2"
    echo ".place $x,-1,3 $x,0,3"
  done
}

# ---- the world: a row of stone on stone, a pick in slot 1 ----
{
  echo ".give testnodes:pick"
  for ((x = 0; x < N; x++)); do
    echo ".setnode $x,-1,3 testnodes:stone"
    echo ".setnode $x,0,3 testnodes:stone"
  done
} >"$tmp/setup.txt"
run_script "$tmp/setup.txt" >/dev/null
check_world "after the setup"
((stone == N)) || fail "the setup left $stone stones, not $N"

# ---- 1. kill -9 while the console waits for input: nothing is lost ----
start_console
send ".wield 1" ".dig 0,0,3" ".dig 1,0,3" ".players"
wait_until has_lines 2 || fail "the console did not answer"
# The console saves within a second of waiting; the stored inventory shows it.
saved() { sqlite3 "$world/players.sqlite" 'SELECT data FROM players' 2>/dev/null | grep -q 'testnodes:cobble 2'; }
wait_until saved || fail "the console did not save while it waited for input"
kill9
check_world "kill -9 while waiting"
((cobble_inv == 2 && stone == N - 2)) ||
  fail "kill -9 while waiting lost changes: stone $stone, cobble held $cobble_inv"

# ---- 2. kill -9 while a long script runs, at several points of it ----
for ((r = 0; r < 250; r++)); do round; done >"$tmp/rounds.txt"
for cut in 100 700 2000 5000; do
  start_console
  cat "$tmp/rounds.txt" >&3 &
  feeder=$!
  # .wield prints a line per command: the output length says how far the script got.
  wait_until has_lines "$cut" || fail "the script did not reach line $cut"
  kill9
  kill "$feeder" 2>/dev/null || true
  wait "$feeder" 2>/dev/null || true
  check_world "kill -9 after $cut output lines of a running script"
done

# ---- 3. kill -9 during a long step, with dropped items moving ----
start_console
send ".wield 2" ".drop 1" ".step 80000"
wait_until has_lines 1 || fail "the console did not answer"
stepping() { grep -q 'game_time = [1-9]' "$world/env_meta.txt" 2>/dev/null; }
wait_until stepping || fail "a long step did not save as it went"
kill9
# The dropped cobble lies in the world now: count it back into the inventory by picking it up.
check_total_with_drop() {
  {
    echo ".objects"
  } >"$tmp/objects.txt"
  run_script "$tmp/objects.txt" >"$tmp/objs"
  dropped=$(awk '$2 == "__builtin:item" && $4 ~ /testnodes:cobble/ { n += ($5 == "" ? 1 : $5) } END { print n + 0 }' "$tmp/objs")
}
check_total_with_drop
read_world
total=$((stone + cobble_map + cobble_inv + dropped))
((total == N)) || fail "kill -9 during a step: stone $stone + cobble $cobble_map + held $cobble_inv + dropped $dropped != $N"
# Pick the dropped cobble up again, so the row count holds for what follows.
if ((dropped > 0)); then
  id=$(awk '$2 == "__builtin:item" { print $1; exit }' "$tmp/objs")
  printf '.punch %s\n' "$id" >"$tmp/pick.txt"
  run_script "$tmp/pick.txt" >/dev/null
fi
check_world "after picking the dropped cobble up"

# ---- 4. SIGTERM, SIGINT and SIGHUP save and end cleanly ----
# The slot (1 to 8) holding the item in the last read state, or nothing.
slot_of() { awk -v item="$1" '$1 == "main" && $3 == item { sub(":", "", $2); print $2; exit }' "$tmp/state"; }
for sig in TERM INT HUP; do
  read_world
  # The pick may have worn out in the rounds before (how many ran depends on timing).
  if [[ -z $(slot_of testnodes:pick) ]]; then
    printf '.give testnodes:pick\n' >"$tmp/give.txt"
    run_script "$tmp/give.txt" >/dev/null
    read_world
  fi
  pick_slot=$(slot_of testnodes:pick)
  before_inv=$cobble_inv
  start_console
  send ".wield $pick_slot" ".dig 2,0,3" ".players"
  wait_until has_lines 2 || fail "the console did not answer before $sig"
  stop_with "$sig"
  check_world "after $sig"
  grep -q '^node (2,0,3): air' "$tmp/state" || fail "$sig lost the dig of (2,0,3)"
  ((cobble_inv == before_inv + 1)) || fail "$sig lost the dug cobble"
  # Put a node back for the next round.
  printf '.wield %s\n.place 2,-1,3 2,0,3\n' "$(slot_of testnodes:cobble)" >"$tmp/put.txt"
  run_script "$tmp/put.txt" >/dev/null
  check_world "after putting cobble back ($sig)"
done

# ---- 5. a second process on the same world is refused ----
start_console
send ".players"
wait_until has_lines 1 || fail "the console did not answer"
status=0
second=$(cd "$tmp/work" && "$kelvane" --world "$world" --script /dev/null 2>&1) || status=$?
((status != 0)) || fail "a second process opened the world"
[[ $second == "kelvane: the world $world is in use by another process" ]] ||
  fail "the second process said: $second"
stop_with TERM
check_world "after the refused second process"

if ((failures > 0)); then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "crash test passed"
