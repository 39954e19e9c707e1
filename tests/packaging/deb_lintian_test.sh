#!/bin/sh
# Packs the .deb of a build folder as a release does and runs Debian's own
# checks over it: any error that lintian reports fails, its warnings are
# shown. The newest changelog entry must also name the package's version.
#
# Usage: deb_lintian_test.sh CPACK LINTIAN BUILD_DIR
set -eu
cpack=$1 lintian=$2 build=$(cd "$3" && pwd)
work=$(mktemp -d "$build/deb-lintian.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; exit 1; }
set -- "$work"/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { echo "cpack made no .deb" >&2; exit 1; }
deb=$1

"$lintian" --fail-on error --tag-display-limit 0 "$deb"

package_version=$(dpkg-deb -f "$deb" Version)
logged_version=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/voskel/changelog.Debian.gz |
  gzip -dc | dpkg-parsechangelog -l - -S Version)
[ "$package_version" = "$logged_version" ] ||
  { echo "the changelog's newest entry is $logged_version, the package is $package_version" >&2; exit 1; }
