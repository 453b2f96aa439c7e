/*
 * Tests reading, writing and removing LYRICS3 v2.00 tags at the end of a file, both with and
 * without a following ID3v1 tag. Lyrics3Bytes builds a well-formed tag, and the tests then check
 * ReadLYRICS3's fields, WriteLYRICS3's exact output and RemoveLYRICS3's shrinking. Fields are
 * changed with SetLYRICS3Field, which keeps l.size, the size shown in the digits, up to date
 * before any write. Damaged or oversized tags must leave the file's audio untouched.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ID3v1.h"
#include "Lyrics3.h"
#include "TestSupport.h"

namespace quenfold {
namespace {

using test::B;
using test::Cat;
using test::ReadAll;
using test::TempDir;
using test::WriteAll;

// A LYRICS3 v2.00 tag from its fields (ID, then data), with correct size digits.
Bytes Lyrics3Bytes(std::initializer_list<std::pair<std::string, std::string>> fields)
{
    // The size that closes the tag counts from the start of "LYRICSBEGIN", so the marker goes into
    // body. For example, IND "10" and LYR "abc" give 11 + 10 + 11 = 32, which is written as
    // "000032".
    std::string body = "LYRICSBEGIN";
    for (const auto& [id, data] : fields) {
        char size[8];
        // Each field's data length is written as five digits after its three-letter ID.
        std::snprintf(size, sizeof size, "%05zu", data.size());
        body += id + size + data;
    }
    char digits[8];
    std::snprintf(digits, sizeof digits, "%06zu", body.size());
    return B(body + digits + "LYRICS200");
}

// A field without data reads as an empty string.
std::string Text(const LYRICS3Field& f) { return f.data ? std::string(f.data->begin(), f.data->end()) : std::string(); }

TEST(Lyrics3Read, FoundAtTheEndOrBeforeID3v1)
{
    TempDir dir;
    Bytes audio = test::MpegFrames(2);
    // In IND "110", the first digit means lyrics are present and the second means timestamps; the
    // third digit is kept as extra bytes. ABC is an unknown ID and goes into others.
    Bytes tag = Lyrics3Bytes({{"IND", "110"}, {"LYR", "[00:01]la\r\nla"}, {"ABC", "other"}, {"ETT", "Title"}});
    WriteAll(dir / "end.mp3", Cat({audio, tag}));
    WriteAll(dir / "v1.mp3", Cat({audio, tag, test::ID3v1Bytes("t", "", 1)}));
    for (const char* name : {"end.mp3", "v1.mp3"}) {
        LYRICS3Tag l;
        ASSERT_TRUE(ReadLYRICS3(dir / name, l)) << name;
        EXPECT_TRUE(l.present);
        // size leaves out the trailing six size digits and the nine-byte end marker, which are 15
        // bytes together.
        EXPECT_EQ(l.size, tag.size() - 15);
        EXPECT_TRUE(l.ind.hasLyrics);
        EXPECT_TRUE(l.ind.hasTimestamps);
        EXPECT_EQ(l.ind.extra, B("0"));
        EXPECT_EQ(Text(l.lyr), "[00:01]la\r\nla");
        EXPECT_EQ(Text(l.ett), "Title");
        ASSERT_EQ(l.others.size(), 1u);
        EXPECT_EQ(std::string(l.others[0].fieldId.data()), "ABC");
    }
}

TEST(Lyrics3Read, DamagedTags)
{
    TempDir dir;
    Bytes tag = Lyrics3Bytes({{"IND", "10"}, {"LYR", "abc"}});
    Bytes noBegin = tag;
    noBegin[0] = 'X';
    WriteAll(dir / "f.mp3", Cat({B("audio"), noBegin}));
    LYRICS3Tag l;
    // This field is set first so the test can show that a failed read clears it.
    SetLYRICS3Field("x", "LYR", l);
    EXPECT_FALSE(ReadLYRICS3(dir / "f.mp3", l));
    EXPECT_FALSE(l.lyr.data);  // emptied

    // A field whose size runs past the fields ends the walk; what came before stands.
    std::string body = "LYRICSBEGININD0000210LYR99999abc";
    WriteAll(dir / "g.mp3", B(body + "000032LYRICS200"));
    ASSERT_TRUE(ReadLYRICS3(dir / "g.mp3", l));
    EXPECT_TRUE(l.ind.hasLyrics);
    EXPECT_FALSE(l.lyr.data);

    // "00x0a0" is not six digits, so the size cannot be read.
    WriteAll(dir / "digits.mp3", B("LYRICSBEGIN00x0a0LYRICS200"));
    EXPECT_FALSE(ReadLYRICS3(dir / "digits.mp3", l));
}

TEST(Lyrics3Write, FromSetFields)
{
    TempDir dir;
    Bytes audio = test::MpegFrames(2);
    Bytes v1 = test::ID3v1Bytes("t", "", 1);
    WriteAll(dir / "f.mp3", Cat({audio, v1}));
    LYRICS3Tag l;
    SetLYRICS3Field("abc", "LYR", l);
    // Empty fields add nothing, so l.size stays 32: "LYRICSBEGIN" plus IND "10" and LYR "abc".
    for (const char* id : {"INF", "AUT", "EAR", "EAL", "ETT"}) {
        SetLYRICS3Field("", id, l);
    }
    EXPECT_EQ(l.size, 32u);
    ASSERT_TRUE(WriteLYRICS3(dir / "f.mp3", l));
    EXPECT_EQ(l.size, 32u);
    EXPECT_TRUE(l.present);
    Bytes expected = B("LYRICSBEGININD0000210LYR00003abc000032LYRICS200");
    EXPECT_EQ(expected.size(), 47u);
    // The new tag goes between the audio and the ID3v1 trailer, 32 + 15 = 47 bytes.
    EXPECT_EQ(ReadAll(dir / "f.mp3"), Cat({audio, expected, v1}));

    // Writing twice leaves the same file; an emptied field is left out next time.
    ASSERT_TRUE(WriteLYRICS3(dir / "f.mp3", l));
    EXPECT_EQ(ReadAll(dir / "f.mp3"), Cat({audio, expected, v1}));
    SetLYRICS3Field("Me", "AUT", l);
    // Emptying a field that was set takes it out of the size and out of the next write.
    SetLYRICS3Field("", "AUT", l);
    EXPECT_EQ(l.size, 32u);
    ASSERT_TRUE(WriteLYRICS3(dir / "f.mp3", l));
    EXPECT_EQ(ReadAll(dir / "f.mp3"), Cat({audio, expected, v1}));
}

TEST(Lyrics3Write, KeepsOtherFieldsAndDropsIndExtras)
{
    TempDir dir;
    Bytes audio = test::MpegFrames(1);
    WriteAll(dir / "f.mp3", Cat({audio, Lyrics3Bytes({{"IND", "110"}, {"ABC", "x\1y"}, {"LYR", "l"}})}));
    LYRICS3Tag l;
    ASSERT_TRUE(ReadLYRICS3(dir / "f.mp3", l));
    ASSERT_TRUE(WriteLYRICS3(dir / "f.mp3", l));
    // The extra IND digit is dropped, and LYR is written before the unknown fields.
    EXPECT_EQ(ReadAll(dir / "f.mp3"), Cat({audio, Lyrics3Bytes({{"IND", "11"}, {"LYR", "l"}, {"ABC", "x\1y"}})}));
}

TEST(Lyrics3Write, RefusesWhatTheFormatCannotHold)
{
    TempDir dir;
    Bytes audio = test::MpegFrames(1);
    WriteAll(dir / "f.mp3", audio);
    LYRICS3Tag l;
    std::string big(100000, 'a');
    // 100000 bytes cannot fit in a five-digit field size, so the write is refused.
    SetLYRICS3Field(big.c_str(), "LYR", l);
    EXPECT_FALSE(WriteLYRICS3(dir / "f.mp3", l));
    std::string part(99999, 'b');
    for (const char* id : {"LYR", "INF", "AUT", "EAR", "EAL", "ETT", "IMG"}) {
        SetLYRICS3Field(part.c_str(), id, l);
    }
    for (const char* id : {"AAA", "BBB", "CCC"}) {
        LYRICS3OtherField other;
        std::memcpy(other.fieldId.data(), id, 3);
        other.data = B(part);
        l.others.push_back(other);
    }
    // Ten fields of 99999 bytes each, plus 8 bytes of ID and size apiece, go past the largest
    // six-digit tag size of 999999, so this write is refused too.
    EXPECT_FALSE(WriteLYRICS3(dir / "f.mp3", l));
    EXPECT_EQ(ReadAll(dir / "f.mp3"), audio);
}

TEST(Lyrics3Write, DamagedTagIsNeverCutIntoTheAudio)
{
    TempDir dir;
    // End marker and digits claim a tag of 900 bytes, but there is no begin marker there.
    Bytes audio = Cat({test::MpegFrames(3)});
    Bytes fake = B("000900LYRICS200");
    WriteAll(dir / "f.mp3", Cat({audio, fake}));
    LYRICS3Tag l;
    // There is no "LYRICSBEGIN" where the digits point, so the remove is refused rather than
    // cutting 900 bytes of audio.
    EXPECT_FALSE(RemoveLYRICS3(dir / "f.mp3", l));
    EXPECT_EQ(ReadAll(dir / "f.mp3"), Cat({audio, fake}));
    SetLYRICS3Field("abc", "LYR", l);
    ASSERT_TRUE(WriteLYRICS3(dir / "f.mp3", l));
    Bytes out = ReadAll(dir / "f.mp3");
    // The new tag is added behind the fake marker; everything before it stays byte for byte.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(audio.size() + fake.size())), Cat({audio, fake}));
}

TEST(Lyrics3Remove, ShrinksBySizePlus15)
{
    TempDir dir;
    Bytes audio = test::MpegFrames(2);
    Bytes v1 = test::ID3v1Bytes("t", "", 1);
    Bytes tag = Lyrics3Bytes({{"IND", "10"}, {"LYR", "abc"}});
    WriteAll(dir / "a.mp3", Cat({audio, tag}));
    WriteAll(dir / "b.mp3", Cat({audio, tag, v1}));
    LYRICS3Tag l;
    l.present = true;
    ASSERT_TRUE(RemoveLYRICS3(dir / "a.mp3", l));
    EXPECT_FALSE(l.present);
    EXPECT_EQ(ReadAll(dir / "a.mp3"), audio);
    ASSERT_TRUE(RemoveLYRICS3(dir / "b.mp3", l));
    EXPECT_EQ(ReadAll(dir / "b.mp3"), Cat({audio, v1}));
    // After the first remove, b.mp3 has no tag left, so a second remove fails.
    EXPECT_FALSE(RemoveLYRICS3(dir / "b.mp3", l));
}

TEST(Lyrics3Indication, TimeStampPatterns)
{
    struct Case {
        const char* lyrics;
        bool timestamps;
    };
    // A timestamp is "[" followed by two digits, ":", two digits and "]" anywhere in the text; a
    // one-digit minute, a cut-off text or a missing bracket do not count.
    const Case cases[] = {
        {"[01:23]x", true}, {"a [01:23:45] b", true}, {"[1:23] x", false}, {"text [01:2", false},
        {"x[01:23]", true}, {"[01:23", false},
    };
    for (const Case& c : cases) {
        LYRICS3Field lyr;
        lyr.data = B(c.lyrics);
        LYRICS3Indication ind;
        BuildLYRICS3Indication(lyr, ind);
        EXPECT_TRUE(ind.hasLyrics) << c.lyrics;
        EXPECT_EQ(ind.hasTimestamps, c.timestamps) << c.lyrics;
        EXPECT_EQ(ind.length, 2u);
    }
    LYRICS3Indication none;
    // A field without data gives an indication with no lyrics.
    BuildLYRICS3Indication(LYRICS3Field{}, none);
    EXPECT_FALSE(none.hasLyrics);
}

}  // namespace
}  // namespace quenfold
