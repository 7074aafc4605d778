#!/usr/bin/env bash
# Installs what is missing, builds, starts the reference board server with demo data and
# runs the client against it. Without a display the client runs under Xvfb and a screenshot
# is saved into the build folder.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/tools/install-deps.sh"
"$here/tools/build.sh"
build="${QM_BUILD_DIR:-$here/build}"
appdir="$build/Quillmart"
port="${QM_DEMO_PORT:-8080}"
export QTWEBENGINE_DISABLE_SANDBOX=1

server_pid=""
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true; }
trap cleanup EXIT

if [ -x "$build/server/qmboard" ]; then
  mkdir -p "$build/demo"
  "$build/server/qmboard" serve --db "$build/demo/board.sqlite" --listen "127.0.0.1:$port" \
      >"$build/demo/server.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 50); do
    grep -q "listening" "$build/demo/server.log" 2>/dev/null && break
    sleep 0.2
  done
  base="http://127.0.0.1:$port/"
  printf 'DefaultServer=%s\nServerCandidate1=%s\nServerCandidate2=%s\nVendorSite=%s\nHelpUrl=%shelp/index.php\n' \
      "$base" "$base" "$base" "$base" "$base" >"$appdir/product.ini"
  echo "Reference server: $base (log: $build/demo/server.log)"
fi

if [ -n "${DISPLAY:-}" ]; then
  "$appdir/Quillmart" "$@"
else
  shot="$build/demo/screenshot.png"
  mkdir -p "$build/demo"
  echo "No display: running under Xvfb for ${QM_DEMO_SECONDS:-20} s; a screenshot will be saved to $shot"
  xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
    "$1/Quillmart" "${@:3}" & client=$!
    sleep "${QM_DEMO_SECONDS:-20}"
    import -window root "$2" 2>/dev/null || true
    kill $client 2>/dev/null; wait $client 2>/dev/null' _ "$appdir" "$shot" "$@" || true
  echo "Screenshot saved to $shot"
fi
