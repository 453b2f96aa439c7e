#!/usr/bin/python3
"""Writes and dumps ID3v2 tags with mutagen, an independent implementation, for the
interoperability tests.

  mutagen_tool.py write PATH VERSION ENCODING   writes the fixed set of frames below
  mutagen_tool.py dump PATH                     prints each frame as "key<TAB>JSON"
"""
import json
import sys

from mutagen.id3 import (APIC, COMM, ID3, PRIV, SYLT, TALB, TCON, TIT2, TPE1, TRCK, TXXX,
                         TDRC, TYER, USLT, WXXX, GEOB)

# Text per encoding: Latin-1 cannot hold Japanese, so encoding 0 uses ASCII.
TEXTS = {
    0: {"title": "Plain Title", "artist": "Artist", "comment": "A comment"},
    1: {"title": "\u65e5\u672c\u8a9e\u306e\u30bf\u30a4\u30c8\u30eb \u266a", "artist": "\u00c9dith",
        "comment": "\u30b3\u30e1\u30f3\u30c8"},
    3: {"title": "UTF-8 \u00e9\u00e8 \u65e5\u672c", "artist": "Bj\u00f6rk", "comment": "Kommentar \u00fc"},
}
JPEG = bytes([0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10]) + b"JFIF\x00" + bytes(range(256)) + b"\xff\xd9"
PNG = b"\x89PNG\r\n\x1a\n" + b"\x00\x00\x00\x0dIHDR" + bytes(40)


def write(path, version, encoding):
    t = TEXTS[encoding]
    tag = ID3()
    tag.add(TIT2(encoding=encoding, text=[t["title"]]))
    tag.add(TPE1(encoding=encoding, text=[t["artist"]]))
    tag.add(TALB(encoding=encoding, text=["Album"]))
    tag.add(TRCK(encoding=encoding, text=["3/12"]))
    tag.add(TCON(encoding=encoding, text=["Rock"]))
    if version == 4:
        tag.add(TDRC(encoding=encoding, text=["2024"]))
    else:
        tag.add(TYER(encoding=encoding, text=["2024"]))
    tag.add(COMM(encoding=encoding, lang="eng", desc="d", text=[t["comment"]]))
    tag.add(WXXX(encoding=encoding, desc="site", url="http://example.com/a"))
    tag.add(USLT(encoding=encoding, lang="jpn", desc="", text="line one\nline two"))
    tag.add(SYLT(encoding=encoding, lang="eng", format=2, type=1, desc="sync",
                 text=[("first", 1000), ("second", 2000)]))
    tag.add(APIC(encoding=encoding, mime="image/jpeg", type=3, desc="front", data=JPEG))
    tag.add(APIC(encoding=encoding, mime="image/png", type=4, desc="back", data=PNG))
    tag.add(TXXX(encoding=encoding, desc="key", text=["value"]))
    tag.add(PRIV(owner="owner@example", data=b"\x00\x01\xff\xfe"))
    tag.add(GEOB(encoding=encoding, mime="application/x-test", filename="f.bin", desc="obj",
                 data=b"\xff\xe0\x00payload"))
    tag.save(path, v2_version=version, v1=0, padding=lambda info: 256)


def dump(path):
    tag = ID3(path)
    out = {"version": list(tag.version)}
    for key, frame in tag.items():
        f = {"id": frame.FrameID}
        if hasattr(frame, "encoding"):
            f["encoding"] = int(frame.encoding)
        if hasattr(frame, "text") and frame.FrameID != "SYLT":
            f["text"] = [str(x) for x in frame.text] if isinstance(frame.text, list) else str(frame.text)
        if frame.FrameID == "SYLT":
            f["text"] = [[s, ts] for s, ts in frame.text]
            f["desc"] = frame.desc
        if hasattr(frame, "desc"):
            f["desc"] = frame.desc
        if hasattr(frame, "url"):
            f["url"] = frame.url
        if hasattr(frame, "lang"):
            f["lang"] = frame.lang
        if hasattr(frame, "mime"):
            f["mime"] = frame.mime
        if hasattr(frame, "type") and frame.FrameID == "APIC":
            f["type"] = int(frame.type)
        if hasattr(frame, "data"):
            f["data"] = frame.data.hex()
        if hasattr(frame, "owner"):
            f["owner"] = frame.owner
        out[key] = f
    # One line per frame, "key<TAB>JSON", so that a test can look at each frame on its own.
    for key in sorted(out):
        sys.stdout.write(key + "\t" + json.dumps(out[key], ensure_ascii=False, sort_keys=True) + "\n")


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    else:
        dump(sys.argv[2])
