#!/usr/bin/env bash
# An install into a fresh prefix puts the programs, the menu entry, the icons, the metainfo and
# the man pages in place; the entry and the metainfo validate, and each man page says what
# the program's --help says.
set -euo pipefail
build="$1"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install check: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" > /dev/null
for f in bin/quenfold bin/quenfold-tag share/applications/org.quenfold.Quenfold.desktop \
         share/metainfo/org.quenfold.Quenfold.metainfo.xml share/icons/hicolor/scalable/apps/org.quenfold.Quenfold.svg \
         share/icons/hicolor/48x48/apps/org.quenfold.Quenfold.png share/man/man1/quenfold.1.gz share/man/man1/quenfold-tag.1.gz; do
  [ -e "$prefix/$f" ] || fail "missing $f"
done
desktop-file-validate "$prefix/share/applications/org.quenfold.Quenfold.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/org.quenfold.Quenfold.metainfo.xml" > /dev/null ||
  fail "metainfo does not validate"
grep -q '^MimeType=audio/mpeg;$' "$prefix/share/applications/org.quenfold.Quenfold.desktop" || fail "no MP3 MIME type"
grep -q '^Name\[ja\]=' "$prefix/share/applications/org.quenfold.Quenfold.desktop" || fail "no Japanese name"

# Every line of --help, and of each quenfold-tag command's --help, is in the man page, with
# roff's escapes taken off and spaces folded.
helps() {
  QT_QPA_PLATFORM=offscreen "$prefix/bin/$1" --help 2>/dev/null
  if [ "$1" = quenfold-tag ]; then
    for c in $("$prefix/bin/quenfold-tag" --help | awk '/^Commands:/ {on = 1; next} on && /^  [a-z]/ {print $1} on && /^$/ {exit}'); do
      "$prefix/bin/quenfold-tag" "$c" --help
    done
  fi
}
for program in quenfold quenfold-tag; do
  page=$(zcat "$prefix/share/man/man1/$program.1.gz" | sed -e 's/\\f[BIRP]//g; s/\\,//g; s/\\\///g; s/\\-/-/g; s/\\&//g; s/\\(aq/'"'"'/g' |
         grep -v '^\.\\"' | sed -e 's/^\.[A-Z]* *//' | tr -s ' \n' ' ')
  while IFS= read -r line; do
    words=$(printf '%s' "$line" | tr -s ' ' ' ' | sed -e 's/^ //; s/ $//')
    [ -z "$words" ] && continue
    case "$words" in Usage:*|Options:|Arguments:|Commands:) continue ;; esac
    case "$page" in *"$words"*) ;; *) fail "$program: the man page lacks \"$words\"" ;; esac
  done < <(helps "$program")
done
echo "install check: all in place"
