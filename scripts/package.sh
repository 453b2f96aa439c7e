#!/usr/bin/env bash
# Builds the Debian package of Quenfold (cpack -G DEB) from the build folder named (default:
# build), then unpacks it into a fresh folder root and checks that every file the menu entry
# names is where it says.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
jobs=${QUENFOLD_JOBS:-2}

bash scripts/setup.sh
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
fi
cmake --build "$build" -j"$jobs" --target quenfold quenfold-tag desktop-files
rm -rf "$build/package"
(cd "$build" && cpack -G DEB -B "$PWD/package" > /dev/null)
deb=$(ls "$build"/package/quenfold_*.deb)
echo "package: $deb"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
fail() { echo "package check: $*" >&2; exit 1; }

desktop="$root/usr/share/applications/org.quenfold.Quenfold.desktop"
[ -f "$desktop" ] || fail "no menu entry at ${desktop#"$root"}"
exec_line=$(grep '^Exec=' "$desktop" | head -1 | cut -d= -f2-)
program=${exec_line%% *}
[ -x "$root/usr/bin/$program" ] || fail "the entry runs $program, which is not in /usr/bin"
[ -x "$root/usr/bin/quenfold-tag" ] || fail "no quenfold-tag in /usr/bin"
icon=$(grep '^Icon=' "$desktop" | cut -d= -f2-)
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon"
for size in 16 32 48 256; do
  [ -f "$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png" ] || fail "no ${size}px icon $icon"
done
[ -f "$root/usr/share/metainfo/org.quenfold.Quenfold.metainfo.xml" ] || fail "no metainfo"
for page in quenfold quenfold-tag; do
  [ -f "$root/usr/share/man/man1/$page.1.gz" ] || fail "no man page for $page"
done
desktop-file-validate "$desktop" || fail "the menu entry does not validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.quenfold.Quenfold.metainfo.xml" > /dev/null ||
  fail "the metainfo does not validate"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libpng16 fonts-ipafont-gothic qt6-translations-l10n; do
  case "$depends" in *"$needed"*) ;; *) fail "Depends lacks $needed: $depends" ;; esac
done
echo "package check: the files are where the menu entry says; Depends: $depends"
