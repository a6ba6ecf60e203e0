#!/usr/bin/env bash
# Builds the till and passes every test: the whole suite on SQLite, then the database
# tests again against a throwaway PostgreSQL server started here and removed at the end.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

bash tools/setup-debian.sh
# The files the last change touched follow .clang-format (tools/format-check.sh --all: every file).
bash tools/format-check.sh
jobs=$(nproc)
# TILL_SANITIZE=1 runs the suite under AddressSanitizer and UndefinedBehaviorSanitizer, in a
# build folder of its own.
sanitize=OFF
if [ "${TILL_SANITIZE:-0}" = 1 ]; then
  sanitize=ON
  build=${TILL_BUILD_DIR:-build-sanitize}
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
else
  build=${TILL_BUILD_DIR:-build}
fi
# No debug information: it would make the build folder many GB and the links slow.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g0 -DNDEBUG" \
  -DTILL_SANITIZE=$sanitize >/dev/null
cmake --build "$build" -j "$jobs"

export QT_QPA_PLATFORM=offscreen
# A throwaway print service for the printing tests; an installed cupsd that does not start
# fails the run rather than letting those tests skip.
cupsdir=$(mktemp -d /tmp/till-cups.XXXXXX)
trap 'bash tools/cups-test-server.sh stop "$cupsdir"' EXIT
cups_exports=$(bash tools/cups-test-server.sh start "$cupsdir")
eval "$cups_exports"
echo "== tests on SQLite"
ctest --test-dir "$build" -j "$jobs" --output-on-failure

echo "== database tests on PostgreSQL"
pgbin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
work=$(mktemp -d /tmp/till-pg.XXXXXX)
chown postgres "$work" 2>/dev/null || true
as_pg() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
cleanup() {
  as_pg "$pgbin/pg_ctl" -D "$work/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$work"
  bash tools/cups-test-server.sh stop "$cupsdir"
}
trap cleanup EXIT
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
as_pg "$pgbin/initdb" -D "$work/data" -U postgres -A trust --no-sync >/dev/null
# Each database test creates and drops the whole schema in one transaction, many at once.
as_pg "$pgbin/pg_ctl" -D "$work/data" -l "$work/server.log" -w \
  -o "-c listen_addresses=127.0.0.1 -p $port -k $work -c fsync=off -c max_connections=200 -c max_locks_per_transaction=256" start >/dev/null
as_pg "$pgbin/psql" -h 127.0.0.1 -p "$port" -U postgres -q -c "CREATE DATABASE till_test" postgres
as_pg "$pgbin/psql" -h 127.0.0.1 -p "$port" -U postgres -q -c "CREATE EXTENSION IF NOT EXISTS citext" till_test

TILL_TEST_ENGINE=PostgreSQL TILL_TEST_PG_HOST=127.0.0.1 TILL_TEST_PG_PORT=$port \
TILL_TEST_PG_USER=postgres TILL_TEST_PG_DB=till_test \
  ctest --test-dir "$build" -j "$jobs" -L db --output-on-failure
