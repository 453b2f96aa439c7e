#!/usr/bin/env bash
# Installs what is missing, builds Quenfold and runs every test; then builds the tag library's
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer and runs them too, and
# replays the fuzz inputs through the libFuzzer harnesses, and builds and checks the Debian package.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=${QUENFOLD_JOBS:-2}
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUENFOLD_SANITIZE=ON -DQUENFOLD_GUI=OFF
cmake --build build-sanitize -j"$jobs" --target tags_tests picture_tests cli_tests
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

# The fuzz harnesses (clang, libFuzzer) over the seeds, the named crash files and the corpus.
bash scripts/fuzz_replay.sh

# The Debian package, unpacked into a fresh folder root and checked against its menu entry.
bash scripts/package.sh build
