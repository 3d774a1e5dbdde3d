#!/usr/bin/env bash
# Builds the launcher, installs it into a folder (default: ./kvy beside this
# repository's root), runs its installer there once, and starts the menu loop
# under the command interpreter: kvydos KVY.BAT.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$repo/kvy}"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: the launcher needs a graphical session (X11 or Wayland)."
  echo "Without one, run it in a virtual display:"
  echo "  xvfb-run -a -s '-screen 0 1280x1024x24' $0 ${1:-}"
  exit 1
fi

bash "$repo/scripts/deps.sh"
(cd "$repo" && cmake --preset release >/dev/null && cmake --build --preset release -j "$(nproc)" >/dev/null)
cmake --install "$repo/build/release" --prefix "$dir" >/dev/null

cd "$dir"
if [ ! -f KVY.BAT ]; then
  # The installer asks before it writes KVY.BAT; it always ends with code 1.
  ./kvy20 || true
  [ -f KVY.BAT ] || { echo "KVY.BAT was not written; nothing to start."; exit 1; }
fi
exec ./kvydos KVY.BAT
