#!/usr/bin/env bash
# A program killed (SIGKILL: no chance to close) while it waits at the
# prompt leaves a container that opens and holds every command that had
# completed.
#
# usage: kill_test.sh <program> <data dir>
set -euo pipefail
export LC_ALL=C
program=$(realpath "$1")
data_dir=$(realpath "$2")
work=$(mktemp -d)
trap 'exec 3>&- 2>/dev/null; rm -rf "$work"' EXIT
cp "$program" "$work/tessaravault"
cp "$data_dir"/* "$work/"
cd "$work"
mkfifo in
./tessaravault < in > out 2>&1 &
pid=$!
exec 3> in
printf 'new k.zoz\nmd a\nput 1 first\nput 2 second\ncd \\\nmd b\ncd \\a\nput 3 third\n' >&3
for _ in $(seq 1 300); do
  grep -q 'put 3 third' out 2>/dev/null && tail -c 3 out | grep -q '>' && break
  sleep 0.01
done
sleep 0.1
kill -KILL "$pid"
wait "$pid" 2>/dev/null || true
exec 3>&-
listing=$(printf 'open k.zoz\ndir -t\n' | ./tessaravault)
for want in '\\a  records: 3' '\\b  records: 0' '^1 ' '^2 ' '^3 '; do
  if ! grep -qE -- "$want" <<< "$listing"; then
    echo "after the kill the container lacks: $want" >&2
    echo "$listing" >&2
    exit 1
  fi
done
