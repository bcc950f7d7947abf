#!/usr/bin/env bash
# SIGTERM, SIGHUP and SIGINT end the program in batch mode as Alt-X does:
# the container is closed, so what the commands did is in the file.
#
# usage: signal_test.sh <program> <data dir>
source "$(dirname "$0")/common.sh" "$@"

for signal in TERM HUP INT; do
  rm -f s.zoz in out
  mkfifo in
  ./tessaravault < in > out 2>&1 &
  pid=$!
  exec 3> in
  printf 'new s.zoz\nmd a\nput 1 x\n' >&3
  # Wait for the prompt after the last command: the program waits for input.
  await_prompt_after '^\\a>put 1 x' out
  sleep 0.1
  kill -"$signal" "$pid"
  status=0
  wait "$pid" || status=$?
  exec 3>&-
  if [[ $status -ne 0 ]]; then
    echo "SIG$signal: the program ended with status $status" >&2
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
