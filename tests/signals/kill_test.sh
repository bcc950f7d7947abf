#!/usr/bin/env bash
# A program killed (SIGKILL: no chance to close) while it waits at the
# prompt leaves a container that opens and holds every command that had
# completed.
#
# usage: kill_test.sh <program> <data dir>
source "$(dirname "$0")/common.sh" "$@"
mkfifo in
./tessaravault < in > out 2>&1 &
pid=$!
exec 3> in
printf 'new k.zoz\nmd a\nput 1 first\nput 2 second\ncd \\\nmd b\ncd \\a\nput 3 third\n' >&3
await_prompt_after 'put 3 third' out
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
