#!/usr/bin/env bash
# Whole-process comparison with sqlite3 on N keyed records:
#   store    a new container, one entry, N assignment lines k=valueK
#            against one transaction of N INSERTs into a fresh table;
#   display  N display lines k in that entry against N single-row SELECTs;
#   delete   deleting every other key and rebuilding the container against
#            one DELETE and a VACUUM.
# Each side is one process per run, fed its input on stdin, output to
# /dev/null; the time is the median wall time of several runs, and the
# last column is the shell's median over sqlite3's.  Afterwards the peak
# resident set of one store run of each side is shown.
#
# Usage (from the repository root):
#   bench/compare_sqlite.sh N [BUILD_DIR] [RUNS]
# BUILD_DIR defaults to build, RUNS to 5.  Inputs and files are made in a
# temporary directory, removed at the end.
set -euo pipefail
# shellcheck source=bench/timing.sh
source "$(dirname "${BASH_SOURCE[0]}")/timing.sh"

if [[ $# -lt 1 || ! $1 =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 N [BUILD_DIR] [RUNS]" >&2
  exit 2
fi
n=$1
build=${2:-build}
runs=${3:-5}
find_shell "$build"
if ! command -v sqlite3 >/dev/null; then
  echo "$0: sqlite3 not found" >&2
  exit 1
fi

enter_scratch_dir tv-compare

# ---- Inputs ----

{
  echo 'new bench.zoz'
  echo 'md data'
  seq 1 "$n" | awk '{ print $1 "=value" $1 }'
  echo 'quit'
} >store.tv
{
  echo 'open bench.zoz'
  echo 'cd \data'
  seq 1 "$n"
  echo 'quit'
} >display.tv
{
  echo 'open bench.zoz'
  echo 'cd \data'
  seq 2 2 "$n" | awk '{ print "del " $1 }'
  echo 'rebuild'
  echo 'quit'
} >delete.tv

{
  echo 'BEGIN;'
  echo 'CREATE TABLE t(k INTEGER PRIMARY KEY, v TEXT);'
  seq 1 "$n" | awk '{ print "INSERT INTO t VALUES(" $1 ", '\''value" $1 "'\'');" }'
  echo 'COMMIT;'
} >store.sql
seq 1 "$n" | awk '{ print "SELECT v FROM t WHERE k=" $1 ";" }' >display.sql
printf 'DELETE FROM t WHERE k%%2=0;\nVACUUM;\n' >delete.sql

# ---- Timing (elapsed and median: bench/timing.sh) ----

run_shell() { "$shell_bin" <"$1" >/dev/null 2>&1; }
run_sqlite() { sqlite3 bench.db <"$1" >/dev/null 2>&1; }

# Each store run starts without a file.
prepare_store() { rm -f bench.zoz bench.db; }
# The display runs read the files the store left; nothing to do.
prepare_display() { :; }
# Each delete run starts from the files the store left, on the disk before
# the timing starts: a copy still waiting to be written would otherwise go
# to the disk with the first side's sync and count against that side.
prepare_delete() { cp pristine.zoz bench.zoz; cp pristine.db bench.db; sync; }

# Times phase $1 on both sides and prints its row.
time_phase() {
  local phase=$1 i shell_times=() sqlite_times=()
  for ((i = 0; i < runs; ++i)); do
    "prepare_$phase"
    shell_times+=("$(elapsed run_shell "$phase.tv")")
    sqlite_times+=("$(elapsed run_sqlite "$phase.sql")")
  done
  local shell_median sqlite_median
  shell_median=$(printf '%s\n' "${shell_times[@]}" | median)
  sqlite_median=$(printf '%s\n' "${sqlite_times[@]}" | median)
  awk -v p="$phase" -v a="$shell_median" -v b="$sqlite_median" \
    'BEGIN { printf "%-8s %12.3f %12.3f %10.1f\n", p, a, b, (b > 0 ? a / b : 0) }'
}

echo "N=$n, $runs runs each, median wall seconds, $(nproc) cores"
printf '%-8s %12s %12s %10s\n' phase tessaravault sqlite3 ratio
time_phase store
# The files of the last store run serve every display and delete run.
cp bench.zoz pristine.zoz
cp bench.db pristine.db
time_phase display
time_phase delete

# Peak memory of the store phase, in kilobytes.
prepare_store
shell_rss=$(/usr/bin/time -f %M "$shell_bin" <store.tv 2>&1 >/dev/null | tail -n 1)
sqlite_rss=$(/usr/bin/time -f %M sqlite3 bench.db <store.sql 2>&1 >/dev/null | tail -n 1)
echo "peak RSS of store: tessaravault ${shell_rss} KB, sqlite3 ${sqlite_rss} KB"
