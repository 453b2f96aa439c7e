#!/usr/bin/python3
"""Writes and dumps ID3v2 tags with mutagen, an independent implementation, for the
interoperability tests.

  mutagen_tool.py write PATH VERSION ENCODING   writes the fixed set of frames below
  mutagen_tool.py dump PATH                     prints each frame as "key<TAB>JSON"
  mutagen_tool.py fixture NAME PATH             writes a tagged file the way other programs do
"""
import json
import sys

import struct

from mutagen.id3 import (APIC, COMM, ID3, PRIV, SYLT, TALB, TCON, TIT2, TPE1, TRCK, TXXX,
                         TDRC, TYER, USLT, WXXX, GEOB, TPE2)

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
        if hasattr(frame, "people"):
            f["people"] = [list(p) for p in frame.people]
        out[key] = f
    # One line per frame, "key<TAB>JSON", so that a test can look at each frame on its own.
    for key in sorted(out):
        sys.stdout.write(key + "\t" + json.dumps(out[key], ensure_ascii=False, sort_keys=True) + "\n")


# Three MPEG-1 Layer III frames of 417 bytes: the audio every fixture carries.
AUDIO = (b"\xff\xfb\x90\x64" + bytes(range(256)) + bytes(157)) * 3
ICO = b"\x00\x00\x01\x00\x01\x00\x10\x10" + bytes(32)
HEIF = b"\x00\x00\x00\x1cftypheic" + bytes(20)


def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def frame(version, fid, data, flags=b"\x00\x00"):
    size = syncsafe(len(data)) if version == 4 else struct.pack(">I", len(data))
    return fid.encode() + size + flags + data


def unsync(data):
    out = bytearray()
    for i, b in enumerate(data):
        out.append(b)
        if b == 0xFF and i + 1 < len(data) and (data[i + 1] == 0 or data[i + 1] >= 0xE0):
            out.append(0)
    return bytes(out)


def raw_tag(version, body, flags=0, footer=False):
    head = b"ID3" + bytes([version, 0, flags]) + syncsafe(len(body))
    foot = b"3DI" + bytes([version, 0, flags]) + syncsafe(len(body)) if footer else b""
    return head + body + foot


def with_mutagen(path, version, frames):
    with open(path, "wb") as f:
        f.write(AUDIO)
    tag = ID3()
    for fr in frames:
        tag.add(fr)
    tag.save(path, v2_version=version, v1=0, padding=lambda info: 64)


