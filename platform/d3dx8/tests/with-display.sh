#!/usr/bin/env bash
# Runs a command with an X display: the caller's, or a private Xvfb started
# here and stopped afterwards. Without Xvfb the command runs as it is (the
# device tests then skip).
set -u
export TARVEX_WINE_KEEP_DISPLAY=1  # scripts/wine-run drops the display otherwise
if [ -n "${DISPLAY:-}" ] || ! command -v Xvfb >/dev/null; then
  exec "$@"
fi
for n in $(seq 90 130); do
  [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ] && continue
  Xvfb ":$n" -screen 0 1024x768x24 +extension GLX -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X${n}" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$xvfb" 2>/dev/null; then
    DISPLAY=":$n" "$@"
    code=$?
    kill "$xvfb"
    wait "$xvfb" 2>/dev/null
    exit $code
  fi
done
exec "$@"
