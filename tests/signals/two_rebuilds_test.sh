#!/usr/bin/env bash
# Two programs in one directory rebuild their containers at the same
# moment (both close with more waste than the limit): they share the work
# file's name, so at most one rebuilds at a time and the other keeps its
# container as it is ("Fail to rebuild" and why) and ends with status 1.
# Neither loses a record, both files pass the independent walk, and no work
# file is left.  Then a work file locked by another process: the close goes
# on without its rebuild, and the run fails.
#
# usage: two_rebuilds_test.sh <program> <data dir> <container_check>
set -euo pipefail
checker=$(realpath "$3")
source "$(dirname "$0")/common.sh" "$@"
export TZ=UTC
work_file='cmpr_tmp.&1~'

# A container with 1000 records of 120 bytes, every other one deleted; the
# waste limit is high while it is made, so that its close does not rebuild.
value=$(head -c 120 /dev/zero | tr '\0' 'v')
make_container() {
  {
    echo "new $1"
    echo "md a"
    echo "waste 65535"
    for i in $(seq 1 1000); do echo "put $i $value"; done
    for i in $(seq 1 2 1000); do echo "del $i"; done
    echo "quit"
  } | ./tessaravault > /dev/null
}
make_container a.zoz
make_container b.zoz
"$checker" a.zoz > a.tree
cmp -s a.tree <("$checker" b.zoz) || { echo "the two samples differ" >&2; exit 1; }
cp a.zoz a.kept
cp b.zoz b.kept

fail() {
  echo "$1" >&2
  for f in a.out b.out; do echo "--- $f" >&2; cat "$f" >&2 || true; done
  exit 1
}

rebuilt=0
refused=0
for round in $(seq 1 8); do
  cp a.kept a.zoz
  cp b.kept b.zoz
  rm -f in_a in_b
  mkfifo in_a in_b
  ./tessaravault a.zoz < in_a > a.out 2>&1 &
  pid_a=$!
  ./tessaravault b.zoz < in_b > b.out 2>&1 &
  pid_b=$!
  exec 5> in_a 6> in_b
  printf 'waste 0\n' >&5
  printf 'waste 0\n' >&6
  await_prompt_after 'waste 0' a.out
  await_prompt_after 'waste 0' b.out
  # Both closes (and their rebuilds) start at once.
  printf 'quit\n' >&5
  printf 'quit\n' >&6
  exec 5>&- 6>&-
  status_a=0
  status_b=0
  wait "$pid_a" || status_a=$?
  wait "$pid_b" || status_b=$?
  for c in a b; do
    status_of_c=status_$c
    status=${!status_of_c}
    "$checker" "$c.zoz" > "$c.now" || fail "round $round: $c.zoz is not sound"
    cmp -s a.tree "$c.now" || fail "round $round: $c.zoz lost records"
    # Refused: the other's work file was in use, or was made between this
    # one's look and its own making (then the making fails).
    if grep -q 'Fail to rebuild' "$c.out"; then
      ((status == 1)) || fail "round $round: program $c ended with status $status, not 1"
      refused=$((refused + 1))
      cmp -s "$c.zoz" "$c.kept" || fail "round $round: $c.zoz changed without its rebuild"
    else
      ((status == 0)) || fail "round $round: program $c failed (status $status)"
      (( $(stat -c %s "$c.zoz") < $(stat -c %s "$c.kept") )) || fail "round $round: $c.zoz not rebuilt"
      rebuilt=$((rebuilt + 1))
    fi
  done
  # Each locks its work file before its first byte: when both make it at
  # the same moment, the one that loses finds its new file taken by the
  # other, which removes it as an empty left-over, and the winner's takes
  # the container's name.  Nothing is left, empty or not.
  if [[ -e $work_file ]]; then
    fail "round $round: a work file of $(stat -c %s "$work_file") bytes was left behind"
  fi
done
echo "two rebuilds at once: $rebuilt rebuilt, $refused refused while the other ran"

# A work file that another process holds locked is neither removed nor
# replaced; the close keeps its container and says why.
cp a.kept a.zoz
python3 -c '
import fcntl, sys, time
f = open(sys.argv[1], "w")
f.write("half a copy")
f.flush()
fcntl.flock(f, fcntl.LOCK_EX)
open("locked", "w").close()
time.sleep(60)
' "$work_file" &
holder=$!
for _ in $(seq 1 300); do [[ -e locked ]] && break; sleep 0.01; done
status=0
out=$(printf 'open a.zoz\nwaste 0\nquit\n' | ./tessaravault 2>&1) || status=$?
kill "$holder"
wait "$holder" 2> /dev/null || true
((status == 1)) || { echo "the run ended with status $status, not 1" >&2; exit 1; }
grep -q 'Fail to rebuild: cmpr_tmp.&1~ is in use by another rebuild; a.zoz is kept as it is' \
  <<< "$out" || { echo "$out" >&2; exit 1; }
cmp -s a.zoz a.kept || { echo "a.zoz changed without its rebuild" >&2; exit 1; }
[[ $(cat "$work_file") == 'half a copy' ]] || { echo "the locked work file was touched" >&2; exit 1; }
# Once the other's file is gone, the next close rebuilds.
rm "$work_file"
printf 'open a.zoz\nwaste 0\nquit\n' | ./tessaravault > /dev/null
(( $(stat -c %s a.zoz) < $(stat -c %s a.kept) )) || { echo "a.zoz was not rebuilt" >&2; exit 1; }
"$checker" a.zoz | cmp -s a.tree - || { echo "a.zoz lost records" >&2; exit 1; }
