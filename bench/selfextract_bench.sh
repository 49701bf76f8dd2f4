#!/usr/bin/env bash
# The self-extracting installer (tools/build-linux --no-dialog, the example add-on with every file
# beside the program, so no server is needed) against the same program unpacked:
#  - the first line of --help through the .sh (goal: within 0.3 s, median) and from setup;
#  - an unattended install through the .sh and unpacked (goal: within 1.2x, median), at the
#    program's own pacing (the shipped program has no other).
# Usage: selfextract_bench [--quick]   (--quick: one round each, no goal judged)
# As root it runs in a private mount namespace whose start menu is a throw-away folder.
set -euo pipefail
src=@CMAKE_SOURCE_DIR@
rounds=5
quick=0
if [ "${1:-}" = --quick ]; then rounds=1; quick=1; fi

if [ "$(id -u)" -eq 0 ] && [ -z "${Q3_BENCH_INSIDE:-}" ]; then
  Q3_BENCH_INSIDE=1 exec unshare -m --propagation private "$0" "$@"
fi
if [ -n "${Q3_BENCH_INSIDE:-}" ] && [ -d /usr/local/share/applications ]; then
  mount -t tmpfs none /usr/local/share/applications
fi

scratch=$(mktemp -d /tmp/q3sxbench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch/home XDG_DATA_HOME=$scratch/home/.local/share
mkdir -p "$HOME"
cp -R "$src/examples/openarena-addon" "$scratch/addon"
cp "$src/examples/openarena-addon-server/q3setup/baseoa/"* "$scratch/addon/baseoa/"
Q3_BUNDLE_DIR=$scratch/bundle "$src/tools/build-linux" --no-dialog "$scratch/addon" \
  "$scratch/q3setup-bench.sh" | tail -n1
unset DISPLAY WAYLAND_DISPLAY

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
first_line() {  # first_line COMMAND...: seconds until its first line of output
  local start=$EPOCHREALTIME
  "$@" | { read -r _; echo "$EPOCHREALTIME - $start" | awk '{ printf "%.3f\n", $1 - $3 }'; cat >/dev/null; }
}
install_time() {  # install_time COMMAND...: seconds of one unattended install into a fresh game
  rm -rf "$scratch/game" "$scratch/run"
  mkdir -p "$scratch/game/baseoa"
  : >"$scratch/game/baseoa/pak0.pk3"
  # An install removes the add-on's staged files from the program's folder: each unpacked run
  # starts from a fresh copy, as each run of the .sh does.
  cp -R "$scratch/bundle" "$scratch/run"
  local start=$EPOCHREALTIME
  "$@" --unattended --accept-licence --folder "$scratch/game" >/dev/null
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f\n", b - a }'
  [ -s "$scratch/game/baseoa/q3setup-demo-motd.txt" ]
}
unpacked() { (cd "$scratch/run" && ./setup "$@"); }

help_sh=$(for _ in $(seq "$rounds"); do first_line "$scratch/q3setup-bench.sh" --help; done | median)
help_unpacked=$(for _ in $(seq "$rounds"); do first_line "$scratch/bundle/setup" --help; done | median)
install_sh=$(for _ in $(seq "$rounds"); do install_time "$scratch/q3setup-bench.sh"; done | median)
install_unpacked=$(for _ in $(seq "$rounds"); do install_time unpacked; done | median)
ratio=$(awk -v a="$install_sh" -v b="$install_unpacked" 'BEGIN { printf "%.2f", a / b }')

echo "--help, first line:      .sh $help_sh s, unpacked $help_unpacked s"
echo "unattended install:      .sh $install_sh s, unpacked $install_unpacked s: ${ratio}x"
echo "size:                    $(du -h --apparent-size "$scratch/q3setup-bench.sh" | cut -f1) (--no-dialog)"
if [ $quick -eq 0 ]; then
  met() { awk -v v="$1" -v g="$2" 'BEGIN { exit !(v <= g) }' && echo met || echo "missed"; }
  echo "goal:    first line of --help through the .sh within 0.3 s: $(met "$help_sh" 0.3)"
  echo "goal:    unattended install through the .sh within 1.2x: $(met "$ratio" 1.2)"
  if [ "$(met "$help_sh" 0.3)" != met ] || [ "$(met "$ratio" 1.2)" != met ]; then
    echo "why:     the .sh inflates its program archive ($(du -h --apparent-size "$scratch/bundle/setup" | cut -f1) setup," \
         "$(du -sh --apparent-size "$scratch/bundle/lib" | cut -f1) of libraries) before setup starts;" \
         "load average $(cut -d' ' -f1 /proc/loadavg) on $(nproc) cores"
  fi
fi
