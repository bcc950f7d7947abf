#!/usr/bin/env bash
# A file size limit (ulimit -f) stops a write into the container: the
# program reports it, and the container stays as it was before, opens and
# passes the independent walk.
#
# usage: size_limit_test.sh <program> <data dir> <container_check>
set -euo pipefail
checker=$(realpath "$3")
source "$(dirname "$0")/common.sh" "$@"
export TZ=UTC
head -c 20000 /dev/zero | tr '\0' 'b' > big.txt

printf 'new s.zoz\nmd a\nput 1 small\n' | ./tessaravault > /dev/null
"$checker" s.zoz > before.txt
cp s.zoz kept.zoz

# 16 KiB at most: a value of 20000 bytes cannot be written.
out=$( (ulimit -f 16; printf 'open s.zoz\ncd \\a\nload 2 big.txt\n' | ./tessaravault) 2>&1 || true)
if ! grep -q 'cannot be written' <<< "$out"; then
  echo "the failed write was not reported:" >&2
  echo "$out" >&2
  exit 1
fi
if ! cmp -s s.zoz kept.zoz; then
  echo "the container changed although its write failed" >&2
  exit 1
fi
"$checker" s.zoz > after.txt
diff before.txt after.txt
listing=$(printf 'open s.zoz\ncd \\a\ntype 1\n' | ./tessaravault)
grep -q '^small' <<< "$listing" || { echo "record 1 is lost: $listing" >&2; exit 1; }
