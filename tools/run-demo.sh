#!/usr/bin/env bash
# Builds the till and starts it on the demo SQLite till database in ./demo (created with its
# TillConfig.ini when absent), beside the demo printer, which writes every slip the till prints
# into demo/printed, and the stand-ins for the outside services (the value-added-service
# switch, Celbux, the loyalty platform, Shop2Shop, the R&A Cellular portal and the cash
# recycler) on 127.0.0.1 from TILL_DEMO_PEERS_PORT (9200; TILL_DEMO_PEERS=0 leaves them out).
# Without a display it serves the till over VNC on 127.0.0.1. On a tree already set up and
# built it starts the till at once.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

bash tools/setup-debian.sh
build=${TILL_BUILD_DIR:-build}
flags="-O2 -g0 -DNDEBUG"
# Configured for this tree as below: the build's own run of CMake picks up changed CMake files.
configured() {
  local cache="$build/CMakeCache.txt"
  [ -f "$build/build.ninja" ] && [ -f "$cache" ] &&
    grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$here" "$cache" &&
    grep -qxF "CMAKE_GENERATOR:INTERNAL=Ninja" "$cache" &&
    grep -qxF "CMAKE_BUILD_TYPE:STRING=RelWithDebInfo" "$cache" &&
    grep -qxF "CMAKE_CXX_FLAGS_RELWITHDEBINFO:STRING=$flags" "$cache"
}
if ! configured; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target brvWQM brvWQS brvTillDb brvDemoPrinter brvDemoPeers

demo=${TILL_DEMO_DIR:-$here/demo}
peers=()
if [ "${TILL_DEMO_PEERS:-1}" = 0 ]; then
  peers=(--no-peers)
elif [ -n "${TILL_DEMO_PEERS_PORT:-}" ]; then
  peers=(--peers-port "$TILL_DEMO_PEERS_PORT")
fi
"$build/bin/brvTillDb" demo "$demo" ${TILL_DEMO_PRINTER_PORT:+--printer-port "$TILL_DEMO_PRINTER_PORT"} "${peers[@]}"
export BRV_TILL_HOME="$demo"

helpers=()
trap 'kill "${helpers[@]}" 2>/dev/null || true' EXIT
# The receipt printer of the demo; it also ends on its own once this command has gone.
"$build/bin/brvDemoPrinter" "$demo" --parent-pid $$ &
helpers+=($!)
# The stand-in services, ending the same way.
if [ "${TILL_DEMO_PEERS:-1}" != 0 ]; then
  "$build/bin/brvDemoPeers" "$demo" --parent-pid $$ &
  helpers+=($!)
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  # No display: a virtual X screen, served by VNC on the loopback address only.
  port=${TILL_VNC_PORT:-5900}
  screen=${TILL_X_DISPLAY:-:77}
  Xvfb "$screen" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  helpers+=($!)
  # The screen is up once its socket is there (at most ten seconds).
  for _ in $(seq 100); do
    [ -S "/tmp/.X11-unix/X${screen#:}" ] && break
    sleep 0.1
  done
  x11vnc -display "$screen" -localhost -rfbport "$port" -forever -nopw -quiet >/dev/null 2>&1 &
  helpers+=($!)
  echo "No display: the till is served over VNC. Connect a VNC viewer to 127.0.0.1:$port"
  export DISPLAY="$screen"
fi
"$build/bin/brvWQM"
