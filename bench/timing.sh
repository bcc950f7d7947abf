# shellcheck shell=bash
# Helpers shared by the whole-process comparisons (compare_sqlite.sh,
# compare_tree.sh), which source this file: the shell binary of a build,
# a scratch directory to work in, and wall times with their median.

# Sets shell_bin to BUILD_DIR/tessaravault, or ends the script when there
# is none.
find_shell() {
  shell_bin=$(realpath "$1/tessaravault")
  if [[ ! -x $shell_bin ]]; then
    echo "$0: no $1/tessaravault; build it first" >&2
    exit 1
  fi
}

# Makes a temporary directory named after PREFIX, removed when the script
# ends, and goes there.
enter_scratch_dir() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  cd "$work" || exit 1
}

# Wall seconds of one command, to the microsecond.
elapsed() {
  local start=$EPOCHREALTIME
  "$@"
  local end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f\n", e - s }'
}

# The median of the numbers on standard input, one a line.
median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2];
                 else printf "%.6f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
