#!/usr/bin/env bash
# Whole-process figures for entries and trees at scale, side by side with
# sqlite3 where it does the same work.  Each case is one process per side,
# fed its input on stdin; the time is the median wall time of RUNS runs.
#
#   siblings N   N entries in one directory: create all, cd to each by path,
#                rd every other one, rebuild; against a table with a unique
#                (parent, name) index: N inserts in one transaction, N selects
#                by (parent, name), N/2 deletes, VACUUM.
#   tree N       N entries in 100 directories (50 at the top, 50 one level
#                further down): create, dir -t of the whole tree to
#                /dev/null, rebuild; also the peak resident set.
#   records E    10 records in each of E entries (\eI\k=value lines), then
#                del of every one; against the same 10*E records in one entry
#                of a container that holds the same E entries, and sqlite3
#                (one table keyed by (entry, key)).
#   depth D      md + cd down a chain D deep (output to a file: the bytes
#                and MB/s), dir -t of it, and 2,000 commands at the bottom
#                against the same commands at depth 10.
#   cycles N     N times md x / rd x in one directory; against N inserts and
#                deletes of one row.
#   export N     N times export of one record to one named file.
#
# Usage (from the repository root):
#   bench/compare_tree.sh CASE SIZE [BUILD_DIR] [RUNS]
# BUILD_DIR defaults to build, RUNS to 3.
set -euo pipefail
# shellcheck source=bench/timing.sh
source "$(dirname "${BASH_SOURCE[0]}")/timing.sh"

if [[ $# -lt 2 || ! $2 =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 siblings|tree|records|depth|cycles|export SIZE [BUILD_DIR] [RUNS]" >&2
  exit 2
fi
case_name=$1
n=$2
build=${3:-build}
runs=${4:-3}
find_shell "$build"
have_sqlite=1
command -v sqlite3 >/dev/null || have_sqlite=0

enter_scratch_dir tv-tree

run_shell() { "$shell_bin" <"$1" >"${2:-/dev/null}" 2>&1; }
run_sqlite() { sqlite3 "$2" <"$1" >/dev/null 2>&1; }

# time_it LABEL PREPARE COMMAND...: the median of RUNS runs, PREPARE before each.
time_it() {
  local label=$1 prepare=$2 i times=()
  shift 2
  for ((i = 0; i < runs; ++i)); do
    $prepare
    times+=("$(elapsed "$@")")
  done
  local m
  m=$(printf '%s\n' "${times[@]}" | median)
  printf '%-44s %10.3f s\n' "$label" "$m" >&2
  echo "$m"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
fresh() { rm -f t.zoz t.db cmpr_tmp.*; }
nothing() { :; }

echo "case $case_name, size $n, $runs runs each, median wall seconds, $(nproc) cores"

case $case_name in
siblings)
  {
    echo 'new t.zoz'
    echo 'md d'
    seq 1 "$n" | awk '{ print "md e" $1 }'
    seq 1 "$n" | awk '{ print "cd \\d\\e" $1 }'
    echo 'cd \d'
    seq 2 2 "$n" | awk '{ print "rd e" $1 }'
    echo 'rebuild'
    echo 'quit'
  } >all.tv
  {
    echo 'CREATE TABLE e(id INTEGER PRIMARY KEY, parent INTEGER, name TEXT, UNIQUE(parent, name));'
    echo 'BEGIN;'
    echo "INSERT INTO e VALUES(1, 0, 'd');"
    seq 1 "$n" | awk '{ print "INSERT INTO e(parent, name) VALUES(1, '\''e" $1 "'\'');" }'
    echo 'COMMIT;'
    seq 1 "$n" | awk '{ print "SELECT id FROM e WHERE parent=1 AND name='\''e" $1 "'\'';" }'
    echo 'BEGIN;'
    seq 2 2 "$n" | awk '{ print "DELETE FROM e WHERE parent=1 AND name='\''e" $1 "'\'';" }'
    echo 'COMMIT;'
    echo 'VACUUM;'
  } >all.sql
  a=$(time_it "tessaravault: create, cd, rd, rebuild" fresh run_shell all.tv)
  if ((have_sqlite)); then
    b=$(time_it "sqlite3: insert, select, delete, vacuum" fresh run_sqlite all.sql t.db)
    echo "ratio tessaravault / sqlite3: $(ratio "$a" "$b")"
  fi
  ;;
tree)
  per=$((n / 100))
  {
    echo 'new t.zoz'
    echo 'md p'
    for ((d = 0; d < 100; ++d)); do
      if ((d < 50)); then dir="\\d$d"; else dir="\\p\\d$d"; fi
      echo "md $dir"
      echo "cd $dir"
      seq 1 "$per" | awk '{ print "md e" $1 }'
    done
    echo 'cd \'
    echo 'quit'
  } >create.tv
  printf 'open t.zoz\ndir -t \\\nquit\n' >list.tv
  printf 'open t.zoz\nrebuild\nquit\n' >rebuild.tv
  a=$(time_it "create $n entries" fresh run_shell create.tv)
  cp t.zoz made.zoz
  b=$(time_it "dir -t of the whole tree" nothing run_shell list.tv)
  restore() { cp made.zoz t.zoz; rm -f cmpr_tmp.*; }
  c=$(time_it "rebuild" restore run_shell rebuild.tv)
  fresh
  kb=$(peak_kb "$shell_bin" <create.tv)
  restore
  kb_list=$(peak_kb "$shell_bin" <list.tv)
  restore
  kb_rebuild=$(peak_kb "$shell_bin" <rebuild.tv)
  echo "total $(awk -v a="$a" -v b="$b" -v c="$c" 'BEGIN { printf "%.3f", a + b + c }') s"
  echo "peak RSS: create ${kb} KB, dir -t ${kb_list} KB, rebuild ${kb_rebuild} KB" \
    "($(awk -v k="$kb" -v n="$n" 'BEGIN { printf "%.1f", (k * 1024 - 16 * 1048576) / n }') bytes per entry over 16 MB at create)"
  ;;
