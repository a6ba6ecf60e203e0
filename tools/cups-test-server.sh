#!/usr/bin/env bash
# A throwaway CUPS print service for the printing tests, on 127.0.0.1 with its own
# configuration and spool folder, and one queue whose device is a file.
#   cups-test-server.sh start DIR   starts it in DIR and prints the shell exports the tests
#                                   read (CUPS_SERVER, TILL_TEST_CUPS_QUEUE, TILL_TEST_CUPS_OUTPUT);
#                                   prints nothing when cupsd is not installed (those tests
#                                   then skip) and fails when it is installed and does not start
#   cups-test-server.sh stop DIR    stops it and removes DIR
# The queue takes raw jobs, and the PDF jobs that reports print through Qt, and its only filter
# copies them unchanged: CUPS runs no process at
# all for a queue without a driver whose device is a file, so such a queue would never write
# its file.
set -euo pipefail

queue=tillraw
action=${1:-}
dir=${2:-}
[ -n "$action" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }

stop() {
  if [ -f "$dir/cupsd.pid" ]; then
    pid=$(cat "$dir/cupsd.pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -rf "$dir"
}

start() {
  cupsd=$(command -v cupsd || echo /usr/sbin/cupsd)
  if [ ! -x "$cupsd" ] || ! command -v lpadmin >/dev/null; then
    echo "cups-test-server.sh: cupsd or lpadmin is not installed; the CUPS printing tests will skip" >&2
    return 0
  fi
  mkdir -p "$dir"/{conf,spool/tmp,cache,state,log,out}
  # Filters run as the service's own user and must reach the spool below it.
  chmod 0755 "$dir"
  chmod 0777 "$dir/out" "$dir/spool/tmp"
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
  cat > "$dir/conf/cupsd.conf" <<CONF
Listen 127.0.0.1:$port
LogLevel warn
WebInterface No
Browsing No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow 127.0.0.1
</Location>
<Location /admin>
  Order allow,deny
  Allow 127.0.0.1
</Location>
CONF
  cat > "$dir/conf/cups-files.conf" <<CONF
ServerRoot $dir/conf
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
FileDevice Yes
CONF
  cat > "$dir/passthrough.ppd" <<'PPD'
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "TILLRAW.PPD"
*Manufacturer: "Test"
*Product: "(Receipt printer)"
*ModelName: "Raw pass-through"
*ShortNickName: "Raw pass-through"
*NickName: "Raw pass-through"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter: "application/vnd.cups-raw 0 gziptoany"
*cupsFilter: "application/pdf 0 gziptoany"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: Roll
*PageSize Roll/Roll: "<</PageSize[227 800]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: Roll
*PageRegion Roll/Roll: "<</PageSize[227 800]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: Roll
*ImageableArea Roll/Roll: "0 0 227 800"
*DefaultPaperDimension: Roll
*PaperDimension Roll/Roll: "227 800"
PPD
  "$cupsd" -f -c "$dir/conf/cupsd.conf" -s "$dir/conf/cups-files.conf" </dev/null >"$dir/log/cupsd.out" 2>&1 &
  echo $! > "$dir/cupsd.pid"
  for _ in $(seq 100); do
    lpstat -h "127.0.0.1:$port" -r 2>/dev/null | grep -q "is running" && break
    sleep 0.1
  done
  if ! lpstat -h "127.0.0.1:$port" -r 2>/dev/null | grep -q "is running" \
     || ! lpadmin -h "127.0.0.1:$port" -p "$queue" -E -v "file://$dir/out/$queue.prn" -P "$dir/passthrough.ppd" \
          >"$dir/log/lpadmin.out" 2>&1; then
    echo "cups-test-server.sh: cupsd is installed but did not start" >&2
    cat "$dir/log/cupsd.out" "$dir/log/error_log" "$dir/log/lpadmin.out" >&2 2>/dev/null || true
    pid=$(cat "$dir/cupsd.pid"); kill "$pid" 2>/dev/null || true
    return 1
  fi
  echo "export CUPS_SERVER=127.0.0.1:$port"
  echo "export TILL_TEST_CUPS_QUEUE=$queue"
  echo "export TILL_TEST_CUPS_OUTPUT=$dir/out/$queue.prn"
}

case "$action" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
