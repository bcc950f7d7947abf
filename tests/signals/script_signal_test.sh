#!/usr/bin/env bash
# SIGTERM, SIGINT and SIGHUP end a running script at its next line, however
# long it is: a script run from batch input, the lines of -c, a start-up
# script and a record's script.  The program ends within a second of the
# signal with status 128 + the signal's number, the container closed and
# sound, nothing after the script run, and the stop said where it was.
#
# usage: script_signal_test.sh <program> <data dir>
source "$(dirname "$0")/common.sh" "$@"

# A script of 200,000 record lines, and one that runs it in 50 new entries:
# far longer than any run of this test waits.
seq 1 200000 | sed 's/.*/&=value&/' > long.vor
for i in $(seq 1 50); do printf 'cd \\\nmd e%d\nrun long.vor\n' "$i"; done > loop.vor
printf 'run loop.vor\n' > record.txt
printf 'new s.zoz\nrun loop.vor\n' > start.vor

# now_ms: the clock in milliseconds.
now_ms() { echo $(($(date +%s%N) / 1000000)); }

failures=0
fail() {
  echo "FAIL [$mode SIG$signal]: $*" >&2
  echo "--- stderr:" >&2
  cat err >&2
  failures=$((failures + 1))
}

# start MODE: runs the program in the background as MODE says; pid is its
# process.
start() {
  case $1 in
    batch)
      printf 'new s.zoz\nrun loop.vor\necho after\n' > input
      ./tessaravault -q < input > out 2> err &
      ;;
    lines)
      ./tessaravault -c 'new s.zoz' > /dev/null 2>&1
      ./tessaravault s.zoz -c 'run loop.vor' -c 'echo after' < /dev/null > out 2> err &
      ;;
    startup)
      printf 'echo after\n' > input
      ./tessaravault -q start.vor < input > out 2> err &
      ;;
    record)
      printf 'new s.zoz\nmd r\nload 2005 record.txt\nautorun\necho after\n' > input
      ./tessaravault -q < input > out 2> err &
      ;;
  esac
  pid=$!
}

for mode in batch lines startup record; do
  for signal in TERM INT HUP; do
    rm -f s.zoz out err input
    start "$mode"
    # The script is running once the container has grown past a megabyte.
    for _ in $(seq 1 500); do
      (($(stat -c %s s.zoz 2>/dev/null || echo 0) > 1000000)) && break
      sleep 0.01
    done
    sent=$(now_ms)
    kill -"$signal" "$pid"
    # Three seconds at most, then the program is killed and the case fails.
    for _ in $(seq 1 300); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.01
    done
    if kill -0 "$pid" 2>/dev/null; then
      kill -KILL "$pid"
      wait "$pid" || true
      fail "the program did not end"
      continue
    fi
    status=0
    wait "$pid" || status=$?
    took=$(($(now_ms) - sent))
    expected=$((128 + $(kill -l "$signal")))
    ((status == expected)) || fail "status $status, not $expected"
    ((took < 1000)) || fail "the program took $took ms to end"
    # Said as coming from the line that ran the stopped script.
    grep -qE "^loop\.vor:[0-9]+: Stopped by SIG$signal before line [0-9]+ of long\.vor$" err ||
      fail "no stop on standard error"
    grep -q after out && fail "what came after the script ran"
    check=$(./tessaravault --check s.zoz) || fail "the container is not sound: $check"
  done
done
exit $((failures > 0))
