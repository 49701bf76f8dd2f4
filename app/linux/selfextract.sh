#!/bin/sh
# @TITLE@: the installer for Linux (x86-64, glibc 2.31 or later), made by tools/build-linux.
#
# Run it as the program it holds (`sh @FILE@ --help` tells how): it unpacks itself into a
# temporary folder, runs the installer there with the options given and removes the folder when
# the installer ends, whatever the way. After this script come four gzip-compressed tar
# archives: the program, the libraries of its downloads and digests, the add-on, and the Qt
# dialog (unpacked only when a display will be used, and only where its libraries can load).
#
# Exit codes: the installer's own (--help lists them), and 9 when it could not unpack itself.
set -u
me=$0
header=@HEADER@
core_size=@CORE@
net_size=@NET@
addon_size=@ADDON@
qt_size=@QT@
qt_glibc=@QTGLIBC@

say() { printf '%s: %s\n' "$me" "$*" >&2; }

# Scripts written for the installer's first form put -- before the program's options.
if [ "${1-}" = -- ]; then shift; fi

# What this run needs: --help only the program; the Qt dialog only when one will be shown.
help=0 unattended=0 value=0
for arg in "$@"; do
  if [ $value = 1 ]; then value=0; continue; fi
  case $arg in
    --folder | --log) value=1 ;;
    --help) help=1 ;;
    --unattended) unattended=1 ;;
  esac
done

older() {  # older A B: glibc version A is older than B (both "major.minor")
  [ "${1%%.*}" -lt "${2%%.*}" ] ||
    { [ "${1%%.*}" -eq "${2%%.*}" ] && [ "${1#*.}" -lt "${2#*.}" ]; }
}

qt=0 why=""
if [ $help = 0 ] && [ $unattended = 0 ] && [ -n "${DISPLAY-}${WAYLAND_DISPLAY-}" ]; then
  glibc=$(getconf GNU_LIBC_VERSION 2>/dev/null) || glibc=""
  glibc=${glibc#glibc }
  minor=${glibc#*.}
  glibc=${glibc%%.*}.${minor%%[!0-9]*}
  case $glibc in [0-9]*.[0-9]*) ;; *) glibc="" ;; esac
  if [ "$qt_size" -eq 0 ]; then
    why="this installer was made without it"
  elif [ -n "$glibc" ] && older "$glibc" "$qt_glibc"; then
    why="its libraries need glibc $qt_glibc or later; this system has glibc $glibc"
  else
    qt=1
  fi
fi

# A fresh folder in which programs may run: below TMPDIR (or /tmp), else the user's cache
# folder, else beside this file.
case $me in */*) here=${me%/*} ;; *) here=. ;; esac
cache=""
if [ -n "${XDG_CACHE_HOME-}" ]; then cache=$XDG_CACHE_HOME; elif [ -n "${HOME-}" ]; then cache=$HOME/.cache; fi
dir=""
tried=""
for base in "${TMPDIR:-/tmp}" ${cache:+"$cache"} "$here"; do
  tried="$tried${tried:+, }$base"
  # The cache folder is made when missing, as any program that caches would; the others must be.
  [ -d "$base" ] || { [ "$base" = "$cache" ] && mkdir -p -- "$base" 2>/dev/null; } || continue
  made=$(mktemp -d "$base/q3setup.XXXXXX" 2>/dev/null) || continue
  case $made in /*) ;; *) made=$(cd -- "$made" && pwd) || continue ;; esac
  if : >"$made/.q3setup-unpacked" 2>/dev/null &&
     printf '#!/bin/sh\n' >"$made/.probe" 2>/dev/null && chmod 700 "$made/.probe" &&
     "$made/.probe" 2>/dev/null; then
    dir=$made
    break
  fi
  rm -rf -- "$made"
done
if [ -z "$dir" ]; then
  say "cannot unpack: no folder is both writable and allowed to run programs ($tried); set TMPDIR to one that is, as in TMPDIR=\$HOME/tmp $me"
  exit 9
fi
trap 'rm -rf -- "$dir"; exit 130' INT TERM HUP

unpack() {  # unpack OFFSET SIZE: one archive of this file into the folder
  ( dd if="$me" iflag=skip_bytes,count_bytes skip="$1" count="$2" bs=1M status=none |
      { gzip -dc || : >"$dir/.q3setup-damaged"; } | tar -xof - -C "$dir" ) 2>"$dir/.q3setup-errors" &&
    [ ! -e "$dir/.q3setup-damaged" ] && return 0
  total=$((header + core_size + net_size + addon_size + qt_size))
  size=$(wc -c <"$me" 2>/dev/null) || size=0
  if [ "$size" -lt "$total" ]; then
    say "the file is incomplete ($size of $total bytes); download it again"
  else
    say "cannot unpack into $dir ($(sed -n "/./{p;q;}" "$dir/.q3setup-errors")); if the file is damaged, download it again"
  fi
  rm -rf -- "$dir"
  exit 9
}

unpack "$header" "$core_size"
if [ $help = 0 ]; then
  unpack $((header + core_size)) "$net_size"
  if [ "$addon_size" -gt 0 ]; then unpack $((header + core_size + net_size)) "$addon_size"; fi
fi
if [ $qt = 1 ]; then unpack $((header + core_size + net_size + addon_size)) "$qt_size"; fi
if [ -n "$why" ]; then printf '%s\n' "$why" >"$dir/setup-qt.why"; fi
trap - INT TERM HUP
exec "$dir/setup-launch" "$me" "$@"
