#!/usr/bin/env bash
# `quenfold-tag show --json` over 1000 files of 300 KB (each with a 200 KB picture), side by
# side with TagLib and mutagen reading the same files. Run from the project root after
# scripts/bench.sh has built build-bench.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
/usr/bin/python3 - "$dir" <<'PY'
import os, sys
from mutagen.id3 import ID3, TIT2, TPE1, TALB, TRCK, TCON, TDRC, COMM, APIC
d = sys.argv[1]
frame = b"\xff\xfb\x90\x64" + b"\x55" * 413
audio = frame * (100 * 1024 // len(frame))
picture = b"\xff\xd8\xff\xe0" + os.urandom(200 * 1024)
for i in range(1000):
    p = os.path.join(d, "%04d.mp3" % i)
    with open(p, "wb") as f:
        f.write(audio)
    t = ID3()
    for cls, text in ((TIT2, "Title %d" % i), (TPE1, "Artist"), (TALB, "Album"), (TRCK, str(i)), (TCON, "Rock"), (TDRC, "2024")):
        t.add(cls(encoding=1, text=[text]))
    t.add(COMM(encoding=1, lang="eng", desc="", text=["comment"]))
    t.add(APIC(encoding=0, mime="image/jpeg", type=3, desc="", data=picture))
    t.save(p, v2_version=3)
PY
files=("$dir"/*.mp3)
now() { date +%s.%N; }
measure() {  # label, command...; prints seconds of the best of three runs
  local best=""
  for _ in 1 2 3; do
    local t0 t1
    t0=$(now); "${@:2}" > /dev/null; t1=$(now)
    local t; t=$(echo "$t1 - $t0" | bc)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
  done
  printf '%-28s %8.3f s\n' "$1" "$best" >&2
  echo "$best"
}
q=$(measure "quenfold-tag show --json" build-bench/cli/quenfold-tag show --json "${files[@]}")
m=$(measure "mutagen (python3)" /usr/bin/python3 bench/mutagen_read.py "${files[@]}")
if [ -x build-bench/bench/taglib_read ]; then
  t=$(measure "TagLib" build-bench/bench/taglib_read "${files[@]}")
  printf 'quenfold / TagLib: %.2f\n' "$(echo "$q / $t" | bc -l)"
fi
printf 'mutagen / quenfold: %.1f\n' "$(echo "$m / $q" | bc -l)"
