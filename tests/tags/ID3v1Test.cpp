/*
 * Exercises the 128-byte ID3v1 record at the end of a file. ReadID3v1 fills an ID3v1Tag from it,
 * SetID3v1Field edits fields chosen by ID3v2-style frame IDs, WriteID3v1 appends or overwrites the
 * record, and RemoveID3v1 truncates it away. Each test builds files in a TempDir with the test
 * helpers, where ID3v1Bytes lays out a record from a title, a comment and a genre. The tests then
 * check the record and the raw bytes on disk, and check that failures leave both as they were. The
 * last test checks the GenreTable rows and the lookup from code to row.
 */
#include <gtest/gtest.h>

#include <set>

#include "ID3v1.h"
#include "TestSupport.h"

namespace quenfold {
namespace {

using test::B;
using test::Cat;
using test::ID3v1Bytes;
using test::ReadAll;
using test::TempDir;
using test::WriteAll;

TEST(ID3v1Read, PaddingByNulsOrSpacesReadsTheSame)
{
    TempDir dir;
    // "Hello" followed by 25 spaces fills the same 30-byte width that the NUL-padded title fills.
    std::string spaced(30, ' ');
    spaced.replace(0, 5, "Hello");
    WriteAll(dir / "nul.mp3", Cat({B("audio"), ID3v1Bytes("Hello", std::string(30, '\0'), 17)}));
    WriteAll(dir / "space.mp3", Cat({B("audio"), ID3v1Bytes(spaced, std::string(30, ' '), 17)}));
    for (const char* name : {"nul.mp3", "space.mp3"}) {
        ID3v1Tag tag;
        ASSERT_TRUE(ReadID3v1(dir / name, tag)) << name;
        EXPECT_EQ(FieldText(tag.title), "Hello") << name;
        // The genre byte 17 reads the same whichever padding the text fields use.
        EXPECT_EQ(tag.genre, 17);
        EXPECT_TRUE(tag.present);
    }
}

TEST(ID3v1Read, TrackAndComment)
{
    struct Case {
        const char* name;
        std::string comment;
        bool hasTrack;
        int track;
        std::string_view text;
    };
    // Each comment is the full 30-byte field. A zero at index 28 marks v1.1, with index 29 holding
    // the track, so "abc" plus 27 NULs gives hasTrack with track 0. A space or a letter at index
    // 28 means v1.0, where all 30 bytes are comment text. Trailing spaces and NULs are trimmed,
    // but leading spaces are kept.
    const Case cases[] = {
        {"v11 with track 0", std::string("abc") + std::string(27, '\0'), true, 0, "abc"},
        {"v11 with track 7", std::string("abc") + std::string(26, '\0') + '\x07', true, 7, "abc"},
        {"v10 spaces", std::string("abc") + std::string(27, ' '), false, 0, "abc"},
        {"v10 thirty bytes", std::string(30, 'c'), false, 0, std::string_view("cccccccccccccccccccccccccccccc")},
        {"only spaces", std::string(30, ' '), false, 0, ""},
        {"leading spaces stay", std::string("  x") + std::string(27, ' '), false, 0, "  x"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // Genre 255 is the same for every case, so only the comment field varies.
        WriteAll(dir / "f.mp3", ID3v1Bytes("t", c.comment, 255));
        ID3v1Tag tag;
        ASSERT_TRUE(ReadID3v1(dir / "f.mp3", tag)) << c.name;
        EXPECT_EQ(tag.hasTrack, c.hasTrack) << c.name;
        EXPECT_EQ(tag.track, c.track) << c.name;
        EXPECT_EQ(FieldText(tag.comment), c.text) << c.name;
    }
}

TEST(ID3v1Read, NoTagLeavesRecordUntouched)
{
    TempDir dir;
    // The record is otherwise valid, so only the lowercase marker decides that it is rejected.
    Bytes lower = ID3v1Bytes("t", "", 1);
    lower[0] = 't';
    lower[1] = 'a';
    lower[2] = 'g';
    // This file is 127 bytes, one short of a record.
    WriteAll(dir / "short.mp3", Bytes(127, 'T'));
    WriteAll(dir / "lower.mp3", lower);
    ID3v1Tag tag;
    // A title set beforehand shows whether a failed read clears the record; all three failures
    // must leave "keep".
    SetID3v1Field("keep", "TIT2", tag);
    EXPECT_FALSE(ReadID3v1(dir / "short.mp3", tag));
    EXPECT_FALSE(ReadID3v1(dir / "lower.mp3", tag));
    EXPECT_FALSE(ReadID3v1(dir / "missing.mp3", tag));
    EXPECT_EQ(FieldText(tag.title), "keep");
}

TEST(ID3v1Write, AppendsThenReplacesInPlace)
{
    TempDir dir;
    Bytes audio = test::MpegFrames(2);
    WriteAll(dir / "a.mp3", audio);
    ID3v1Tag tag;
    SetID3v1Field("Title", "TIT2", tag);
    // The 30-character comment is written as 28 bytes because a track number is also set.
    SetID3v1Field(std::string(30, 'c').c_str(), "COMM", tag);
    SetID3v1Field(5, "TRCK", tag);
    SetID3v1Field(0, "TCON", tag);
    ASSERT_TRUE(WriteID3v1(dir / "a.mp3", tag));
    EXPECT_TRUE(tag.present);
    Bytes once = ReadAll(dir / "a.mp3");
    ASSERT_EQ(once.size(), audio.size() + 128);
    EXPECT_TRUE(std::equal(audio.begin(), audio.end(), once.begin()));
    // Record offsets: "TAG" at 0-2, title at 3-32, artist, album, then year at 93-96, comment at
    // 97-126 and genre at 127.
    const std::uint8_t* t = once.data() + audio.size();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t), 8), "TAGTitle");
    EXPECT_EQ(t[8], ' ');  // padded with spaces
    // With a track, the comment covers only 97..124; byte 125 is zero and byte 126 holds the
    // track.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t + 97), 28), std::string(28, 'c'));
    EXPECT_EQ(t[125], 0);
    EXPECT_EQ(t[126], 5);
    EXPECT_EQ(t[127], 0);

