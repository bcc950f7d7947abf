#!/usr/bin/env bash
# What another user can plant beside a container, through the real
# program: a FIFO or a symbolic link at the rebuild's work file, at
# Display.txt, at a new container's name or at a program file is refused
# with a line that says what it is, and nothing waits on a FIFO (every run
# is under a time limit: a run that waits fails the test instead of
# hanging it) or writes through a link.  A rebuild keeps the container's
# permission bits (and, as root, its owner), and a container named
# through a link is rebuilt where the link leads, the link kept.
#
# usage: files_safety_test.sh <program> <data dir> [owner]
# With "owner" only the owner case runs (as root; skipped, 77, otherwise).
# The scratch directory with the program and its files, as the signal
# tests make it.
source "$(dirname "$0")/../signals/common.sh" "$@"

failed=0
fail() {
  echo "$*" >&2
  failed=1
}

# run <input> <args...>: the program under a time limit; its status in
# $status (124 or 137 when it had to be stopped), standard error in err.
run() {
  local input=$1
  shift
  status=0
  printf '%b' "$input" | timeout -k 2 5 ./tessaravault -q "$@" > out 2> err || status=$?
  if ((status == 124 || status == 137)); then fail "waited on something: $input"; fi
}

# fresh <name>: a container with entry a and records 1 and 2, one of them
# deleted (so a rebuild has waste to drop).
fresh() {
  rm -f "$1" "$1-journal"
  run "new $1\nmd a\nput 1 one\nput 2 two\nput 3 three\ndel 3\nquit\n"
  ((status == 0)) || fail "could not make $1: $(cat err)"
}

# records <name>: what type shows of records 1 and 2 of \a.
records() { run "open $1\ncd \\\\a\ntype 1\ntype 2\nquit\n"; grep -E '^(one|two)$' out | tr '\n' ' '; }

owner_case() {
  if [[ $(id -u) != 0 ]]; then
    echo "not root: the owner case is skipped" >&2
    exit 77
  fi
  fresh owned.zoz
  chown nobody: owned.zoz
  chmod 0640 owned.zoz
  local before
  before=$(stat -c '%U:%G %a' owned.zoz)
  run 'open owned.zoz\nrebuild\nquit\n'
  ((status == 0)) || fail "rebuild of nobody's container: status $status: $(cat err)"
  [[ $(stat -c '%U:%G %a' owned.zoz) == "$before" ]] ||
    fail "a rebuild by root turned $before into $(stat -c '%U:%G %a' owned.zoz)"
  [[ $(records owned.zoz) == "one two " ]] || fail "nobody's container lost its records"
}

if [[ ${3:-} == owner ]]; then
  owner_case
  exit "$failed"
fi

# --- The rebuild's work file --------------------------------------------
work_file='cmpr_tmp.&1~'
echo 'private' > victim
for kind in FIFO link; do
  fresh r.zoz
  rm -f "$work_file"
  if [[ $kind == FIFO ]]; then
    mkfifo "$work_file"
    said="$work_file is a FIFO, not a file: not used; r.zoz is kept as it is"
  else
    ln -s victim "$work_file"
    said="$work_file is a symbolic link, not a file: not used; r.zoz is kept as it is"
  fi
  run 'open r.zoz\nrebuild\nquit\n'
  ((status == 1)) || fail "rebuild at a $kind: status $status, not 1"
  grep -qF "Fail to rebuild: $said" err || fail "rebuild at a $kind says: $(cat err)"
  [[ $kind == FIFO && -p $work_file || $kind == link && -L $work_file ]] ||
    fail "the $kind at the work file's name was not left as it is"
  [[ $(cat victim) == private ]] || fail "the rebuild wrote through the link"
  [[ $(records r.zoz) == "one two " ]] || fail "the container lost its records ($kind)"
  rm -f "$work_file"
done

# --- A rebuild keeps the container's permission bits ----------------------
for mode in 600 640 664; do
  fresh m.zoz
  chmod "$mode" m.zoz
  run 'open m.zoz\nrebuild\nquit\n'
  ((status == 0)) || fail "rebuild of a $mode container: status $status: $(cat err)"
  [[ $(stat -c %a m.zoz) == "$mode" ]] || fail "a rebuild turned $mode into $(stat -c %a m.zoz)"
done

# --- A container named through a link ------------------------------------
mkdir -p shelf
rm -f real.zoz link.zoz
fresh shelf/real.zoz
ln -s shelf/real.zoz link.zoz
run 'open link.zoz\ncd \\a\nput 7 seven\nrebuild\nquit\n'
((status == 0)) || fail "rebuild through a link: status $status: $(cat err)"
[[ -L link.zoz && $(readlink link.zoz) == shelf/real.zoz ]] || fail "the link is no longer the link"
[[ -f shelf/real.zoz && ! -L shelf/real.zoz ]] || fail "the real file is gone"
# While the session runs, its journal lies beside the real file.
{
  printf 'open link.zoz\ncd \\a\nput 8 eight\n'
  sleep 1
  if [[ -e shelf/real.zoz-journal && ! -e link.zoz-journal ]]; then echo beside > journal_seen; fi
  printf 'quit\n'
} | timeout -k 2 5 ./tessaravault -q > out 2> err || fail "the session through a link failed"
[[ -e journal_seen ]] || fail "the journal of a linked container is not beside the real file"
run 'open shelf/real.zoz\ncd \\a\ntype 7\nquit\n'
grep -qx seven out || fail "the real file has not got the session's record: $(cat out err)"
[[ ! -e link.zoz-journal && ! -e shelf/real.zoz-journal && ! -e "$work_file" &&
   ! -e "shelf/$work_file" ]] || fail "a journal or work file was left behind: $(ls -a . shelf)"

# --- Display.txt and a new container's name --------------------------------
fresh e.zoz
for kind in FIFO link; do
  rm -f Display.txt
  if [[ $kind == FIFO ]]; then mkfifo Display.txt; else ln -s victim Display.txt; fi
  run 'open e.zoz\ncd \\a\nexport 1\nquit\n'
  ((status == 1)) || fail "export to a $kind: status $status, not 1"
  grep -qF 'Display.txt is ' err || fail "export to a $kind says: $(cat err)"
  [[ $(cat victim) == private ]] || fail "export wrote through the link"

  rm -f n.zoz
  if [[ $kind == FIFO ]]; then mkfifo n.zoz; else ln -s victim n.zoz; fi
  run 'new n.zoz\ny\nquit\n'
  ((status == 1)) || fail "new at a $kind: status $status, not 1"
  grep -qF 'n.zoz is ' err || fail "new at a $kind says: $(cat err)"
  [[ $(cat victim) == private ]] || fail "new emptied the file the link leads to"
done
rm -f Display.txt n.zoz

# --- Program files that are only read -------------------------------------
mv tessarav.hlp tessarav.hlp.kept
mkfifo tessarav.hlp
run 'help\nquit\n'
mv tessarav.hlp.kept tessarav.hlp 2> /dev/null || true
rm -f tessarav.hlp.kept

exit "$failed"
