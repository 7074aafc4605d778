#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/tools/install-deps.sh"
"$here/tools/build.sh"
build="${QM_BUILD_DIR:-$here/build}"
export QTWEBENGINE_DISABLE_SANDBOX=1
# A private session bus for the tests that talk to the secret store.
cd "$build"
exec dbus-run-session -- ctest --output-on-failure -j 2 "$@"
