#!/usr/bin/env bash
# Runs one transcript case: the real program in batch mode over a scripted
# input, its whole output compared byte for byte with what the case expects.
#
# usage: run.sh <program> <data dir> <case.t>
#
# A case file holds header lines, then "--- input", the input lines, then
# "--- output" and the exact expected output (every line ends with a line
# feed, as the program writes it), and optionally "--- stderr" and the exact
# expected standard error; without that section standard error is not
# compared.  Headers:
#   # ...              a comment: what the case shows
#   args: A B          command-line arguments ('a b' or "a b" for one word
#                      with blanks)
#   files: none        start without the program's text files (default: all)
#   setup: CMD         a shell command run in the working directory first
#                      (the program's directory is $PROGRAM_DIR, the source
#                      tree's $SOURCE_DIR)
#   input: escapes     the input is expanded with printf %b (\e, \t, \x..)
#   filter: SED        a sed -E expression applied to the output first
#   status: N          the exit status the program must end with
#
# With TV_RECORD=1 in the environment the case file's output section is
# rewritten with what the program printed: review the diff before keeping it.
# With TV_VALGRIND=1 the program runs under valgrind's memcheck; the case
# then also fails on any memory error or definite or indirect leak, and
# valgrind's report is shown.
set -euo pipefail
export LC_ALL=C
program=$(realpath "$1")
data_dir=$(realpath "$2")
case_file=$(realpath "$3")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/program" "$work/cwd"
export PROGRAM_DIR="$work/program"
SOURCE_DIR=$(cd "$(dirname "$0")/../.." && pwd)
export SOURCE_DIR
cp "$program" "$PROGRAM_DIR/tessaravault"

args=()
# split_words TEXT: args gets the words of TEXT, parted at blanks; '...' or
# "..." keeps blanks in a word.  A backslash is an ordinary character.
split_words() {
  local text=$1 word="" quote="" in_word=0 ch i
  args=()
  for ((i = 0; i < ${#text}; ++i)); do
    ch=${text:i:1}
    if [[ -n $quote ]]; then
      if [[ $ch == "$quote" ]]; then quote=""; else word+=$ch; fi
    elif [[ $ch == "'" || $ch == '"' ]]; then
      quote=$ch
      in_word=1
    elif [[ $ch == " " || $ch == $'\t' ]]; then
      if ((in_word)); then args+=("$word"); fi
      word=""
      in_word=0
    else
      word+=$ch
      in_word=1
    fi
  done
  if ((in_word)); then args+=("$word"); fi
}
files=all
escapes=no
filters=()
setups=()
expected_status=
has_stderr=no
section=header
: > "$work/input"
: > "$work/expected"
: > "$work/expected_stderr"
while IFS= read -r line || [[ -n $line ]]; do
  case $section in
    header)
      case $line in
        '--- input') section=input ;;
        '#'* | '') ;;
        args:*) split_words "${line#args:}" ;;
        files:*) files=$(echo ${line#files:}) ;;
        setup:*) setups+=("${line#setup: }") ;;
        input:*) escapes=yes ;;
        filter:*) filters+=(-e "${line#filter: }") ;;
        status:*) expected_status=$(echo ${line#status:}) ;;
        *) echo "unknown header line: $line" >&2; exit 2 ;;
      esac ;;
    input)
      if [[ $line == '--- output' ]]; then section=output; continue; fi
      if [[ $escapes == yes ]]; then printf '%b\n' "$line" >> "$work/input"
      else printf '%s\n' "$line" >> "$work/input"; fi ;;
    output)
      if [[ $line == '--- stderr' ]]; then section=stderr; has_stderr=yes; continue; fi
      printf '%s\n' "$line" >> "$work/expected" ;;
    stderr) printf '%s\n' "$line" >> "$work/expected_stderr" ;;
  esac
done < "$case_file"

if [[ $files != none ]]; then
  for f in "$data_dir"/*; do cp "$f" "$PROGRAM_DIR/"; done
fi
cd "$work/cwd"
for s in "${setups[@]+"${setups[@]}"}"; do bash -c "$s"; done

# valgrind writes its report to a file of its own, so that the output
# compared stays the program's.
runner=()
if [[ ${TV_VALGRIND:-} == 1 ]]; then
  runner=(valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect
          --suppressions="$(dirname "${BASH_SOURCE[0]}")/valgrind.supp"
          -q --log-file="$work/valgrind.log")
fi
status=0
env -i PATH=/usr/bin:/bin HOME="$work" LANG=C TERM=dumb TZ=UTC \
  "${runner[@]+"${runner[@]}"}" "$PROGRAM_DIR/tessaravault" "${args[@]+"${args[@]}"}" \
  < "$work/input" > "$work/actual" 2> "$work/stderr" || status=$?
if [[ -z $expected_status ]] && ((status != 0)); then
  echo "the program ended with status $status" >&2
fi
if [[ ${TV_VALGRIND:-} == 1 ]] && { ((status == 99)) || [[ -s $work/valgrind.log ]]; }; then
  echo "valgrind found errors in $case_file:" >&2
  cat "$work/valgrind.log" >&2
  exit 1
fi
if ((${#filters[@]})); then
  sed -E "${filters[@]}" "$work/actual" > "$work/filtered"
  sed -E "${filters[@]}" "$work/stderr" > "$work/filtered_stderr"
else
  cp "$work/actual" "$work/filtered"
  cp "$work/stderr" "$work/filtered_stderr"
fi

if [[ ${TV_RECORD:-} == 1 ]]; then
  { sed '/^--- output$/q' "$case_file"; cat "$work/filtered"
    if [[ $has_stderr == yes ]]; then echo '--- stderr'; cat "$work/filtered_stderr"; fi
  } > "$work/recorded"
  cp "$work/recorded" "$case_file"
  exit 0
fi
failed=0
if [[ -n $expected_status ]] && ((status != expected_status)); then
  echo "the program ended with status $status, not $expected_status: $case_file" >&2
  failed=1
fi
if [[ $has_stderr == yes ]] && ! cmp -s "$work/expected_stderr" "$work/filtered_stderr"; then
  echo "standard error differs: $case_file" >&2
  diff -u --label expected --label actual "$work/expected_stderr" "$work/filtered_stderr" | cat -A >&2 || true
  failed=1
fi
if ! cmp -s "$work/expected" "$work/filtered"; then
  echo "transcript differs: $case_file" >&2
  diff -u --label expected --label actual "$work/expected" "$work/filtered" | cat -A >&2 || true
  exit 1
fi
exit $failed