records)
  {
    echo 'new t.zoz'
    seq 1 "$n" | awk '{ print "md \\e" $1 }'
    echo 'cd \'
    seq 1 "$n" | awk '{ for (k = 1; k <= 10; ++k) print "\\e" $1 "\\" k "=value" k }'
    seq 1 "$n" | awk '{ for (k = 1; k <= 10; ++k) print "del \\e" $1 "\\" k }'
    echo 'quit'
  } >spread.tv
  # The same container of n entries, so that the two runs differ only in
  # where the records go: spread over the entries, or all in one.
  {
    echo 'new t.zoz'
    seq 1 "$n" | awk '{ print "md \\e" $1 }'
    echo 'cd \'
    echo 'md one'
    seq 1 "$((n * 10))" | awk '{ print $1 "=value" ($1 % 10) }'
    seq 1 "$((n * 10))" | awk '{ print "del " $1 }'
    echo 'quit'
  } >one.tv
  {
    echo 'CREATE TABLE r(entry INTEGER, k INTEGER, v TEXT, PRIMARY KEY(entry, k));'
    echo 'BEGIN;'
    seq 1 "$n" | awk '{ for (k = 1; k <= 10; ++k) print "INSERT INTO r VALUES(" $1 "," k ",'\''value" k "'\'');" }'
    echo 'COMMIT;'
    echo 'BEGIN;'
    seq 1 "$n" | awk '{ for (k = 1; k <= 10; ++k) print "DELETE FROM r WHERE entry=" $1 " AND k=" k ";" }'
    echo 'COMMIT;'
  } >spread.sql
  a=$(time_it "$((n * 10)) records over $n entries" fresh run_shell spread.tv)
  b=$(time_it "$((n * 10)) records in one entry" fresh run_shell one.tv)
  echo "spread / one entry: $(ratio "$a" "$b")"
  if ((have_sqlite)); then
    c=$(time_it "sqlite3: the same inserts and deletes" fresh run_sqlite spread.sql t.db)
    echo "spread / sqlite3: $(ratio "$a" "$c")"
  fi
  ;;
depth)
  down() {
    {
      echo 'new t.zoz'
      for ((i = 0; i < $1; ++i)); do
        echo 'md a'
        echo 'cd a'
      done
      echo 'quit'
    } >"down$1.tv"
  }
  bottom() {
    {
      echo 'open t.zoz'
      for ((i = 0; i < 1000; ++i)); do
        echo "put $i v$i"
        echo "type $i"
      done
      echo 'quit'
    } >bottom.tv
  }
  down "$n"
  down 10
  bottom
  printf 'open t.zoz\ncd \\\ndir -t \\\nquit\n' >list.tv
  a=$(time_it "md + cd down $n levels" fresh run_shell "down$n.tv" out.txt)
  bytes=$(stat -c %s out.txt)
  echo "  output $bytes bytes: $(awk -v b="$bytes" -v t="$a" 'BEGIN { printf "%.0f", b / t / 1e6 }') MB/s"
  cp t.zoz deep.zoz
  b=$(time_it "dir -t of the chain" nothing run_shell list.tv out.txt)
  bytes=$(stat -c %s out.txt)
  echo "  output $bytes bytes: $(awk -v b="$bytes" -v t="$b" 'BEGIN { printf "%.0f", b / t / 1e6 }') MB/s"
  deep() { cp deep.zoz t.zoz; }
  c=$(time_it "2,000 commands at depth $n" deep run_shell bottom.tv out.txt)
  deep_bytes=$(stat -c %s out.txt)
  fresh
  run_shell down10.tv
  cp t.zoz shallow.zoz
  shallow() { cp shallow.zoz t.zoz; }
  d=$(time_it "2,000 commands at depth 10" shallow run_shell bottom.tv out.txt)
  shallow_bytes=$(stat -c %s out.txt)
  echo "  output at depth $n: $deep_bytes bytes, at depth 10: $shallow_bytes bytes"
  echo "  depth $n / depth 10: $(ratio "$c" "$d")"
  ;;
cycles)
  {
    echo 'new t.zoz'
    echo 'md d'
    for ((i = 0; i < n; ++i)); do
      echo 'md x'
      echo 'rd x'
    done
    echo 'quit'
  } >cycles.tv
  {
    echo 'CREATE TABLE e(id INTEGER PRIMARY KEY, parent INTEGER, name TEXT, UNIQUE(parent, name));'
    echo 'BEGIN;'
    for ((i = 0; i < n; ++i)); do
      echo "INSERT INTO e(parent, name) VALUES(1, 'x');"
      echo "DELETE FROM e WHERE parent=1 AND name='x';"
    done
    echo 'COMMIT;'
  } >cycles.sql
  a=$(time_it "$n times md x / rd x" fresh run_shell cycles.tv)
  if ((have_sqlite)); then
    b=$(time_it "sqlite3: $n inserts and deletes of one row" fresh run_sqlite cycles.sql t.db)
    echo "ratio tessaravault / sqlite3: $(ratio "$a" "$b")"
  fi
  ;;
export)
  {
    echo 'new t.zoz'
    echo 'md d'
    echo '1=a value of some length'
    for ((i = 0; i < n; ++i)); do echo 'export 1 x.txt'; done
    echo 'quit'
  } >export.tv
  time_it "$n exports to one named file" fresh run_shell export.tv >/dev/null
  ;;
*)
  echo "$0: unknown case $case_name" >&2
  exit 2
  ;;
esac
