#!/usr/bin/python3
"""Reads the tags and stream information of every file named, through mutagen."""
import sys

from mutagen.mp3 import MP3

total = 0
for path in sys.argv[1:]:
    f = MP3(path)
    total += len(f.tags or {}) + int(f.info.bitrate)
print(total)
