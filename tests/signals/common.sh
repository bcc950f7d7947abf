# Sourced by the shell tests of the real program (the signal tests and
# others) with their arguments, <program> <data dir>
# first: a scratch directory with the program and its text files becomes
# the current directory and is removed at exit (closing descriptor 3, the
# tests' pipe into the program, first).
set -euo pipefail
export LC_ALL=C
program=$(realpath "$1")
data_dir=$(realpath "$2")
work=$(mktemp -d)
trap 'exec 3>&- 2>/dev/null; rm -rf "$work"' EXIT
cp "$program" "$work/tessaravault"
cp "$data_dir"/* "$work/"
cd "$work"

# Waits (three seconds at most) until the file out holds a match of the
# pattern and ends in a prompt: the program has run the command and waits
# for input.
await_prompt_after() {
  local pattern=$1 out=$2
  for _ in $(seq 1 300); do
    grep -q -- "$pattern" "$out" 2>/dev/null && tail -c 3 "$out" | grep -q '>' && return 0
    sleep 0.01
  done
  return 0
}
