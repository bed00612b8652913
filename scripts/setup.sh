#!/usr/bin/env bash
# Prepares a Debian 12 machine for building and testing: Debian packages, the
# static Windows builds of libpng and libjpeg-turbo, and the Wine prefix.
# Every step is skipped when its result is already there, so this is cheap to
# run before every build.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build
deps=$build/deps
mingw=x86_64-w64-mingw32
log() { printf 'setup: %s\n' "$*"; }

mkdir -p "$build"
# Two setups at once would race on apt, the dependency builds and the prefix.
exec 9>"$build/.setup.lock"
flock 9

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

apt_updated=0
apt_update() {
  if [ "$apt_updated" -eq 0 ]; then
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    apt_updated=1
  fi
}

# --- Debian packages ---------------------------------------------------------
packages=(
  ca-certificates cmake make g++ clang libclang-rt-14-dev
  googletest libgtest-dev libpng-dev libjpeg62-turbo-dev zlib1g-dev python3
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-tools libz-mingw-w64-dev nasm
  wine wine64 fonts-wine xvfb xauth xkb-data x11-xkb-utils xdotool imagemagick
  libgl1 libgl1-mesa-dri libglx-mesa0
  # X extensions the Wine display driver uses (Wine only recommends them)
  libxrender1 libxrandr2 libxi6 libxcursor1 libxinerama1 libxcomposite1 libxxf86vm1
  dpkg-dev xz-utils patch util-linux procps
)
installed=$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null |
  awk '$2 == "installed" { print $1 }' | sed 's/:.*//' | sort -u || true)
missing=$(comm -23 <(printf '%s\n' "${packages[@]}" | sort -u) <(printf '%s\n' "$installed"))
if [ -n "$missing" ]; then
  log "installing: $(echo $missing)"
  apt_update
  # shellcheck disable=SC2086
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
fi

# --- libpng and libjpeg-turbo for the Windows build --------------------------
prefix=$deps/mingw
have_jpeg() { [ -f "$prefix/lib/libjpeg.a" ] && [ -f "$prefix/include/jpeglib.h" ]; }
have_png() { [ -f "$prefix/lib/libpng16.a" ] && [ -f "$prefix/include/png.h" ]; }

add_source_entries() {
  local list=/etc/apt/sources.list.d/tarvex-deb-src.sources
  if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return
  fi
  log "adding deb-src entries beside the machine's deb entries"
  {
    # deb822 files: the same stanzas with source indexes.
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      awk '/^Types:/ { if ($0 ~ /[ \t]deb([ \t]|$)/) { print "Types: deb-src"; next } else { skip = 1 } }
           /^[ \t]*$/ { if (!skip) print; skip = 0; next }
           { if (!skip) print }' "$f"
      echo
    done
  } | as_root tee "$list.tmp" >/dev/null
  # One-line style lists.
  local oneline
  oneline=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | sed -n 's/^deb \(.*\)/deb-src \1/p' || true)
  if [ -n "$oneline" ]; then
    printf '%s\n' "$oneline" | as_root tee /etc/apt/sources.list.d/tarvex-deb-src.list >/dev/null
  fi
  if grep -q '^Types: deb-src' "$list.tmp"; then as_root mv "$list.tmp" "$list"; else as_root rm -f "$list.tmp"; fi
  apt_updated=0
}

fetch_source() { # package -> prints the unpacked folder
  local pkg=$1 dir
  dir=$(find "$deps/src" -maxdepth 1 -type d -name "$2-*" | sort | tail -n1)
  if [ -z "$dir" ]; then
    # Newest first; a mirror may lack the newest upload's files, so older ones are tried too.
    local version
    for version in $(apt-cache showsrc "$pkg" | sed -n 's/^Version: //p' | sort -rV); do
      if (cd "$deps/src" && apt-get source -q "$pkg=$version" >&2); then break; fi
    done
    dir=$(find "$deps/src" -maxdepth 1 -type d -name "$2-*" | sort | tail -n1)
  fi
  [ -n "$dir" ] || { echo "setup: no source folder for $pkg" >&2; return 1; }
  echo "$dir"
}

# cmake_static <name> <source> <cmake options...>: configure, build and install into $prefix.
cmake_static() {
  local name=$1 src=$2 work=$deps/work/$1
  shift 2
  log "building $name from $(basename "$src")"
  rm -rf "$work"
  { cmake -S "$src" -B "$work" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
      -DCMAKE_INSTALL_LIBDIR="$prefix/lib" -DCMAKE_INSTALL_BINDIR="$prefix/bin" "$@" &&
    cmake --build "$work" -j "$(nproc)" &&
    cmake --install "$work"; } >"$work.log" 2>&1 || { tail -n 60 "$work.log"; exit 1; }
}

if ! have_jpeg || ! have_png; then
  mkdir -p "$deps/src" "$deps/work"
  add_source_entries
  if ! ls /var/lib/apt/lists/*_source_Sources* >/dev/null 2>&1; then apt_update; fi
  if ! have_jpeg; then
    src=$(fetch_source libjpeg-turbo libjpeg-turbo)
    cmake_static libjpeg-turbo "$src" \
      -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF \
      -DWITH_SIMD=ON -DREQUIRE_SIMD=ON -DCMAKE_ASM_NASM_COMPILER=nasm
  fi
  if ! have_png; then
    src=$(fetch_source libpng1.6 libpng1.6)
    cmake_static libpng "$src" \
      -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
      -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_EXECUTABLES=ON \
      -DZLIB_INCLUDE_DIR=/usr/$mingw/include -DZLIB_LIBRARY=/usr/$mingw/lib/libz.a
  fi
  have_jpeg && have_png || { echo "setup: libraries missing from $prefix after the build" >&2; exit 1; }
fi

# --- Wine prefix --------------------------------------------------------------
export WINEPREFIX=$build/wineprefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
stamp=$WINEPREFIX/.tarvex-ready
if [ ! -f "$stamp" ]; then
  log "preparing the Wine prefix $WINEPREFIX"
  (
    unset DISPLAY WAYLAND_DISPLAY
    if [ -f "$WINEPREFIX/system.reg" ]; then wineboot -u; else wineboot -i; fi
    # Unmanaged windows: no window manager to wait for when a window closes.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f
    # A crashing program ends instead of waiting on the crash dialog.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
    wineserver -w
  ) >"$build/wineprefix.log" 2>&1 || { cat "$build/wineprefix.log"; exit 1; }
  mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
  cp -f /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
  touch "$stamp"
fi
log "ready"
