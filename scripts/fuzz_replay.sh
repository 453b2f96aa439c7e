#!/usr/bin/env bash
# Replays the fuzz seeds, the named crash files and ../shared/corpus (when there) through
# every libFuzzer harness, each input once: deterministic, a test like any other.
set -euo pipefail
cd "$(dirname "$0")/.."
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENFOLD_FUZZ=ON > /dev/null
cmake --build build-fuzz -j"${QUENFOLD_JOBS:-2}"
corpus="${QUENFOLD_CORPUS_DIR:-../shared/corpus}"
inputs=(tests/data/fuzz/seeds tests/data/fuzz/crashes)
[ -d "$corpus" ] && inputs+=("$corpus")
mapfile -t files < <(find "${inputs[@]}" -type f ! -name '*.md' ! -name 'SHA256SUMS' | sort)
for harness in read_tags id3v2_roundtrip lyrics3 mpeg png; do
  echo "fuzz_$harness: ${#files[@]} inputs"
  ./build-fuzz/tests/fuzz/fuzz_$harness -rss_limit_mb=2048 -timeout=30 "${files[@]}" > "build-fuzz/replay-$harness.log" 2>&1 \
    || { tail -40 "build-fuzz/replay-$harness.log"; echo "fuzz_$harness failed on a replayed input"; exit 1; }
done
echo "fuzz replay: every input passed every harness"
