#!/usr/bin/env bash
# Runs a test with a private session bus and an unlocked gnome-keyring, in a throw-away HOME.
# Without those tools the test runs as it is (and skips its secret-store cases).
set -u
if [ -z "${QM_KEYRING_STARTED:-}" ] && command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null; then
  export QM_KEYRING_STARTED=1
  exec dbus-run-session -- "$0" "$@"
fi
if [ -n "${QM_KEYRING_STARTED:-}" ]; then
  home="$(mktemp -d)"
  export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/run"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  # In the foreground, so that it is our child and ends with us (a daemonised keyring would
  # outlive the bus and hold the test's output open).
  printf 'test\n' | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  keyring=$!
  trap 'kill "$keyring" 2>/dev/null; wait "$keyring" 2>/dev/null; rm -rf "$home"' EXIT
  # Wait until the keyring owns its bus name.
  gdbus wait --session --timeout 10 org.freedesktop.secrets >/dev/null 2>&1 || true
fi
"$@"
