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
# TV_HEIGHT say otherwise; when it ends, the pane shows "[status N]" and
# "[ended]".  HOME and XDG_STATE_HOME point into the work
# directory, so the history file never lands in the real home; PAGER is
# unset unless TV_ENV sets it.  A case may end with the program still running:
# the pane's hangup ends it.  In a sanitizer build the leak check at its exit
# would then hang for ever (the hangup's SIGCONT cancels the stop that the
# checker waits for), so leaks are left to the other tests here.
start() {
  tmux -L "$socket" -f /dev/null new-session -d -x "${TV_WIDTH:-100}" -y "${TV_HEIGHT:-30}" \
    "env -u PAGER TERM=${TV_TERM:-xterm-256color} LANG=${TV_LANG:-C.UTF-8} HOME=$work/home XDG_STATE_HOME=$work/state ASAN_OPTIONS=detect_leaks=0 ${TV_ENV:-} $work/program/tessaravault $*; echo \"[status \$?]\"; echo '[ended]'; sleep 30"
  tmux -L "$socket" set-option -g status off >/dev/null
  wait_for "${TV_WAIT_FOR:-Tessaravault kern 1.09}"
}
keys() { tmux -L "$socket" send-keys "$@"; }
# The program's process: the pane's shell runs it as its child.
program_pid() { pgrep -P "$(tmux -L "$socket" display-message -p '#{pane_pid}')" -x tessaravault; }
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
  # The help is longer than the screen: the built-in pager shows it a page
  # at a time, Space for the next page, q to end.
  wait_for "Space: page  Enter: line  b: back  /: find  q: quit"
  expect_line "^-- 1-29/[0-9]+ [0-9]+% --"
  keys Space
  wait_for "-- 30-58/"
  keys q
  wait_until "the pager ended, the prompt is back" cursor_line_is ""
  expect_no "Space: page"
  type_line "echo after"
  wait_for "after"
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

