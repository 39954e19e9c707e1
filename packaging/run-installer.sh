#!/bin/sh
# The script inside Voskel's self-extracting installer (Voskel-X.Y.Z-linux-ARCH.run).
# It copies the install tree that lies beside it (tree/) into a prefix, after
# the running program has ended when asked to wait for it, and starts the
# program it installed.
#
#   Voskel-X.Y.Z-linux-x86_64.run [-- OPTIONS]
#     --prefix DIR     install into DIR (default ~/.local)
#     --wait-pid PID   first wait (at most a minute) until process PID has ended
#     --no-start       do not start the installed program
#
# Each file is replaced by a rename, so a program still running from the old
# file keeps its own copy until it ends. Progress and failures go to
# ${XDG_STATE_HOME:-~/.local/state}/voskel/install.log as well as to the
# standard error, which is /dev/null when the program started the installer.
set -eu

prefix="${HOME:-}/.local"
wait_pid=""
start=yes
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) [ $# -ge 2 ] || { echo "--prefix needs a folder" >&2; exit 2; }; prefix=$2; shift 2 ;;
    --prefix=*) prefix=${1#--prefix=}; shift ;;
    --wait-pid) [ $# -ge 2 ] || { echo "--wait-pid needs a process id" >&2; exit 2; }; wait_pid=$2; shift 2 ;;
    --no-start) start=no; shift ;;
    -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done
case "$prefix" in
  /*) ;;
  *) echo "the prefix must be an absolute path: $prefix" >&2; exit 2 ;;
esac
case "$wait_pid" in
  *[!0-9]*) echo "not a process id: $wait_pid" >&2; exit 2 ;;
esac

tree="$(cd "$(dirname "$0")" && pwd)/tree"
state_dir="${XDG_STATE_HOME:-${HOME:-/tmp}/.local/state}/voskel"
mkdir -p "$state_dir" 2>/dev/null || state_dir=${TMPDIR:-/tmp}
log="$state_dir/install.log"
say() { printf '%s %s\n' "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$*" | tee -a "$log" >&2; }
fail() { say "failed: $*"; exit 1; }

say "installing into $prefix"
[ -x "$tree/bin/voskel" ] || fail "the installer holds no program"

# A process that has ended but not yet been collected by its parent counts
# as ended: it holds no files any more.
running() {
  [ -r "/proc/$1/stat" ] || return 1
  state=$(sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)
  [ -n "$state" ] && [ "$state" != Z ]
}
if [ -n "$wait_pid" ]; then
  tries=0
  while running "$wait_pid"; do
    tries=$((tries + 1))
    [ "$tries" -le 600 ] || fail "process $wait_pid is still running"
    sleep 0.1
  done
fi

mkdir -p "$prefix" || fail "cannot create $prefix"
cd "$tree"
find . -type d | while IFS= read -r dir; do
  mkdir -p "$prefix/$dir" || exit 1
done || fail "cannot create the folders in $prefix"
find . ! -type d | while IFS= read -r file; do
  target="$prefix/${file#./}"
  cp -P --preserve=mode,timestamps "$file" "$target.voskel-new" && mv -f "$target.voskel-new" "$target" || {
    rm -f "$target.voskel-new"
    exit 1
  }
done || fail "cannot copy the files into $prefix"

# Menus and file managers read these caches; a desktop without the tools
# rebuilds them itself.
if command -v update-mime-database >/dev/null 2>&1 && [ -d "$prefix/share/mime/packages" ]; then
  update-mime-database "$prefix/share/mime" >/dev/null 2>&1 || true
fi
if command -v update-desktop-database >/dev/null 2>&1 && [ -d "$prefix/share/applications" ]; then
  update-desktop-database "$prefix/share/applications" >/dev/null 2>&1 || true
fi
say "installed"

if [ "$start" = yes ]; then
  cd /
  setsid "$prefix/bin/voskel" </dev/null >/dev/null 2>&1 &
  say "started $prefix/bin/voskel"
fi
