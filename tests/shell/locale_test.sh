#!/usr/bin/env bash
# The program's GB2312 on the way out, through the real program.  In a UTF-8
# locale its own messages on standard error are UTF-8 (with -c, with -q, for
# --json and --dump), on a pipe too; the transcript on a pipe or in a file
# keeps the bytes as stored; a transcript that reaches a terminal (-c lines,
# or batch input from a file) is UTF-8.  In the C locale nothing is
# converted.
#
# usage: locale_test.sh <program> <data dir>
set -euo pipefail
export LC_ALL=C
program=$(realpath "$1")
data_dir=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/program" "$work/cwd"
cp "$program" "$work/program/tessaravault"
cp "$data_dir"/* "$work/program/"
cd "$work/cwd"

# run LANG ARGS...: the program with only LANG for a locale, its input from
# $work/input, its streams in $work/out and $work/err; $status its status.
: > "$work/input"
run() {
  local lang=$1
  shift
  status=0
  env -i PATH=/usr/bin:/bin HOME="$work" LANG="$lang" TERM=dumb TZ=UTC \
    "$work/program/tessaravault" "$@" < "$work/input" > "$work/out" 2> "$work/err" || status=$?
}

fail() {
  echo "$1" >&2
  for f in out err; do
    echo "--- $f" >&2
    od -An -c "$work/$f" >&2
  done
  exit 1
}

# expect FILE TEXT WHAT: FILE holds exactly the bytes of TEXT (printf %b).
expect() {
  printf '%b' "$2" > "$work/expected"
  cmp -s "$work/expected" "$work/$1" || fail "$3: $1 is not as expected"
}

gb_not_command='\xb2\xbb\xca\xc7\xc3\xfc\xc1\xee\xa3\xba'  # 不是命令：
gb_cannot_open='\xb2\xbb\xc4\xdc\xb4\xf2\xbf\xaa\xce\xc4\xbc\xfe'  # 不能打开文件
gb_name='\xd6\xd0\xce\xc4'  # 中文

# -c in Chinese: the transcript in a file keeps GB2312, the copy of the
# failure on standard error follows the locale.
run C.UTF-8 -chi -c frob
((status == 1)) || fail "-c frob ended with status $status"
expect out "${gb_not_command}frob\n" "-chi -c, UTF-8 locale"
expect err "-c 1: 不是命令：frob\n" "-chi -c, UTF-8 locale"
run C -chi -c frob
expect out "${gb_not_command}frob\n" "-chi -c, C locale"
expect err "-c 1: ${gb_not_command}frob\n" "-chi -c, C locale"

# The notice that is Chinese even in an English run, copied to standard
# error by -q.
printf 'run missing.vor\necho done\n' > "$work/input"
run C.UTF-8 -q
expect out "${gb_cannot_open}: missing.vor !\ndone\n" "-q, UTF-8 locale"
expect err "line 1: run missing.vor: 不能打开文件: missing.vor !\n" "-q, UTF-8 locale"
run C -q
expect err "line 1: run missing.vor: ${gb_cannot_open}: missing.vor !\n" "-q, C locale"
: > "$work/input"

# --json and --dump: their console is on standard error, all of it messages.
for action in --json --dump; do
  run C.UTF-8 -chi "$action" nothere.zoz
  ((status == 1)) || fail "$action ended with status $status"
  expect out "" "$action"
  expect err "找不到 nothere.zoz（也试过 .zoz 和 .voz）。\n" "$action, UTF-8 locale"
  run C -chi "$action" nothere.zoz
  iconv -f GB2312 -t UTF-8 "$work/err" > "$work/err_utf8" || fail "$action: standard error is not GB2312"
  cmp -s "$work/err_utf8" <(printf '找不到 nothere.zoz（也试过 .zoz 和 .voz）。\n') ||
    fail "$action, C locale: standard error is not the GB2312 message"
done

# A stored name goes to a file as stored, in any locale.
printf "new names.zoz\nmd ${gb_name}\ncd \\\\\nquit\n" > "$work/input"
run C -q
: > "$work/input"
run C.UTF-8 names.zoz -c tree
expect out "\\\\\n\`-- ${gb_name}  records: 0  children: 0\n" "tree to a file, UTF-8 locale"

# At a terminal: -c lines and batch input from a file, the pseudo-terminal
# in raw mode so that its bytes are the program's.
on_terminal() {
  python3 - "$@" <<'EOF'
import os, pty, subprocess, sys, tty
lang, stdin_name, *args = sys.argv[1:]
master, slave = pty.openpty()
tty.setraw(slave)
env = {"PATH": "/usr/bin:/bin", "HOME": os.environ["HOME"], "LANG": lang, "TERM": "dumb", "TZ": "UTC"}
with open(stdin_name, "rb") as stdin:
    done = subprocess.run(args, stdin=stdin, stdout=slave, stderr=subprocess.DEVNULL, env=env)
os.close(slave)
shown = b""
while True:
    try:
        data = os.read(master, 4096)
    except OSError:
        break
    if not data:
        break
    shown += data
sys.stdout.buffer.write(shown)
EOF
}
HOME=$work on_terminal C.UTF-8 /dev/null "$work/program/tessaravault" -chi -c frob > "$work/out"
expect out "不是命令：frob\n" "-chi -c at a UTF-8 terminal"
HOME=$work on_terminal C /dev/null "$work/program/tessaravault" -chi -c frob > "$work/out"
expect out "${gb_not_command}frob\n" "-chi -c at a C-locale terminal"
printf 'echo \xd6\xd0\xce\xc4\xd6\n' > "$work/commands"
HOME=$work on_terminal C.UTF-8 "$work/commands" "$work/program/tessaravault" -q -chi > "$work/out"
expect out "中文?\n" "batch input from a file at a UTF-8 terminal"

echo "locale: all cases passed"