    // The second write finds the existing record and overwrites it, so the file stays audio plus
    // 128 bytes.
    SetID3v1Field("Other", "TIT2", tag);
    ASSERT_TRUE(WriteID3v1(dir / "a.mp3", tag));
    EXPECT_EQ(ReadAll(dir / "a.mp3").size(), once.size());
    ID3v1Tag back;
    ASSERT_TRUE(ReadID3v1(dir / "a.mp3", back));
    EXPECT_EQ(FieldText(back.title), "Other");
    // Genre 0 from the first write is still there after the rewrite.
    EXPECT_EQ(back.genre, 0);
}

TEST(ID3v1Write, CreatesMissingFileAndFailsOnBadPath)
{
    TempDir dir;
    ID3v1Tag tag;
    SetID3v1Field("x", "TIT2", tag);
    ASSERT_TRUE(WriteID3v1(dir / "new.tag", tag));
    // A file that did not exist ends up holding just the record.
    EXPECT_EQ(ReadAll(dir / "new.tag").size(), 128u);
    // The parent directories do not exist, so the write returns false.
    EXPECT_FALSE(WriteID3v1(dir / "no" / "such" / "dir.mp3", tag));
}

TEST(ID3v1Write, FailedAppendLeavesFileAsItWas)
{
    TempDir dir;
    Bytes audio = test::MpegFrames(1);
    WriteAll(dir / "a.mp3", audio);
    ID3v1Tag tag;
    // SetWriteFaultAfter arms an injected write failure, and -1 disarms it before the file is read
    // back.
    SetWriteFaultAfter(10);
    EXPECT_FALSE(WriteID3v1(dir / "a.mp3", tag));
    SetWriteFaultAfter(-1);
    // The file must match the audio byte for byte after the failed append.
    EXPECT_EQ(ReadAll(dir / "a.mp3"), audio);
}

