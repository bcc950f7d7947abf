#!/usr/bin/env bash
# Real-terminal tests: the program runs in a tmux pane (a real terminal
# emulator), keys are typed with send-keys and the screen is read back with
# capture-pane, colours included.
#
# usage: tmux_test.sh <program> <data dir> [case ...]
set -uo pipefail
command -v tmux > /dev/null || { echo "tmux is not installed" >&2; exit 77; }
program=$(realpath "$1")
data_dir=$(realpath "$2")
shift 2
export LC_ALL=C.UTF-8

work=$(mktemp -d)
socket="tv$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
# Each case gets a tmux server of its own.
new_socket() {
  tmux -L "$socket" kill-server 2>/dev/null
  socket="tv$$-$1"
}
mkdir -p "$work/program" "$work/cwd"
cp "$program" "$work/program/tessaravault"
cp "$data_dir"/* "$work/program/"
cd "$work/cwd"

failures=0
fail() {
  echo "FAIL [$case_name]: $*" >&2
  echo "--- screen (cursor at $(cursor 2>/dev/null)):" >&2
  screen >&2
  failures=$((failures + 1))
}

# start ARGS...: runs the program in a new pane, 100x30 unless TV_WIDTH and
# TV_HEIGHT say otherwise.  A case may end with the program still running:
# the pane's hangup ends it.  In a sanitizer build the leak check at its exit
# would then hang for ever (the hangup's SIGCONT cancels the stop that the
# checker waits for), so leaks are left to the other tests here.
start() {
  tmux -L "$socket" -f /dev/null new-session -d -x "${TV_WIDTH:-100}" -y "${TV_HEIGHT:-30}" \
    "env TERM=${TV_TERM:-xterm-256color} LANG=${TV_LANG:-C.UTF-8} ASAN_OPTIONS=detect_leaks=0 ${TV_ENV:-} $work/program/tessaravault $*; echo '[ended]'; sleep 30"
  tmux -L "$socket" set-option -g status off >/dev/null
  wait_for "Tessaravault kern 1.09"
}
keys() { tmux -L "$socket" send-keys "$@"; }
type_line() { tmux -L "$socket" send-keys -l "$1"; tmux -L "$socket" send-keys Enter; }
screen() { tmux -L "$socket" capture-pane -p; }
screen_colour() { tmux -L "$socket" capture-pane -p -e; }
# wait_for TEXT: until the screen shows TEXT (2 s at most).
wait_for() {
  for _ in $(seq 1 100); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.02
  done
  fail "never showed: $1"
  return 1
}
expect_line() {  # expect_line REGEX
  screen | grep -qE -- "$1" || fail "no line matches: $1"
}
expect_no() {
  screen | grep -qF -- "$1" && fail "shows what it must not: $1"
}
# wait_until WHAT COMMAND...: until COMMAND succeeds (2 s at most).
wait_until() {
  local what=$1
  shift
  for _ in $(seq 1 100); do
    "$@" && return 0
    sleep 0.02
  done
  fail "never: $what"
  return 1
}
resize() { tmux -L "$socket" resize-window -x "$1" -y "$2"; }
# The cursor as "column row", both from 0.
cursor() { tmux -L "$socket" display-message -p '#{cursor_x} #{cursor_y}'; }
cursor_at() { [[ $(cursor) == "$1 $2" ]]; }
cursor_column_is() { [[ $(cursor) == "$1 "* ]]; }
# The screen's line n (from 0), its trailing blanks removed.
screen_line() { screen | sed -n "$(($1 + 1))p"; }
cursor_line() { screen_line "$(cursor | cut -d' ' -f2)"; }
cursor_line_is() { [[ $(cursor_line) =~ ^$1\ *$ ]]; }
# Fails when a line of the screen is wider than width columns: the terminal
# wrapped it (capture-pane -J joins what the terminal wrapped; wc -L counts
# a two-column character twice).
no_line_wider_than() {
  local widest
  widest=$(tmux -L "$socket" capture-pane -p -J | wc -L)
  ((widest <= $1)) || fail "a line is $widest columns wide, wider than $1"
}
xs() { printf 'x%.0s' $(seq 1 "$1"); }

case_function_keys() {
  start
  keys F10
  wait_for "Tessaravault kern 1.09" && sleep 0.1
  [[ $(screen | grep -c "Tessaravault kern 1.09") -ge 2 ]] || fail "F10 did not show the version"
  keys F9
  wait_for "Keys at the prompt:"
  keys F1
  # The help is longer than the screen: its last lines stay in view.
  wait_for "and dump write in the current directory or where the name says, rebuild"
}

case_esc_and_alt_x() {
  start
  keys -l "echo abandoned"
  keys Escape
  sleep 0.2
  type_line "echo kept"
  wait_for "kept"
  [[ $(screen | grep -c '^abandoned$') -eq 0 ]] || fail "Esc ran the line"
  keys -l "echo never"
  keys M-x
  wait_for "[ended]"
  [[ $(screen | grep -c '^never$') -eq 0 ]] || fail "Alt-X ran the line"
  # The terminal is back in its normal mode: the shell echoes typed text.
  keys -l "typed-after"
  wait_for "typed-after"
}

case_selection_and_clipboard() {
  start
  keys -l "echo abcdef"
  keys S-Left S-Left C-x Home
  keys Right Right Right Right Right C-v Enter
  wait_for "efabcd"
  keys -l "echo 123"
  keys S-Home C-c End C-v Enter
  wait_for "123echo 123"
  # Shift+Right and Shift+End select forwards.
  keys -l "echo ghijkl"
  keys Home Right Right Right Right Right S-Right S-Right C-x End C-v Enter
  wait_for "ijklgh"
  keys -l "echo mno"
  keys Home Right Right Right Right Right S-End C-c End C-v Enter
  wait_for "mnomno"
}

case_history() {
  start
  type_line "echo first"
  type_line "echo second"
  keys Up Up Enter
  sleep 0.2
  [[ $(screen | grep -c '^first$') -eq 2 ]] || fail "Up Up did not bring the first line"
  keys F3 Enter
  sleep 0.2
  [[ $(screen | grep -c '^first$') -eq 3 ]] || fail "F3 did not bring the last line"
  # Down goes forward again through what Up went back over.
  type_line "echo two"
  type_line "echo three"
  keys Up Up Down Enter
  sleep 0.2
  [[ $(screen | grep -c '^three$') -eq 2 ]] || fail "Up Up Down did not bring the last line"
}

case_long_line_scrolls() {
  start
  keys -l "echo $(printf 'x%.0s' $(seq 1 120))END"
  sleep 0.2
  # The field scrolled: its row shows the end of the line, not its start.
  expect_line 'xxxEND *$'
  keys Home
  sleep 0.2
  expect_line '^echo xxx'
  keys Enter
  wait_for "END"
}

case_password_mask_and_colours() {
  start
  type_line "new p.zoz"
  wait_for "[p.zoz V2.0]"
  # The status line is cyan (attribute 3: ESC[36m).
  screen_colour | grep -q $'\e\\[36m\\[p.zoz V2.0\\]' || fail "status line not cyan"
  type_line "md safe"
  type_line "pass"
  wait_for "safe Password:"
  keys -l "topsecret"
  sleep 0.2
  expect_line 'safe Password:\*{9}'
  expect_no "topsecret"
  keys Enter
  type_line "dir nothere"
  wait_for "No such entry."
  type_line "cd"
  type_line "close"
  type_line "dir"
  wait_for "No container is open"
  # The notice's two marks are red (attribute 4: ESC[31m).
  screen_colour | grep -q $'\e\\[31m\\*\\*' || fail "notice marks not red"
}

case_chinese() {
  start -chi
  type_line "dir"
  wait_for "没有打开的容器"
  type_line "版本"
  sleep 0.2
  [[ $(screen | grep -c "Tessaravault kern 1.09") -ge 2 ]] || fail "the Chinese synonym did not run"
}

case_f8_reload() {
  sed 's/827ver,/827vv,827ver,/' "$work/program/srlcmds.txt" > mine.txt
  start
  keys F8
  wait_for "Select a file to load commands"
  type_line "mine.txt"
  sleep 0.2
  type_line "vv"
  sleep 0.2
  [[ $(screen | grep -c "Tessaravault kern 1.09") -ge 2 ]] || fail "the new command file's name did not run"
}

# The terminal is resized while a long line is typed: the field, the text and
# the cursor are drawn again at once at the new width.
case_resize_while_typing() {
  start
  keys -l "echo $(xs 60)END"
  wait_until "the whole line in view" cursor_at 68 1
  resize 60 20
  # The window onto the row jumped so that the cursor, past the new right
  # edge, stands in view; what the terminal rewrapped of the old row is gone.
  wait_until "the row redrawn for 60 columns" cursor_line_is "$(xs 45)END"
  wait_until "cursor after the text" cursor_column_is 48
  [[ $(screen | grep -c xxx) -eq 1 ]] || fail "a copy of the row is left on the screen"
  no_line_wider_than 60
  # Typing goes on in the new window.
  keys -l "MORE"
  wait_until "typed text after the resize" cursor_line_is "$(xs 45)ENDMORE"
  wait_until "cursor after MORE" cursor_column_is 52
  resize 100 30
  wait_until "the row redrawn for 100 columns" cursor_line_is "echo $(xs 60)ENDMORE"
  wait_until "cursor after MORE at 100 columns" cursor_column_is 72
  keys Enter
  wait_for "$(xs 60)ENDMORE"
  expect_line "^$(xs 60)ENDMORE\$"
}

# A pane narrower than the screen: nothing wraps, the other rows stay as
# they were, and the row being typed shows the cursor and the text around it.
case_narrow_pane() {
  TV_WIDTH=60 TV_HEIGHT=20 start
  type_line "new n.zoz"
  wait_for "[n.zoz V2.0]"
  wait_until "the prompt" cursor_line_is '\\>'
  local before prompt_row
  before=$(screen)
  prompt_row=$(cursor | cut -d' ' -f2)
  # Longer than the field: the editor scrolls, the cursor stays in the last
  # column of the 80; the window shows the model's columns 21 to 80.
  keys -l "echo $(xs 100)END"
  wait_until "the end of the line" cursor_line_is "$(xs 56)END"
  wait_until "cursor after the text" cursor_at 59 "$prompt_row"
  no_line_wider_than 60
  diff <(sed "$((prompt_row + 1))d" <<< "$before") <(sed "$((prompt_row + 1))d" <<< "$(screen)") >&2 ||
    fail "other rows changed"
  screen_colour | sed -n "$((prompt_row + 1))p" | grep -q $'\e\\[34m\e\\[47mx' ||
    fail "the field is not in its colours"
  # Home: the start of the line and the prompt are in view again.
  keys Home
  wait_until "the start of the line" cursor_line_is "\\\\>echo $(xs 53)"
  wait_until "cursor at the start" cursor_at 2 "$prompt_row"
  keys Enter
  wait_for "$(xs 60)"
  no_line_wider_than 60
  # The typed row stays as it was passed on: from its start.
  [[ $(screen_line "$prompt_row") == "\>echo $(xs 53)" ]] || fail "the typed row is not its start"
}

# Two-column characters on a narrow pane: one cut by the right edge is not
# drawn, so the terminal never wraps it to the next line.
case_narrow_wide_characters() {
  TV_WIDTH=60 TV_HEIGHT=20 start
  keys -l "a$(printf '版%.0s' $(seq 1 35))"
  wait_until "the end of the line" cursor_column_is 51
  keys Home
  wait_until "the start of the line" cursor_line_is "a$(printf '版%.0s' $(seq 1 29))"
  wait_until "cursor at the start" cursor_column_is 0
  no_line_wider_than 60
  [[ -z $(screen_line "$(($(cursor | cut -d' ' -f2) + 1))") ]] || fail "the row went on on the next line"
}

case_no_color() {
  TV_ENV="NO_COLOR=1" start
  type_line "new c.zoz"
  wait_for "[c.zoz V2.0]"
  screen_colour | grep -q $'\e\\[36m' && fail "NO_COLOR still shows colours"
  new_socket no_color_dumb
  TV_TERM=dumb start
  type_line "new d.zoz"
  wait_for "[d.zoz V2.0]"
  screen_colour | grep -q $'\e\\[36m' && fail "TERM=dumb still shows colours"
  return 0
}

cases=("$@")
if ((${#cases[@]} == 0)); then
  cases=(function_keys esc_and_alt_x selection_and_clipboard history long_line_scrolls
         password_mask_and_colours chinese f8_reload no_color resize_while_typing narrow_pane
         narrow_wide_characters)
fi
for case_name in "${cases[@]}"; do
  new_socket "$case_name"
  "case_$case_name"
done
exit $((failures > 0))
