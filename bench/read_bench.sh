#!/usr/bin/env bash
# Reading many files: `quenfold-tag show` and `show --json` beside TagLib (one process,
# FileRef without audio properties, printing title, artist and album) and mutagen, over 100
# MP3 files, each with an ID3v2.3 tag of eleven UTF-16 text frames, a comment and a 200 KB
# JPEG cover. Instructions are counted with callgrind (the same count run after run); wall
# times are the best of five runs over 1000 such files. Then the window: opening one file and
# showing every tab, offscreen, against `quenfold-tag show` of that file. Run from the project
# root after scripts/bench.sh has built build-bench.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/100" "$dir/1000"
/usr/bin/python3 - "$dir/1000" <<'PY'
import os, sys
from mutagen.id3 import ID3, COMM, APIC, Frames
d = sys.argv[1]
frame = b"\xff\xfb\x90\x64" + b"\x55" * 413
audio = frame * (100 * 1024 // len(frame))
picture = b"\xff\xd8\xff\xe0" + os.urandom(200 * 1024) + b"\xff\xd9"
texts = ["TIT2", "TPE1", "TALB", "TPE2", "TRCK", "TYER", "TCON", "TCOM", "TOPE", "TCOP", "TENC"]
for i in range(1000):
    p = os.path.join(d, "%04d.mp3" % i)
    with open(p, "wb") as f:
        f.write(audio)
    t = ID3()
    for fid in texts:
        value = str(i) if fid == "TRCK" else ("2024" if fid == "TYER" else "%s of file %d" % (fid, i))
        t.add(Frames[fid](encoding=1, text=[value]))
    t.add(COMM(encoding=1, lang="eng", desc="", text=["comment %d" % i]))
    t.add(APIC(encoding=0, mime="image/jpeg", type=3, desc="", data=picture))
    t.save(p, v2_version=3)
PY
for f in $(ls "$dir/1000" | head -100); do ln -s "$dir/1000/$f" "$dir/100/$f"; done
few=("$dir"/100/*.mp3)
many=("$dir"/1000/*.mp3)
tool=build-bench/cli/quenfold-tag
taglib=build-bench/bench/taglib_show

instructions() {  # command...; prints the instructions callgrind counts
  local out="$dir/callgrind.out"
  valgrind --tool=callgrind --callgrind-out-file="$out" "$@" > /dev/null 2> "$dir/callgrind.err"
  grep -E '^summary:|^totals:' "$out" | head -1 | awk '{print $2}'
}
seconds() {  # command...; prints the best of five wall times
  local best=""
  for _ in 1 2 3 4 5; do
    local t0 t1 t
    t0=$(date +%s.%N); "$@" > /dev/null; t1=$(date +%s.%N)
    t=$(echo "$t1 - $t0" | bc)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}

have_valgrind=0
command -v valgrind > /dev/null && have_valgrind=1
rows=("quenfold-tag show|$tool show" "quenfold-tag show --json|$tool show --json")
[ -x "$taglib" ] && rows+=("TagLib FileRef|$taglib")
rows+=("mutagen (python3)|/usr/bin/python3 bench/mutagen_read.py")

declare -A ins wall
for row in "${rows[@]}"; do
  label=${row%%|*}
  read -r -a cmd <<< "${row#*|}"
  if [ "$have_valgrind" = 1 ] && [ "$label" != "mutagen (python3)" ]; then
    ins[$label]=$(instructions "${cmd[@]}" "${few[@]}")
  fi
  wall[$label]=$(seconds "${cmd[@]}" "${many[@]}")
done

base="TagLib FileRef"
[ -n "${wall[$base]:-}" ] || base="quenfold-tag show"
printf '\n%-26s %16s %8s %10s %8s\n' "reader" "instructions" "ratio" "wall (s)" "ratio"
for row in "${rows[@]}"; do
  label=${row%%|*}
  i=${ins[$label]:-}
  if [ -n "$i" ] && [ -n "${ins[$base]:-}" ]; then
    ri=$(printf '%.2f' "$(echo "$i / ${ins[$base]}" | bc -l)")
  else
    i="-"; ri="-"
  fi
  printf '%-26s %16s %8s %10.3f %8.2f\n' "$label" "$i" "$ri" "${wall[$label]}" "$(echo "${wall[$label]} / ${wall[$base]}" | bc -l)"
done
echo "(instructions over 100 files, wall time over 1000 files; ratios to $base)"

if [ -x build-bench/bench/window_open ] && [ "$have_valgrind" = 1 ]; then
  # One more file in the same process costs what opening a file costs, start-up aside.
  one=${few[0]}
  two=${few[1]}
  w1=$(instructions build-bench/bench/window_open "$one")
  w2=$(instructions build-bench/bench/window_open "$one" "$two")
  s1=$(instructions "$tool" show "$one")
  s2=$(instructions "$tool" show "$one" "$two")
  printf '\nthe window, offscreen: start and open one file (every tab shown) %s instructions, %.1f times `quenfold-tag show` of it (%s)\n' \
    "$w1" "$(echo "$w1 / $s1" | bc -l)" "$s1"
  printf 'opening one more file: %s instructions, %.1f times what show spends on one more file (%s)\n' \
    "$((w2 - w1))" "$(echo "($w2 - $w1) / ($s2 - $s1)" | bc -l)" "$((s2 - s1))"
fi
