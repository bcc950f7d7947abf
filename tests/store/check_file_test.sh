#!/usr/bin/env bash
# tessaravault --check through the real program: containers it made in
# every format are sound (status 0), a damaged one is not (status 1, a
# fault line with its position), a file that is no container or none at
# all gives status 2 and a message on standard error.  The check never
# writes: the container's bytes and modification time stay as they were,
# no file appears or goes in its directory, and a journal left beside it
# by a killed session is reported and left for the next open.
#
# usage: check_file_test.sh <program> <data dir>
set -euo pipefail
export LC_ALL=C TZ=UTC
program=$(realpath "$1")
data_dir=$(realpath "$2")
work=$(mktemp -d)
trap 'exec 3>&- 2>/dev/null; rm -rf "$work"' EXIT
cp "$program" "$work/tessaravault"
cp "$data_dir"/* "$work/"
# The containers lie apart from the program and the check's output, so
# that the directory holds only what the check must not touch.
mkdir "$work/box"
cd "$work/box"
out=$work/out.txt
err=$work/err.txt

fail() {
  echo "$1" >&2
  [[ -f $out ]] && { echo "--- output" >&2; cat "$out" >&2; }
  exit 1
}

# The state the check must leave: every name in the directory with its
# size, modification time (to the nanosecond) and contents.
snapshot() {
  for f in *; do
    printf '%s %s %s\n' "$f" "$(stat -c '%s %y' -- "$f")" "$(md5sum < "$f")"
  done
}

# check NAME STATUS: runs the check, which must end with STATUS and leave
# the directory as it was.
check() {
  local before status=0
  before=$(snapshot)
  ../tessaravault --check "$1" > "$out" 2> "$err" || status=$?
  ((status == $2)) || fail "--check $1 ended with $status, not $2"
  [[ $(snapshot) == "$before" ]] || fail "--check $1 changed the directory"
}

for format in 0 1 2 3; do
  {
    echo "new f$format.zoz -v=$format"
    echo 'md a'
    echo 'put 1 one'
    echo 'put 2 two'
    echo 'del 2'
    echo 'cd \'
    echo 'md \a\b'
    echo 'cd \'
    echo 'md \gone'
    echo 'cd \'
    echo 'rd \gone'
    if ((format >= 2)); then
      echo 'md \safe'
      echo 'put 1 hidden'
      echo 'pass'
      echo 'pw'
    fi
    echo 'quit'
  } | ../tessaravault > /dev/null
  # Any write would make the time now.
  touch -d '2001-02-03 04:05:06.789' "f$format.zoz"
  check "f$format.zoz" 0
  tail -n 1 "$out" | grep -q "^f$format.zoz: sound: format $format, " || fail "f$format.zoz is not sound"
  if ((format >= 2)); then
    grep -q '^note at [0-9]*: \\safe is protected' "$out" || fail "no note of the protected entry"
  fi
done

# The default extensions, as the open tries them.
check f3 0
grep -q '^f3.zoz: sound' "$out" || fail "--check f3 did not find f3.zoz"

# A top-level node whose own position is wrong.
cp f1.zoz bad.zoz
printf '\x63' | dd of=bad.zoz bs=1 seek=$((51 + 28)) conv=notrunc status=none
check bad.zoz 1
grep -qx 'fault at 79: \\a: selfPos 99, but the node lies at 51' "$out" || fail "the fault is not reported"
tail -n 1 "$out" | grep -q '^bad.zoz: 1 fault: format 1, ' || fail "no summary of the fault"

# No container, no file.
printf 'PK\003\004 a zip file' > zip.zoz
check zip.zoz 2
[[ ! -s "$out" && $(cat "$err") == 'tessaravault: zip.zoz is not a container' ]] ||
  fail "zip.zoz: $(cat "$err")"
check nothere 2
[[ $(cat "$err") == 'tessaravault: cannot find nothere (also tried .zoz and .voz)' ]] ||
  fail "nothere: $(cat "$err")"

# A session killed after a change leaves its journal: reported, not applied.
fifo=$work/in
session=$work/session.txt
mkfifo "$fifo"
../tessaravault < "$fifo" > "$session" 2>&1 &
pid=$!
exec 3> "$fifo"
printf 'open f3.zoz\ncd \\a\nput 7 seven\n' >&3
for _ in $(seq 1 300); do
  [[ -e f3.zoz-journal ]] && grep -q 'put 7 seven' "$session" && tail -c 1 "$session" | grep -q '>' && break
  sleep 0.01
done
kill -KILL "$pid"
wait "$pid" 2> /dev/null || true
exec 3>&-
[[ -e f3.zoz-journal ]] || fail "the killed session left no journal"
touch -d '2001-02-03 04:05:06.789' f3.zoz f3.zoz-journal
check f3.zoz 0
grep -q '^note: f3.zoz-journal lies beside it' "$out" || fail "the journal is not reported"
# The next open deals with it.
printf 'open f3.zoz\nquit\n' | ../tessaravault > /dev/null
[[ ! -e f3.zoz-journal ]] || fail "the open left the journal"
check f3.zoz 0
echo "every check sound where it should be, and nothing written"
