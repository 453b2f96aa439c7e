// Writes Quenfold's own sample MP3: a few seconds of MPEG audio frames with every tag kind
// the program edits and a picture, made here rather than downloaded.
//
//   quenfold-sample OUT PICTURE.png
#include <cstdio>
#include <fstream>
#include <iterator>

#include "ID3v1.h"
#include "ID3v2Text.h"
#include "ID3v2Writer.h"
#include "Lyrics3.h"

using namespace quenfold;

// Ends with status 2 when the arguments are not exactly OUT and PICTURE, and with 1 when the ID3v2
// or ID3v1 write fails. The LYRICS3 write's result is not checked.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: quenfold-sample OUT PICTURE.png\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    // The picture file is read whole into memory through stream iterators. Its open is not
    // checked, so a missing picture gives empty bytes rather than an error.
    std::ifstream pictureFile(argv[2], std::ios::binary);
    const Bytes picture((std::istreambuf_iterator<char>(pictureFile)), std::istreambuf_iterator<char>());
    {
        // MPEG-1 Layer III, 128 kbit/s, 44100 Hz, joint stereo: 250 frames, about 6.5 s.
        std::ofstream audio(out, std::ios::binary | std::ios::trunc);
        // 417 bytes is what 144 × 128000 / 44100 = 417.96 gives when truncated, for the rate named
        // above. Each copy therefore ends exactly where the next frame header begins.
        Bytes frame(417, 0);
        frame[0] = 0xFF;
        frame[1] = 0xFB;
        frame[2] = 0x90;
        frame[3] = 0x64;
        // 250 frames of 1152 samples each at 44100 Hz give 288000 samples, about 6.5 s. Every
        // frame is the same buffer written again.
        for (int i = 0; i < 250; ++i) {
            audio.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
        }
    }
    // The audio stream is destroyed at the end of the block above, so its bytes are flushed before
    // the tag writers reopen the same path.
    ID3v2Tag tag;
    // By the mapping `quenfold-tag set` uses, version choice 1 is ID3v2.3 and encoding choice 1 is
    // UTF-16. UTF-16 lets the Japanese title and comment be stored.
    tag.versionChoice = 1;
    tag.encodingChoice = 1;
    SetID3v2Frame(tag, "TIT2", u"\u6D77\u8FBA\u306E\u6B4C (Song by the Sea)");
    SetID3v2Frame(tag, "TPE1", u"Quenfold Ensemble");
    SetID3v2Frame(tag, "TPE2", u"Quenfold Ensemble");
    SetID3v2Frame(tag, "TALB", u"Sample Sessions");
    SetID3v2Frame(tag, "TRCK", u"3/12");
    SetID3v2Frame(tag, "TYER", u"2026");
    SetID3v2Frame(tag, "TCON", u"Ambient");
    SetID3v2Frame(tag, "TCOM", u"A. Composer");
    SetID3v2Frame(tag, "TOPE", u"Traditional");
    SetID3v2Frame(tag, "TCOP", u"(C) 2026 Quenfold");
    SetID3v2Frame(tag, "TSSE", u"quenfold-sample");
    SetID3v2Frame(tag, "TENC", u"Quenfold");
    // The comment frame gets an empty description. Its text holds a CR LF line break between the
    // English and the Japanese line.
    SetID3v2Frame(tag, "COMM", u"A sample file made by Quenfold.\r\n\u30B5\u30F3\u30D7\u30EB\u3067\u3059\u3002", u"");
    SetID3v2Frame(tag, "WXXX", u"https://quenfold.example/sample", u"Home page");
    // Type 3 is the picture slot, and false marks the bytes as embedded data rather than a link.
    SetID3v2Frame(tag, "APIC", 3, u"Front cover", picture, false);
    if (!WriteID3v2(out, tag)) {
        std::fprintf(stderr, "quenfold-sample: cannot write %s\n", argv[1]);
        return 1;
    }
    LYRICS3Tag lyrics;
    // Each kind is written by its own call that reopens the file by path: first ID3v2, then
    // LYRICS3, then ID3v1.
    SetLYRICS3Field("[00:01]Waves come in\r\n[00:04]Waves go out", "LYR", lyrics);
    SetLYRICS3Field("Sample lyrics", "INF", lyrics);
    SetLYRICS3Field("Quenfold", "AUT", lyrics);
    SetLYRICS3Field("Quenfold Ensemble", "EAR", lyrics);
    SetLYRICS3Field("Sample Sessions", "EAL", lyrics);
    SetLYRICS3Field("Song by the Sea", "ETT", lyrics);
    WriteLYRICS3(out, lyrics);
    ID3v1Tag v1;
    SetID3v1Field("Song by the Sea", "TIT2", v1);
    SetID3v1Field("Quenfold Ensemble", "TPE1", v1);
    SetID3v1Field("Sample Sessions", "TALB", v1);
    SetID3v1Field("2026", "TYER", v1);
    SetID3v1Field("Made by Quenfold", "COMM", v1);
    // The track is the number only, 3, since ID3v1 keeps no total like the "3/12" of TRCK.
    SetID3v1Field(26, "TCON", v1);
    SetID3v1Field(3, "TRCK", v1);
    // The exit status depends on this last write: 0 on success, 1 otherwise.
    return WriteID3v1(out, v1) ? 0 : 1;
}
