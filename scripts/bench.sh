#!/usr/bin/env bash
# Builds and runs the tag library benchmark (with the TagLib comparison: installs libtag1-dev).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
if ! dpkg-query -W -f='${Status}' libtag1-dev 2>/dev/null | grep -q 'install ok installed'; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends libtag1-dev
fi
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUENFOLD_GUI=OFF
cmake --build build-bench -j"${QUENFOLD_JOBS:-2}"
./build-bench/bench/tag_bench "$@"
bash bench/collection_bench.sh
