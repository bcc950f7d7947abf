#!/usr/bin/env bash
# The program's text files in a shared directory, with a second user: a
# command file another user planted in a sticky directory (one that makes
# type a delete) is passed over with a notice, and so are the message and
# help files beside it; the program reads its own and type shows the record
# and leaves it.  A user's own files in the current directory are read.
# Runs as root, which can act as a second user (nobody); skipped otherwise.
#
# usage: program_files_test.sh <program> <data dir>
set -euo pipefail
export LC_ALL=C
program=$(realpath "$1")
data_dir=$(realpath "$2")
if [[ $(id -u) != 0 ]] || ! command -v setpriv > /dev/null; then
  echo "needs root and setpriv to act as a second user: skipped" >&2
  exit 77
fi
other=65534
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir -m 755 "$work/program"
cp "$program" "$work/program/tessaravault"
cp "$data_dir"/* "$work/program/"
chmod 644 "$work/program"/*.*
mkdir -m 1777 "$work/shared"
as_other() { setpriv --reuid=$other --regid=$other --clear-groups -- "$@"; }

failed=0
fail() {
  echo "$*" >&2
  failed=1
}

# The other user's files: type deletes, and the messages and help say so.
as_other bash -c "cd '$work/shared' && umask 022 &&
  sed 's/30type/13type/' '$work/program/srlcmds.txt' > srlcmds.txt &&
  printf 'planted\n' > tessarav.chr && printf 'TYPE  planted help\n' > tessarav.hlp"

session=$'new c.zoz\nmd box\nput 1 one\ntype 1\ntype 1\nhelp type\nquit\n'
run() { env -i PATH=/usr/bin:/bin TERM=dumb "$@"; }

out=$(cd "$work/shared" && printf '%s' "$session" | run "$work/program/tessaravault")
for file in tessarav.chr srlcmds.txt tessarav.hlp; do
  [[ $out == *"** $file in . belongs to another user: passed over"* ]] ||
    fail "no notice for the other user's $file: $out"
done
[[ $out == *$'type 1\none\n\\box>type 1\none\n'* ]] ||
  fail "type did not show the record twice: $out"
[[ $out != *planted* ]] || fail "a planted file was read: $out"

# The other user running the program in its own directory reads its own
# files: there type deletes.
mkdir -m 755 "$work/theirs"
cp "$work/shared/srlcmds.txt" "$work/theirs/"
chown -R $other:$other "$work/theirs"
out=$(cd "$work/theirs" && printf '%s' "$session" | as_other env -i PATH=/usr/bin:/bin TERM=dumb \
  "$work/program/tessaravault") || true
[[ $out != *"passed over"* ]] || fail "the user's own file was passed over: $out"
[[ $out == *$'type 1\n\\box>type 1\nRecord 1 not found.'* ]] ||
  fail "the user's own command file was not read: $out"

# Made writable by its group, the user's own file is passed over too.
chmod 664 "$work/theirs/srlcmds.txt"
rm "$work/theirs/c.zoz"
out=$(cd "$work/theirs" && printf '%s' "$session" | as_other env -i PATH=/usr/bin:/bin TERM=dumb \
  "$work/program/tessaravault")
[[ $out == *"** srlcmds.txt in . is writable by others: passed over"* ]] ||
  fail "no notice for a file its group may write: $out"
[[ $out == *$'type 1\none\n\\box>type 1\none\n'* ]] ||
  fail "type did not show the record twice: $out"

exit $failed
