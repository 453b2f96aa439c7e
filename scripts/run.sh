#!/usr/bin/env bash
# Installs what is missing, builds Quenfold and opens the window on the file named, or on the
# project's own sample MP3. Without a display it says so and writes pictures of the window.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
file="${1:-}"
if [ -n "$file" ]; then
  file="$(realpath "$file")"
fi
cd "$root"
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build -j"${QUENFOLD_JOBS:-2}" --target quenfold sample quenfold-tag
if [ -z "$file" ]; then
  file="$root/build/sample/quenfold-sample.mp3"
fi

if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR="$(mktemp -d)"
  export XDG_RUNTIME_DIR
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  out="$root/screenshots"
  mkdir -p "$out"
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are empty): writing pictures of the window instead."
  for tab in General ID3v1 ID3v2 LYRICS3; do
    ./build/app/quenfold --screenshot "$out/$tab.png" --tab "$tab" "$file"
    echo "  $out/$tab.png"
  done
  exit 0
fi
exec ./build/app/quenfold "$file"