TEST(ID3v1Remove, ShortensByTheTag)
{
    TempDir dir;
    Bytes audio = test::MpegFrames(2);
    // Three files: a record after audio, a record alone, and audio with no record.
    WriteAll(dir / "a.mp3", Cat({audio, ID3v1Bytes("t", "", 1)}));
    WriteAll(dir / "only.tag", ID3v1Bytes("t", "", 1));
    WriteAll(dir / "none.mp3", audio);
    ID3v1Tag tag;
    ASSERT_TRUE(ReadID3v1(dir / "a.mp3", tag));
    // Removal drops the last 128 bytes and clears present.
    EXPECT_TRUE(RemoveID3v1(dir / "a.mp3", tag));
    EXPECT_FALSE(tag.present);
    EXPECT_EQ(ReadAll(dir / "a.mp3"), audio);
    EXPECT_TRUE(RemoveID3v1(dir / "only.tag", tag));
    EXPECT_TRUE(ReadAll(dir / "only.tag").empty());
    // Without a record, removal returns false and leaves the bytes alone.
    EXPECT_FALSE(RemoveID3v1(dir / "none.mp3", tag));
    EXPECT_EQ(ReadAll(dir / "none.mp3"), audio);
}

TEST(ID3v1Remove, ReadOnlyFileIsRefused)
{
    TempDir dir;
    Bytes data = Cat({B("audio"), ID3v1Bytes("t", "", 1)});
    WriteAll(dir / "ro.mp3", data);
    // With only owner read permission, the file cannot be opened for truncation.
    std::filesystem::permissions(dir / "ro.mp3", std::filesystem::perms::owner_read);
    ID3v1Tag tag;
    EXPECT_FALSE(RemoveID3v1(dir / "ro.mp3", tag));
    EXPECT_EQ(ReadAll(dir / "ro.mp3"), data);
}

TEST(ID3v1SetField, Selectors)
{
    ID3v1Tag tag;
    std::string forty(40, 'x');
    // 40 characters are cut to the 30-byte title field.
    EXPECT_TRUE(SetID3v1Field(forty.c_str(), "TIT2", tag));
    EXPECT_EQ(FieldText(tag.title).size(), 30u);
    // The year field holds four bytes, so "20245" keeps "2024".
    EXPECT_TRUE(SetID3v1Field("20245", "TYER", tag));
    EXPECT_EQ(FieldText(tag.year), "2024");
    EXPECT_FALSE(SetID3v1Field(nullptr, "TPE1", tag));
    EXPECT_TRUE(SetID3v1Field(3, "TRCK", tag));
    EXPECT_TRUE(tag.hasTrack);
    // Track 0 returns false and clears hasTrack.
    EXPECT_FALSE(SetID3v1Field(0, "TRCK", tag));
    EXPECT_FALSE(tag.hasTrack);
    // Genre 0 returns false, yet the genre afterwards names "Blues".
    EXPECT_FALSE(SetID3v1Field(0, "TCON", tag));
    EXPECT_EQ(GenreName(tag.genre), "Blues");
    // The value 0x1FF ends up as 255.
    EXPECT_TRUE(SetID3v1Field(0x1FF, "TCON", tag));
    EXPECT_EQ(tag.genre, 255);
    // An unhandled selector such as TXXX leaves the 30-character title as it was.
    SetID3v1Field("ignored", "TXXX", tag);
    EXPECT_EQ(FieldText(tag.title).size(), 30u);
}

TEST(GenreTable, RowsCodesAndOrder)
{
    // Row 0 is the blank row for code 255.
    EXPECT_EQ(GenreTable[0].code, 255);
    EXPECT_STREQ(GenreTable[0].name, "");
    std::set<int> codes;
    // The rows after row 0 hold 192 distinct codes, from 0 to 191.
    for (std::size_t i = 1; i < GenreTable.size(); ++i) {
        codes.insert(GenreTable[i].code);
    }
    EXPECT_EQ(codes.size(), 192u);
    EXPECT_EQ(*codes.begin(), 0);
    EXPECT_EQ(*codes.rbegin(), 191);
    // Rows are ordered by name, not code, so row numbers and codes differ.
    EXPECT_LT(GenreRowForCode(136), GenreRowForCode(61));  // Christian gangsta rap, Christian Rap
    EXPECT_EQ(GenreRowForCode(157), GenreRowForCode(98) + 1);  // EBM after Easy Listening
    EXPECT_EQ(GenreRowForCode(158), GenreRowForCode(157) + 1);  // Eclectic after EBM
    EXPECT_EQ(GenreName(12), "Other（その他）");
    // An unknown code gives -1, and 255 maps to the blank row 0.
    EXPECT_EQ(GenreRowForCode(200), -1);
    EXPECT_EQ(GenreRowForCode(255), 0);
}

}  // namespace
}  // namespace quenfold
