#!/usr/bin/env bash
# Runs the libFuzzer harnesses open-ended: SECONDS each (default 300), seeded from the
# project's seeds and crash files and from ../shared/corpus when it is there. New inputs go
# to fuzz-corpus/<harness>/, crashes to fuzz-crashes/ (make a named file of each under
# tests/data/fuzz/crashes/ once it is fixed).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-300}"
bash scripts/setup.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENFOLD_FUZZ=ON > /dev/null
cmake --build build-fuzz -j"${QUENFOLD_JOBS:-2}"
corpus="${QUENFOLD_CORPUS_DIR:-../shared/corpus}"
mkdir -p fuzz-crashes
for harness in read_tags id3v2_roundtrip lyrics3 mpeg png; do
  mkdir -p "fuzz-corpus/$harness"
  seeds=(tests/data/fuzz/seeds tests/data/fuzz/crashes)
  [ -d "$corpus" ] && seeds+=("$corpus")
  echo "fuzz_$harness: $seconds s"
  ./build-fuzz/tests/fuzz/fuzz_$harness "fuzz-corpus/$harness" "${seeds[@]}" \
    -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -artifact_prefix="fuzz-crashes/$harness-" -print_final_stats=1
done
