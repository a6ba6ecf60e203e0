#!/usr/bin/env bash
# Builds the till and starts it on the demo SQLite till database in ./demo (created with its
# TillConfig.ini when absent). Without a display it serves the till over VNC on 127.0.0.1.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

bash tools/setup-debian.sh
build=${TILL_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g0 -DNDEBUG" >/dev/null
cmake --build "$build" -j "$(nproc)" --target brvWQM brvWQS brvTillDb

demo=${TILL_DEMO_DIR:-$here/demo}
"$build/bin/brvTillDb" demo "$demo"
export BRV_TILL_HOME="$demo"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  # No display: a virtual X screen, served by VNC on the loopback address only.
  port=${TILL_VNC_PORT:-5900}
  screen=${TILL_X_DISPLAY:-:77}
  Xvfb "$screen" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  sleep 1
  x11vnc -display "$screen" -localhost -rfbport "$port" -forever -nopw -quiet >/dev/null 2>&1 &
  vnc=$!
  trap 'kill $vnc $xvfb 2>/dev/null || true' EXIT
  echo "No display: the till is served over VNC. Connect a VNC viewer to 127.0.0.1:$port"
  export DISPLAY="$screen"
fi
"$build/bin/brvWQM"
