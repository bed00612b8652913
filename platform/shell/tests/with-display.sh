#!/usr/bin/env bash
# Runs a command on a private Xvfb display (Direct3D under Wine needs one) and
# stops the display afterwards. Xvfb picks a free display number itself.
set -u
export TARVEX_WINE_KEEP_DISPLAY=1  # scripts/wine-run drops the display otherwise
command -v Xvfb >/dev/null || exec "$@"
number_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 +extension GLX -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$number_file" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.1
done
display=$(head -n 1 "$number_file")
rm -f "$number_file"
if [ -z "$display" ]; then
  kill "$xvfb" 2>/dev/null
  exec "$@"  # without a display the device tests skip
fi
DISPLAY=":$display" "$@"
code=$?
kill "$xvfb"
wait "$xvfb" 2>/dev/null
exit $code