def fixture(name, path):
    if name == "itunes_comments":
        with_mutagen(path, 3, [TIT2(encoding=1, text=["Old"]), TPE1(encoding=1, text=["\u30a2\u30fc\u30c6\u30a3\u30b9\u30c8"]),
                               COMM(encoding=0, lang="eng", desc="iTunNORM", text=[" 0000044E 00000061 00009B67"]),
                               COMM(encoding=1, lang="eng", desc="", text=["user comment"]),
                               COMM(encoding=1, lang="deu", desc="Notiz", text=["Kommentar"]),
                               TXXX(encoding=1, desc="MusicBrainz Album Id", text=["0d7d8b3a-1d0d-4bd0-a1c4"])])
    elif name == "multi_value":
        with_mutagen(path, 4, [TIT2(encoding=3, text=["Old"]), TPE1(encoding=3, text=["Alice", "Bob"]),
                               TCON(encoding=3, text=["Rock", "Pop"]), TXXX(encoding=3, desc="k", text=["v1", "v2"])])
    elif name == "latin1_accents":
        with_mutagen(path, 3, [TIT2(encoding=0, text=["Old"]), TPE1(encoding=0, text=["Beyonc\u00e9"]),
                               TALB(encoding=0, text=["Caf\u00e9"]), TPE2(encoding=0, text=["Bj\u00f6rk"]),
                               COMM(encoding=0, lang="fra", desc="", text=["Tr\u00e8s bien"])])
    elif name == "duplicates":
        with_mutagen(path, 4, [TIT2(encoding=1, text=["Old"]),
                               APIC(encoding=1, mime="image/jpeg", type=3, desc="a", data=JPEG),
                               APIC(encoding=1, mime="image/png", type=3, desc="b", data=PNG),
                               WXXX(encoding=1, desc="one", url="http://one.example/"),
                               WXXX(encoding=1, desc="two", url="http://two.example/")])
    elif name == "unknown_ids":
        # XSOP (iTunes' sort order in 2.3) and an ID no standard knows, before more frames.
        body = frame(3, "TIT2", b"\x00Old\x00") + frame(3, "XSOP", b"\x00Sorted, The\x00") + \
            frame(3, "ZQXW", b"\x01\x02\x03") + \
            frame(3, "TXXX", b"\x00MusicBrainz Artist Id\x00b10bbbfc-cf9e") + \
            frame(3, "APIC", b"\x00image/jpeg\x00\x03cover\x00" + JPEG) + bytes(32)
        with open(path, "wb") as f:
            f.write(raw_tag(3, body) + AUDIO)
    elif name == "binary_edges":
        with_mutagen(path, 4, [TIT2(encoding=0, text=["Old"]),
                               APIC(encoding=0, mime="image/x-icon", type=1, desc="ico", data=ICO),
                               APIC(encoding=0, mime="image/heic", type=4, desc="heic", data=HEIF),
                               SYLT(encoding=0, lang="eng", format=2, type=1, desc="",
                                    text=[("", 0), ("first line", 1000)]),
                               PRIV(owner="o", data=b"\x00\xff\x00")])
    elif name == "unsync_23_ff":
        body = frame(3, "TIT2", b"\x00Old\x00") + frame(3, "TPE1", b"\x00Artist\x00") + \
            frame(3, "PRIV", b"owner\x00\x01\xff\xe0\xff")
        stuffed = unsync(body) + b"\x00"
        with open(path, "wb") as f:
            f.write(raw_tag(3, stuffed, 0x80) + AUDIO)
    elif name == "v22":
        def f22(fid, data):
            return fid.encode() + struct.pack(">I", len(data))[1:] + data
        body = f22("TT2", b"\x00Old\x00") + f22("TP1", b"\x01\xff\xfeA\x00r\x00t\x00\x00\x00") + \
            f22("TAL", b"\x00Album\x00") + f22("TYE", b"\x002004\x00") + f22("TCO", b"\x00(17)\x00") + \
            f22("COM", b"\x00engiTunNORM\x00 000004\x00") + f22("COM", b"\x00eng\x00the comment\x00") + \
            f22("TXX", b"\x00key\x00value\x00") + f22("PIC", b"\x00JPG\x03cover\x00" + JPEG) + bytes(30)
        with open(path, "wb") as f:
            f.write(raw_tag(2, body) + AUDIO)
    elif name == "footer_24":
        body = frame(4, "TIT2", b"\x03Old\x00") + frame(4, "TPE1", b"\x03Artist\x00")
        with open(path, "wb") as f:
            f.write(raw_tag(4, body, 0x10, footer=True) + AUDIO)
    elif name == "flags_24":
        # A PRIV with a data length indicator, a grouped TXXX, dates and people.
        priv = b"owner\x00\x01\x02\x03"
        body = frame(4, "TIT2", b"\x03Old\x00") + frame(4, "PRIV", syncsafe(len(priv)) + priv, b"\x00\x01") + \
            frame(4, "TXXX", b"\x07" + b"\x03k\x00grouped", b"\x00\x40") + \
            frame(4, "TDRC", b"\x032024-05-06T12:30") + frame(4, "TDOR", b"\x031999") + \
            frame(4, "TIPL", b"\x03producer\x00Ann\x00mix\x00Bo") + \
            frame(4, "COMM", b"\x03eng\x00\xc3\xa9t\xc3\xa9") + \
            frame(4, "GEOB", b"\x03app/x\x00f\xc3\xa9.bin\x00d\x00\x01\x02") + bytes(64)
        with open(path, "wb") as f:
            f.write(raw_tag(4, body) + AUDIO)
    else:
        raise SystemExit("unknown fixture " + name)


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif sys.argv[1] == "fixture":
        fixture(sys.argv[2], sys.argv[3])
    else:
        dump(sys.argv[2])
