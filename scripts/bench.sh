#!/usr/bin/env bash
# Builds and runs the benchmarks: saves (tag_bench) and reads (read_bench.sh), with TagLib
# (installs libtag1-dev), mutagen and callgrind's instruction counts.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
if ! dpkg-query -W -f='${Status}' libtag1-dev 2>/dev/null | grep -q 'install ok installed'; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends libtag1-dev
fi
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUENFOLD_GUI=ON
cmake --build build-bench -j"${QUENFOLD_JOBS:-2}"
./build-bench/bench/tag_bench "$@"
bash bench/read_bench.sh
