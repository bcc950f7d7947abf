#!/usr/bin/env bash
# Takes the screenshot of the README: the real program in a tmux pane of
# 80x25, a short session typed into it (the demo container opened, listed
# and read), the pane captured with its colours and drawn as SVG by
# scripts/ansi2svg.py.  Everything runs in a temporary directory.
#
# usage: scripts/screenshot.sh [BUILD_DIR] [OUTPUT]
# BUILD_DIR defaults to build, OUTPUT to doc/screenshot.svg.  With
# TV_SHOT_TEXT=FILE the captured pane (text with ANSI colours) is kept there.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
build=${1:-build}
output=$(realpath -m "${2:-doc/screenshot.svg}")
command -v tmux > /dev/null || { echo "$0: tmux is not installed" >&2; exit 1; }
command -v python3 > /dev/null || { echo "$0: python3 is not installed" >&2; exit 1; }
if [[ ! -x $build/tessaravault ]]; then
  echo "$0: no $build/tessaravault; build it first" >&2
  exit 1
fi
export LC_ALL=C.UTF-8

work=$(mktemp -d)
socket="shot$$"
trap 'tmux -L "$socket" kill-server 2> /dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/program" "$work/cwd"
cp "$build/tessaravault" "$work/program/"
cp "$source_dir"/data/* "$work/program/"
cd "$work/cwd"

# The demo container, built beforehand in batch mode.
"$work/program/tessaravault" "$work/program/demo.vor" < /dev/null > /dev/null

cat > "$work/tmux.conf" << 'EOF'
set -g status off
set -sg escape-time 20
EOF
tmux -L "$socket" -f "$work/tmux.conf" new-session -d -x 80 -y 25 \
  "env -i PATH=/usr/bin:/bin HOME=$work TERM=xterm-256color LANG=C.UTF-8 $work/program/tessaravault demo.zoz; sleep 60"

screen() { tmux -L "$socket" capture-pane -p; }
# wait_for TEXT: until the screen shows TEXT (5 s at most).
wait_for() {
  for _ in $(seq 1 250); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.02
  done
  echo "$0: the screen never showed: $1" >&2
  screen >&2
  exit 1
}
# last_line: the last row of the screen that is not blank.
last_line() { screen | sed -e 's/ *$//' | grep -v '^$' | tail -n 1; }
# run LINE PROMPT: types LINE, presses Enter and waits until the screen ends
# with PROMPT alone, the program waiting for the next line.
run() {
  tmux -L "$socket" send-keys -l "$1"
  tmux -L "$socket" send-keys Enter
  sleep 0.1
  for _ in $(seq 1 250); do
    [[ $(last_line) == "$2" ]] && return 0
    sleep 0.02
  done
  echo "$0: no prompt $2 after: $1" >&2
  screen >&2
  exit 1
}

wait_for '\>'
run 'dir' '\>'
run 'cd people' '\people>'
run 'dir' '\people>'
run 'type.-wi 2' '\people>'
run '3=Grace 85 1906' '\people>'
run 'cd \notes' '\notes>'
run '2' '\notes>'
run 'calc 2^10 + sin@30' '\notes>'
run 'ren x' '\notes>'
# A line half typed, its last word selected with Shift+Left.
tmux -L "$socket" send-keys -l 'put 4 Water-the-tomatoes'
tmux -L "$socket" send-keys S-Left S-Left S-Left S-Left S-Left S-Left S-Left S-Left
sleep 0.3

tmux -L "$socket" capture-pane -e -p -N > "$work/screen.ans"
[[ -n ${TV_SHOT_TEXT:-} ]] && cp "$work/screen.ans" "$TV_SHOT_TEXT"
cursor=$(tmux -L "$socket" display-message -p '#{cursor_x},#{cursor_y}')
mkdir -p "$(dirname "$output")"
python3 "$source_dir/scripts/ansi2svg.py" --cols 80 --rows 25 --cursor "$cursor" \
  --title "A Tessaravault session" < "$work/screen.ans" > "$output"
python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' "$output"
echo "wrote $output"