# Ctrl-C drops the line being typed, as Esc does.  While a long script runs
# it stops the script before its next line: the stop is said, the prompt
# comes back, and the keys typed meanwhile are still there for it.  SIGINT
# sent to the program ends it, with 128 + 2.
case_ctrl_c() {
  seq 1 200000 | sed 's/.*/&=value&/' > long.vor
  # Two scripts that run it in 50 new entries each.
  for loop in e f; do
    for i in $(seq 1 50); do printf 'cd \\\nmd %s%d\nrun long.vor\n' "$loop" "$i"; done > $loop.vor
  done
  start
  keys -l "echo dropped"
  keys C-c
  type_line "echo kept"
  wait_for "kept"
  [[ $(screen | grep -c '^dropped$') -eq 0 ]] || fail "Ctrl-C ran the line"
  type_line "new c.zoz"
  wait_for "[c.zoz V2.0]"
  type_line "run e.vor"
  sleep 0.3
  type_line "echo ahead"
  keys C-c
  wait_for "Stopped by Ctrl-C before line"
  expect_line "^  \*\* Stopped by Ctrl-C before line [0-9]+ of long\.vor$"
  wait_until "the line typed during the script ran" eval "screen | grep -q '^ahead\$'"
  type_line "echo alive"
  wait_until "the program goes on" eval "screen | grep -q '^alive\$'"
  expect_no "[ended]"
  type_line "run f.vor"
  sleep 0.3
  kill -INT "$(program_pid)"
  wait_for "[status 130]"
  expect_line "^  \*\* Stopped by SIGINT before line [0-9]+ of long\.vor$"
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
  # The first pass of a run says what a password is not.
  wait_for "not encryption"
  wait_for "safe Password:"
  keys -l "topsecret"
  sleep 0.2
  expect_line 'safe Password:\*{9}'
  expect_no "topsecret"
  keys Enter
  # At a terminal a new password is asked for twice.
  wait_for "safe Password again:"
  keys -l "topsecret"
  keys Enter
  type_line "dir nothere"
  wait_for "No such entry."
  type_line "cd"
  type_line "close"
  type_line "dir"
  # (The line under the banner says "No container is open" too.)
  wait_for "No container is open (use open or new)."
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
  wait_until "the whole line in view" cursor_at 68 2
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

# Made narrower step by step (100, 60, 40 columns) with a short and with a
# long line: the row being typed is on the terminal once, history included.
case_resize_narrower() {
  start
  keys -l "echo short-line"
  wait_until "the line typed" cursor_column_is 15
  resize 60 20
  resize 40 20
  wait_until "the row at 40 columns" cursor_line_is "echo short-line"
  [[ $(tmux -L "$socket" capture-pane -p -S - | grep -c short-line) -eq 1 ]] ||
    fail "a copy of the short row is left"
  keys Enter
  wait_until "the prompt again" cursor_column_is 0
  [[ $(screen | grep -A1 -F "echo short-line" | tail -1) == short-line ]] ||
    fail "a blank line is left below the row"
  resize 100 30
  keys -l "echo $(xs 70)END"
  wait_until "the long line typed" cursor_column_is 78
  resize 60 20
  sleep 0.2
  resize 40 20
  wait_until "the row at 40 columns" cursor_line_is "$(xs 35)END"
  [[ -z $(screen_line "$(($(cursor | cut -d' ' -f2) + 1))") ]] || fail "the row went on on the next line"
  [[ $(tmux -L "$socket" capture-pane -p -S - | grep -c END) -eq 1 ]] ||
    fail "a copy of the long row is left"
}

# Esc before a control byte is Alt with that key (Ctrl+Alt+X is Alt-X, which
# ends the program), never the Ctrl key (Ctrl-X would cut the line).
case_ctrl_alt_keys() {
  start
  keys -l "echo kept"
  wait_until "the line typed" cursor_column_is 9
  keys -H 1b 18
  wait_for "[ended]"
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
  # Home: the start of the line and the prompt are in view again, and the
  # last column marks the text cut off.
  keys Home
  wait_until "the start of the line" cursor_line_is "\\\\>echo $(xs 52)>"
  wait_until "cursor at the start" cursor_at 2 "$prompt_row"
  keys Enter
  wait_for "$(xs 59)>"
  no_line_wider_than 60
  # The typed row stays as it was passed on: from its start, marked as cut.
  [[ $(screen_line "$prompt_row") == "\>echo $(xs 52)>" ]] || fail "the typed row is not its start"
  # A row that fits is not marked.
  type_line "echo $(xs 50)"
  wait_until "the short row" cursor_line_is '\\>'
  expect_line "^$(xs 50)\$"
}

# Two-column characters on a narrow pane: one cut by the right edge is not
# drawn, so the terminal never wraps it to the next line.
case_narrow_wide_characters() {
  TV_WIDTH=60 TV_HEIGHT=20 start
  keys -l "a$(printf '版%.0s' $(seq 1 35))"
  wait_until "the end of the line" cursor_column_is 51
  keys Home
  wait_until "the start of the line" cursor_line_is "a$(printf '版%.0s' $(seq 1 29))>"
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

# Chinese text is edited by characters: Backspace, Left and Delete take a
# two-byte character whole, and a line longer than the field scrolls by
# whole characters.
case_chinese_editing() {
  start -chi
  keys -l "echo 你好"
  keys BSpace
  wait_until "Backspace took one character" cursor_line_is "echo 你"
  keys -l "好吗"
  keys Left Left BSpace
  wait_until "Left passes a character, Backspace takes one" cursor_line_is "echo 好吗"
  keys Delete
  wait_until "Delete takes the character at the cursor" cursor_line_is "echo 吗"
  keys Enter
  wait_for "吗"
  expect_line "^吗$"
  # 50 characters do not fit the field: the view never starts with half of
  # one, so the line shows no '?'.
  keys -l "echo $(printf '版%.0s' $(seq 1 50))"
  sleep 0.3
  expect_no "?"
  no_line_wider_than 100
  keys Home
  wait_until "Home shows the start" cursor_column_is 0
  expect_no "?"
}

# Tab completes command words and entry names; a second Tab lists the
# candidates; a protected entry's children are never offered.
case_tab_completion() {
  start
  type_line "new t.zoz"
  wait_for "[t.zoz V2.0]"
  type_line "md notes"
  type_line "cd \\"
  type_line "md nothing"
  type_line "md \\notes\\inner"
  type_line "cd \\"
  keys -l "ec"
  keys Tab
  wait_until "the command word completed" cursor_line_is '\\>echo'
  keys C-u
  keys -l "cd no"
  keys Tab
  wait_until "the common start" cursor_line_is '\\>cd not'
  keys Tab
  wait_for "nothing"
  expect_line "^notes +nothing$|^nothing +notes$"
  wait_until "the line again below the list" cursor_line_is '\\>cd not'
  keys -l "es\\i"
  keys Tab
  wait_until "a name below an entry" cursor_line_is '\\>cd notes\\inner'
  keys Enter
  wait_for "inner"
  # notes gets a password: what is below it is no longer offered.
  type_line "cd .."
  type_line "pass"
  wait_for "Password:"
  type_line "secret"
  wait_for "Password again:"
  type_line "secret"
  type_line "cd \\"
  keys -l "dir notes\\"
  keys Tab Tab
  sleep 0.3
  wait_until "the line stays as it was" cursor_line_is '\\>dir notes\\'
  [[ $(screen | grep -c '^inner') -eq 0 ]] || fail "a protected entry's child was offered"
  # In batch Tab stays a typed character (transcripts), so does Tab at the
  # password prompt: nothing to check here beyond the command prompt.
}

# The line keys at the command prompt.
case_line_keys() {
  start
  keys -l "echo one two three"
  keys C-w
  wait_until "Ctrl-W cut the word" cursor_line_is "echo one two"
  keys C-a
  wait_until "Ctrl-A to the start" cursor_column_is 0
  keys C-k
  wait_until "Ctrl-K cut to the end" cursor_line_is ""
  keys C-v
  wait_until "what Ctrl-K cut is in the clipboard" cursor_line_is "echo one two"
  keys C-a C-d
  wait_until "Ctrl-D removes the character at the cursor" cursor_line_is "cho one two"
  keys C-e
  keys -l "X"
  wait_until "Ctrl-E to the end" cursor_line_is "cho one two X"
  keys C-u
  wait_until "Ctrl-U cut to the start" cursor_line_is ""
  type_line "echo before-clear"
  wait_for "before-clear"
  keys -l "echo kept"
  keys C-l
  sleep 0.3
  expect_no "before-clear"
  wait_until "Ctrl-L drew the line again on top" cursor_at 9 0
  keys C-u
  keys C-d
  wait_for "[ended]"
}

# The line keys at the other prompts: the address and value prompts of put
# and the password prompt, where Ctrl-U takes back what was typed without
# showing it.  Ctrl-D on an empty line there cancels, as Esc does.  pass
# asks twice and changes nothing when the two differ.
case_line_keys_at_other_prompts() {
  start
  type_line "new o.zoz"
  wait_for "[o.zoz V2.0]"
  type_line "md safe 2"
  type_line "put"
  wait_for "Numb:"
  keys -l "x1"
  keys C-a C-d
  keys Enter
  wait_for "Value:"
  keys -l "wrong"
  keys C-u
  keys -l "right"
  keys Enter
  wait_until "the second value prompt" cursor_line_is "Value:"
  keys -l "two"
  keys C-r
  keys -l "x"
  keys Enter
  type_line "1"
  wait_for "twox"
  expect_line "^right$"
  type_line "put"
  wait_until "the address prompt" cursor_line_is "Numb:"
  keys -l "2"
  keys Enter
  wait_until "the value prompt" cursor_line_is "Value:"
  keys C-d
  wait_until "Ctrl-D cancelled the prompt" cursor_line_is '\\safe>'
  type_line "2"
  wait_for "Record 2 not found."
  # Two different passwords: nothing changes, the entry stays open.
  type_line "pass"
  wait_for "safe Password:"
  type_line "one"
  wait_for "safe Password again:"
  type_line "two"
  wait_for "The passwords differ: nothing changed."
  type_line "cd \\"
  type_line "cd safe"
  wait_until "the entry opened without a password" cursor_line_is '\\safe>'
  [[ $(screen | grep -A1 -F '\>cd safe' | tail -1) == '\safe  records: 1 '* ]] ||
    fail "cd safe did not open the entry at once"
  # abc, Ctrl-U, pw2: the password is pw2, and the field never showed more
  # than masks.
  type_line "pass"
  wait_until "the password prompt" cursor_line_is "safe Password:"
  keys -l "abc"
  keys C-u
  keys -l "pw2"
  wait_until "three masks" cursor_line_is 'safe Password:\*\*\*'
  keys Enter
  wait_for "safe Password again:"
  type_line "pw2"
  type_line "cd \\"
  type_line "cd safe"
  wait_until "the password asked" cursor_line_is "safe Password:"
  keys C-d
  wait_for "Incorrect password !"
  wait_until "Ctrl-D cancelled, the program goes on" cursor_line_is '\\>'
  type_line "cd safe"
  wait_until "the password asked again" cursor_line_is "safe Password:"
  type_line "pw2"
  wait_for "\\safe  records: 1"
  expect_no "abc"
}

# A control key without a meaning at the command prompt sounds the bell and
# types nothing; the line runs as typed around it.
bell_rang() { [[ $(tmux -L "$socket" display-message -p '#{window_bell_flag}') == 1 ]]; }
case_unbound_control_key() {
  start
  bell_rang && fail "the bell rang before any key"
  keys -l "echo a"
  keys C-r
  keys -l "b"
  wait_until "the bell rang" bell_rang
  keys Enter
  wait_for "ab"
  expect_line "^ab$"
}

# -c at a terminal: standard output and standard error are the one screen,
# so a failure shows there once, not once more as its copy.
case_command_line_failure_once() {
  TV_WAIT_FOR="[ended]" start "-c frob -c 'echo after'"
  expect_line '^Not a command: frob$'
  [[ $(screen | grep -c 'frob') == 1 ]] || fail "the failure shows more than once"
  expect_line '^after$'
  expect_line '^\[status 1\]$'
}

# A paste longer than the field takes: the bell, a notice of what was not
# taken, and the Enter that came with the paste does not run the line; Esc
# drops it, and nothing is stored.
case_paste_too_long() {
  start
  type_line "new p.zoz"
  wait_for "[p.zoz V2.0]"
  type_line "md a"
  wait_for '\a>'
  keys -l "put 1 $(xs 600)"$'\r'
  wait_for "past them is not taken."
  wait_until "the bell rang" bell_rang
  expect_line '^  \*\* The line takes at most 395 bytes: what was typed past them is not taken\. *$'
  expect_no 'records: 1'
  keys Escape
  type_line "dir"
  sleep 0.3
  expect_no '^1  '
  type_line "echo still here"
  wait_for "still here"
}

# The history lasts: lines entered at the prompt are in the file after the
# run (mode 0600; no password, no empty line, no repeat) and come back with
# Up in the next run.  TESSARAVAULT_HISTORY= keeps none.
case_lasting_history() {
  local file="$work/state/tessaravault/history"
  start
  type_line "echo first"
  type_line "echo first"
  type_line ""
  type_line "new h.zoz"
  wait_for "[h.zoz V2.0]"
  type_line "md box"
  type_line "cd box"
  type_line "pass"
  wait_for "Password:"
  type_line "hidden-word"
  wait_for "Password again:"
  type_line "hidden-word"
  keys -l "echo abandoned"
  keys Escape
  sleep 0.1
  keys M-x
  wait_for "[ended]"
  [[ -f $file ]] || fail "no history file"
  [[ $(stat -c %a "$file") == 600 ]] || fail "the history file is not mode 0600"
  [[ $(cat "$file") == $'echo first\nnew h.zoz\nmd box\ncd box\npass' ]] ||
    fail "history file holds: $(cat "$file")"
  new_socket lasting_history_again
  start
  keys Up
  wait_until "Up brings the last line of the run before" cursor_line_is "pass"
  keys Up Up
  wait_until "and the ones before it" cursor_line_is "md box"
  keys M-x
  wait_for "[ended]"
  rm -rf "$work/state"
  new_socket lasting_history_off
  TV_ENV="TESSARAVAULT_HISTORY=" start
  type_line "echo not-kept"
  keys M-x
  wait_for "[ended]"
  [[ ! -e $work/state ]] || fail "TESSARAVAULT_HISTORY= still wrote a history"
}

# help NAME shows the section of one command, for its synonyms too; the
# line under the banner says what to do while no container is open.
case_help_sections() {
  start
  expect_line "^No container is open: new NAME creates one"
  type_line "help mkdir"
  wait_for "Creates an entry."
  expect_line "^md <path>"
  expect_no "Space: page"
  expect_no "CONTAINERS"
  new_socket help_sections_pager
  TV_ENV="PAGER=cat" start
  keys F1
  wait_for "and dump write in the current directory or where the name says, rebuild"
  type_line "echo after-pager"
  wait_for "after-pager"
  new_socket help_sections_container
  start "$work/program/demo.vor"
  sleep 0.3
  expect_no "No container is open: new NAME"
}

# The drawn tree shows the PC's line-drawing characters at a UTF-8
# terminal, and ASCII stand-ins at one that is not.
case_drawn_tree() {
  start
  type_line "new t.zoz"
  wait_for "[t.zoz V2.0]"
  type_line "md a"
  type_line "md b"
  type_line "cd \\"
  type_line "md c"
  type_line "cd \\"
  type_line "tree"
  wait_for "└── c"
  expect_line '^├── a  records: 0  children: 1$'
  expect_line '^│   └── b  records: 0  children: 0$'
  new_socket drawn_tree_latin
  TV_ENV="LC_ALL=C" TV_LANG=C start
  type_line "new u.zoz"
  wait_for "[u.zoz V2.0]"
  type_line "md a"
  type_line "cd \\"
  type_line "tree"
  wait_for '`-- a  records: 0  children: 0'
}

cases=("$@")
if ((${#cases[@]} == 0)); then
  cases=(function_keys esc_and_alt_x ctrl_c selection_and_clipboard history long_line_scrolls
         password_mask_and_colours chinese f8_reload no_color resize_while_typing narrow_pane
         narrow_wide_characters chinese_editing tab_completion line_keys lasting_history
         help_sections resize_narrower ctrl_alt_keys drawn_tree line_keys_at_other_prompts
         unbound_control_key paste_too_long command_line_failure_once)
fi
for case_name in "${cases[@]}"; do
  new_socket "$case_name"
  "case_$case_name"
done
exit $((failures > 0))
