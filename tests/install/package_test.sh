#!/usr/bin/env bash
# Builds the Debian package from a build directory and checks it as a
# package of the distribution would be: its file name, version, maintainer
# and dependencies, a stripped program, the gzipped manual page and
# changelogs, the documentation directory, and lintian reporting no error.
# lintian is installed with apt-get where it is missing; where it cannot be,
# the test reports that and is skipped (exit 77) after the other checks.
#
# usage: package_test.sh <build dir>
set -euo pipefail
export LC_ALL=C
build=$(realpath "$1")
source_dir=$(realpath "$(dirname "$0")/../..")
for tool in cpack dpkg-deb dpkg readelf gzip; do
  command -v "$tool" > /dev/null || { echo "$tool is not installed: skipped" >&2; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; exit 1; }

# One version everywhere: the banner's is the package's.
version=$(printf 'quit\n' | env -i TERM=dumb "$build/tessaravault" | sed -n '1s/.*kern \([^ ]*\) .*/\1/p')
[[ -n $version ]] || fail "no version in the banner"
deb="$work/out/tessaravault_${version}-1_$(dpkg --print-architecture).deb"
[[ -f $deb ]] || { fail "no package $(basename "$deb"): $(ls "$work/out")"; exit 1; }
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Version) == "$version-1" ]] || fail "package version $(field Version), banner $version"
[[ $(field Maintainer) =~ \<[^@\ ]+@[^\>\ ]+\>$ ]] || fail "maintainer without address: $(field Maintainer)"
# Computed from the binary, with versions.
[[ $(field Depends) =~ libc6\ \(\>=\ [0-9] ]] || fail "dependencies not computed: $(field Depends)"
[[ $(field Depends) =~ libstdc\+\+6\ \(\>=\ [0-9] ]] || fail "no libstdc++ dependency: $(field Depends)"

dpkg-deb -x "$deb" "$work/root"
cd "$work/root"
for file in usr/lib/tessaravault/tessaravault usr/lib/tessaravault/srlcmds.txt \
            usr/share/man/man1/tessaravault.1.gz usr/share/doc/tessaravault/copyright \
            usr/share/doc/tessaravault/changelog.gz usr/share/doc/tessaravault/changelog.Debian.gz \
            usr/share/doc/tessaravault/examples/sample.zoz; do
  [[ -f $file ]] || fail "missing $file"
done
[[ -L usr/bin/tessaravault ]] || fail "no usr/bin/tessaravault link"
[[ ! -e usr/share/man/man1/tessaravault.1 ]] || fail "the manual page is also there uncompressed"
for file in usr/share/man/man1/tessaravault.1.gz usr/share/doc/tessaravault/changelog*.gz; do
  gzip -t "$file" || fail "$file is not gzip"
done
zcat usr/share/doc/tessaravault/changelog.Debian.gz | head -1 | grep -qF "tessaravault ($version-1)" ||
  fail "the Debian changelog is not for $version-1"
cmp -s usr/share/doc/tessaravault/examples/sample.zoz "$source_dir/examples/sample.zoz" ||
  fail "the example container is not the one in examples/"
sections=$(readelf -S --wide usr/lib/tessaravault/tessaravault)
grep -qE '\.(symtab|debug_info)' <<< "$sections" && fail "the packaged program is not stripped"

# cmake --install --strip ships the same stripped program.
cmake --install "$build" --prefix "$work/prefix" --strip > /dev/null
grep -qE '\.(symtab|debug_info)' <<< "$(readelf -S --wide "$work/prefix/lib/tessaravault/tessaravault")" &&
  fail "cmake --install --strip left the program unstripped"

((failures == 0)) || exit 1

if ! command -v lintian > /dev/null && [[ $(id -u) -eq 0 ]] && command -v apt-get > /dev/null; then
  # Bounded: a machine without a reachable package mirror only skips.
  DEBIAN_FRONTEND=noninteractive timeout 300 apt-get install -y -qq lintian > "$work/apt.log" 2>&1 || true
fi
if ! command -v lintian > /dev/null; then
  echo "lintian is not installed and cannot be installed here: its check is skipped" >&2
  exit 77
fi
# Warnings (national-encoding for the GB2312 texts, say) are fine; errors not.
lintian --fail-on error "$deb" 2> /dev/null || { echo "FAIL: lintian reports errors" >&2; exit 1; }
