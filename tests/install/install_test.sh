#!/usr/bin/env bash
# Installs the build into a scratch prefix and runs the installed program
# from another directory, through PATH: it must find its text files by its
# own path, with the bin/ link resolved.
#
# usage: install_test.sh <build dir>
set -euo pipefail
export LC_ALL=C
build=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" > /dev/null
test -L "$work/prefix/bin/tessaravault"
test -f "$work/prefix/lib/tessaravault/srlcmds.txt"
test -f "$work/prefix/share/man/man1/tessaravault.1.gz"
test ! -e "$work/prefix/share/man/man1/tessaravault.1"
test -f "$work/prefix/share/doc/tessaravault/copyright"
mkdir "$work/elsewhere"
cd "$work/elsewhere"
out=$(printf 'ver\ncalc 1 + 2*3\n' | env -i PATH="$work/prefix/bin:/usr/bin:/bin" TERM=dumb tessaravault)
expected=$'        Tessaravault kern 1.09  --  keyed records in a named tree\nver\nTessaravault kern 1.09\ncalc 1 + 2*3\n7.000000'
if [[ $out != "$expected" ]]; then
  echo "installed program printed:" >&2
  printf '%s\n' "$out" >&2
  exit 1
fi
