#!/usr/bin/env bash
# The main menu in a real terminal (tmux): with keys, a person makes "World A", plays it,
# asks for /help, leaves with .quit, deletes the world, tries Connect on Multiplayer and
# leaves with Esc. Screens are awaited by polling the pane, with a generous overall limit.
#   main_menu_tmux.sh KELVANE_BINARY
set -euo pipefail
kelvane=$(realpath "$1")
if ! command -v tmux >/dev/null; then
  echo "tmux is missing (.ci/packages.sh installs it)" >&2
  exit 1
fi

tmp=$(mktemp -d)
sock="kel-menu-$$"
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
home="$tmp/home"

# The pane stays after the menu ends, so its last screen can be shown.
printf 'set -g remain-on-exit on\n' >"$tmp/tmux.conf"
tmux -L "$sock" -f "$tmp/tmux.conf" new-session -d -s m -x 132 -y 45 \
  "cd '$tmp' && '$kelvane' --mode mainmenu --home '$home'; echo \$? > '$tmp/status'"

screen() { tmux -L "$sock" capture-pane -t m -p; }
keys() { tmux -L "$sock" send-keys -t m "$@"; }
deadline=$((SECONDS + 120))
wait_for() {
  while ! screen | grep -qF -- "$1"; do
    if ((SECONDS > deadline)); then
      echo "gave up waiting for: $1" >&2
      screen >&2
      exit 1
    fi
    sleep 0.1
  done
}

wait_for "Select World:"
wait_for "[ Credits ]"
keys BTab BTab Enter                    # New
wait_for "te_world_name: []"
keys -l "World A"
keys Enter                              # Enter in the name field creates it
wait_for "> World A [default]"
keys BTab BTab BTab Enter               # Play
wait_for 'game start: "World A" as singleplayer'
keys -l "/help"
keys Enter
wait_for "Available commands"
keys -l ".quit"
keys Enter
wait_for "> World A [default]"           # back on Singleplayer, the world still chosen
keys BTab BTab BTab BTab Enter          # Delete
wait_for 'Delete World "World A"?'
keys Enter                              # Yes
wait_for "(empty)"
keys Tab Enter                          # Multiplayer
wait_for "Public Serverlist"
keys -l ":click btn_mp_connect"
keys Enter
wait_for "ERROR: Connect is not available: would join :30000 as"
keys Enter                              # Ok
wait_for "Public Serverlist"
keys Escape
while [[ ! -s $tmp/status ]]; do
  if ((SECONDS > deadline)); then
    echo "the menu did not end" >&2
    screen >&2
    exit 1
  fi
  sleep 0.1
done
status=$(cat "$tmp/status")
if [[ $status != 0 ]]; then
  echo "the menu ended with status $status" >&2
  exit 1
fi

conf="$home/kelvane.conf"
for line in "main_menu_tab = multiplayer" "main_menu_last_game_idx = 1" \
  "mainmenu_last_selected_world = 1" "remote_port = 30000"; do
  if ! grep -qxF -- "$line" "$conf"; then
    echo "missing in kelvane.conf: $line" >&2
    cat "$conf" >&2
    exit 1
  fi
done
if [[ -e "$home/worlds/World A" ]]; then
  echo "World A was not deleted" >&2
  exit 1
fi
echo "main menu in tmux: ok"
