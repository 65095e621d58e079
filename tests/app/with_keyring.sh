#!/bin/sh
# Runs a program in a fresh HOME on its own session bus with an unlocked secret service
# (gnome-keyring), as a desktop session provides one. The keyring has a password, so it is
# stored encrypted under HOME like a user's.
set -e
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
dbus-run-session -- sh -c '
  printf "%s" keyring-test-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec "$@"' with-keyring "$@"
