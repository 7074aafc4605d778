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
  trap 'kill "${GNOME_KEYRING_PID:-0}" 2>/dev/null; rm -rf "$home"' EXIT
  export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/run"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  eval "$(printf 'test\n' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
  export GNOME_KEYRING_PID
fi
"$@"
