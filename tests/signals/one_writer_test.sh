#!/usr/bin/env bash
# A container open in one process cannot be opened by a second one: the
# second open says so and changes nothing.
#
# usage: one_writer_test.sh <program> <data dir>
source "$(dirname "$0")/common.sh" "$@"
printf 'new s.zoz\nmd a\nquit\n' | ./tessaravault > /dev/null
mkfifo in
./tessaravault s.zoz < in > first.out 2>&1 &
pid=$!
exec 3> in
# The first holds the container once its prompt (\a>, the entry it was left
# in) shows; a loaded machine may take a while.
for _ in $(seq 1 1000); do grep -q '^\\a>' first.out 2>/dev/null && break; sleep 0.01; done
grep -q '^\\a>' first.out || { echo "the first program never showed its prompt" >&2; exit 1; }
before=$(od -An -tx1 s.zoz)
# Its two refusals are failures: it ends with status 1.
second=$(printf 'open s.zoz\nnew s.zoz\ny\n' | ./tessaravault 2>&1) && { echo "the refused opens ended with status 0" >&2; exit 1; }
exec 3>&-
wait "$pid"
grep -q 'is open in another program' <<< "$second" || { echo "$second" >&2; exit 1; }
[[ $(grep -c 'is open in another program' <<< "$second") -eq 2 ]] || { echo "$second" >&2; exit 1; }
after=$(od -An -tx1 s.zoz)
[[ $before == "$after" ]] || { echo "the second program changed the file" >&2; exit 1; }
# Once the first has ended, the container opens.
printf 'open s.zoz\n' | ./tessaravault | grep -q '\[s.zoz V2.0\]'
