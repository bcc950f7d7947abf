#!/usr/bin/env bash
# A write error on standard output through the real program: on a full
# device (/dev/full) every way of running it says so once on standard
# error and ends with status 1; when the reader goes away early (head -c1)
# it ends without a word and with the status SIGPIPE gives (141), after
# closing the container soundly.
#
# usage: stdout_errors_test.sh <program> <data dir>
[[ -w /dev/full ]] || { echo "no /dev/full: skipped" >&2; exit 77; }
# The scratch directory with the program and its files, as the signal
# tests make it.
source "$(dirname "$0")/../signals/common.sh" "$@"

failed=0
fail() {
  echo "$*" >&2
  failed=1
}

# A container with one entry of many records: its listing, its document and
# its dump are each larger than a pipe holds.
{
  printf 'new big.zoz\nmd a -&=7\n'
  for ((i = 1; i <= 5000; ++i)); do printf 'put %d record number %d of the big entry\n' "$i" "$i"; done
  printf 'quit\n'
} | ./tessaravault -q -b > /dev/null
printf 'new small.zoz\nmd a\nput 1 one\nquit\n' | ./tessaravault -q -b > /dev/null

# The container was closed soundly: the check finds nothing, no journal is
# left, and it holds the records given (any number for "").
expect_closed() {
  local what=$1 container=$2 records=$3 report
  report=$(./tessaravault --check "$container") || fail "$what: the check of $container fails: $report"
  [[ -z $records || $report == *" $records record"* ]] ||
    fail "$what: $container does not hold $records records: $report"
  [[ ! -e $container-journal ]] || fail "$what: a journal is left beside $container"
}

# ---- A full device ----

expected='tessaravault: write error on standard output: No space left on device'
full_case() {
  local what=$1 input=$2
  shift 2
  local status=0
  printf '%b' "$input" | ./tessaravault "$@" > /dev/full 2> err || status=$?
  ((status == 1)) || fail "$what > /dev/full: status $status, not 1"
  # Exactly once, as the last line: what else went to standard error
  # (the shell's copies of failure messages) comes before it.
  [[ $(grep -c 'write error on standard output' err) == 1 && $(tail -n 1 err) == "$expected" ]] ||
    fail "$what > /dev/full: standard error is not the one line: $(cat err)"
}
full_case --help '' --help
full_case --version '' --version
full_case --check '' --check small.zoz
full_case --json '' --json small.zoz
full_case --dump '' --dump small.zoz
full_case '-c line' '' -c 'put 2 two' -c 'calc 1+2' small.zoz
expect_closed '-c line' small.zoz 2
# Whether the line runs depends on whether it is there before the first
# write: the output waits in a buffer until the input does.
full_case 'batch input' 'put 3 three\ncalc 1+2\n' small.zoz
expect_closed 'batch input' small.zoz ""
# The listing fills the output buffer, whose write fails while the rest of
# the input waits: the input ends there, so no command runs unseen after
# it, and the container is closed as at the end of the input.
full_case 'quiet batch input' 'cd /a\ndir\nput 5001 never\n' -q big.zoz
expect_closed 'quiet batch input' big.zoz 5000

# ---- The reader goes away ----

gone_case() {
  local what=$1 input=$2
  shift 2
  local statuses
  set +o pipefail
  printf '%b' "$input" | ./tessaravault "$@" 2> err | head -c1 > /dev/null
  statuses=("${PIPESTATUS[@]}")
  set -o pipefail
  ((statuses[1] == 141)) || fail "$what | head -c1: status ${statuses[1]}, not 141 (SIGPIPE)"
  [[ ! -s err ]] || fail "$what | head -c1: standard error is not empty: $(cat err)"
}
gone_case --json '' --json big.zoz
gone_case --dump '' --dump big.zoz
gone_case 'batch input' 'cd /a\ndir\ndir\ndir\n' big.zoz
expect_closed 'batch input, reader gone' big.zoz 5000
gone_case '-c lines' '' big.zoz -c 'cd /a' -c dir -c dir -c dir
expect_closed '-c lines, reader gone' big.zoz 5000

exit $failed
