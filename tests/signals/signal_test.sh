#!/usr/bin/env bash
# SIGTERM, SIGHUP and SIGINT that come while the program waits for input in
# batch mode end it as Alt-X does, closing the container, so what the
# commands did is in the file; but with status 128 + the signal's number,
# and without the rebuild that the close would otherwise start.
#
# usage: signal_test.sh <program> <data dir>
source "$(dirname "$0")/common.sh" "$@"

waste=$(printf 'w%.0s' $(seq 1 300))
for signal in TERM HUP INT; do
  rm -f s.zoz in out
  mkfifo in
  ./tessaravault < in > out 2>&1 &
  pid=$!
  exec 3> in
  # Records stored and deleted again: more waste than the close allows.
  printf 'new s.zoz\nmd a\nput 2 %s\nput 3 %s\ndel 2\ndel 3\nwaste 0\nput 1 x\n' \
    "$waste" "$waste" >&3
  # Wait for the prompt after the last command: the program waits for input.
  await_prompt_after '^\\a>put 1 x' out
  sleep 0.1
  kill -"$signal" "$pid"
  status=0
  wait "$pid" || status=$?
  exec 3>&-
  expected=$((128 + $(kill -l "$signal")))
  if [[ $status -ne $expected ]]; then
    echo "SIG$signal: the program ended with status $status, not $expected" >&2
    exit 1
  fi
  # A rebuild would have dropped the deleted value from the file.
  if ! grep -q "$waste" s.zoz || grep -q Rebuild out; then
    echo "SIG$signal: the close rebuilt the container" >&2
    cat out >&2
    exit 1
  fi
  # The header rest was written at close: entryCount (offset 39) is 1 and
  # totalRecords (offset 35) is 1.
  entries=$(od -An -tu4 -j39 -N4 s.zoz | tr -d ' ')
  records=$(od -An -tu4 -j35 -N4 s.zoz | tr -d ' ')
  if [[ $entries != 1 || $records != 1 ]]; then
    echo "SIG$signal: the container was not closed (entries '$entries', records '$records')" >&2
    cat out >&2
    exit 1
  fi
done
