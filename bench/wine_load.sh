#!/usr/bin/env bash
# The Windows build's loads under Wine, on the files that
# `bench_load_shapes --write FOLDER` leaves: per file the median first load of
# a new process and the median repeated load (bench_load_once.exe).
#   bash bench/wine_load.sh FOLDER [RUNS]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
folder=$(realpath "$1")
runs=${2:-5}
exe=$root/build/windows/bench/bench_load_once.exe
[ -f "$exe" ] || cmake --build "$root/build/windows" --target bench_load_once >/dev/null

median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
for file in "$folder"/shape-*; do
  cat "$file" >/dev/null  # the page cache holds it, as for the native figures
  windows_path="Z:${file//\//\\}"
  firsts=() repeated=""
  for ((r = 0; r < runs; r++)); do
    out=$("$root/scripts/wine-run" "$exe" "$windows_path" "$([ $r -eq 0 ] && echo "$runs" || echo 0)" | tr -d '\r')
    firsts+=("$(awk '$1 == "first" {print $2}' <<<"$out")")
    [ $r -eq 0 ] && repeated=$(awk '$1 == "repeated" {print $2}' <<<"$out")
  done
  printf '%-18s first load %9.2f ms   repeated %8.2f ms\n' "$(basename "$file")" \
    "$(printf '%s\n' "${firsts[@]}" | median)" "$repeated"
done
