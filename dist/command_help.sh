#!/usr/bin/env bash
# Writes a help2man include file with a COMMANDS section: each command of quenfold-tag with
# its own --help, so that the man page says what the tool says.
set -euo pipefail
tool="$1"
out="$2"
commands=$("$tool" --help | awk '/^Commands:/ {on = 1; next} on && /^  [a-z]/ {print $1} on && /^$/ {exit}')
{
  echo "[COMMANDS]"
  for c in $commands; do
    echo ".SS $c"
    echo ".nf"
    "$tool" "$c" --help | sed -e 's/\\/\\e/g' -e 's/^\([.'"'"']\)/\\\&\1/'
    echo ".fi"
  done
} > "$out"
