/*
 * Tests the ID3v2 writer against real files in a temporary folder. Each test builds tag bytes with
 * the test helpers, parses them with ReadID3v2, changes the ID3v2Tag through SetID3v2Frame or its
 * choice fields, then calls WriteID3v2 or RemoveID3v2. It checks the result byte for byte or by a
 * second read. WriterTest's MakeFile puts an old tag in front of MPEG frames and an ID3v1 trailer,
 * and keeps that tail in audio_ so tests can prove it came through unchanged. Inode tells an
 * in-place write from a replaced file, and the fault and range-shift switches are turned back off
 * right after the call they affect.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "FileChange.h"
#include "ID3v2Reader.h"
#include "ID3v2Text.h"
#include "ID3v2Writer.h"
#include "TestSupport.h"

namespace quenfold {
namespace {

using namespace std::literals;
using test::B;
using test::Cat;
using test::Frame;
using test::ReadAll;
using test::Tag;
using test::TempDir;
using test::WriteAll;

// Gives the inode number that identifies the file behind the path; if stat fails, the zeroed
// struct makes this 0.
ino_t Inode(const std::filesystem::path& p)
{
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_ino;
}

Bytes Slice(const Bytes& b, std::size_t from, std::size_t n = std::string::npos)
{
    // Clamps n to the bytes left after from, so the default npos takes the whole tail; for
    // example, Slice(out, 4106) is everything behind a 4096-byte tag body.
    n = std::min(n, b.size() - from);
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + n));
}

class WriterTest : public testing::Test {
protected:
    std::filesystem::path file() const { return dir_ / "f.mp3"; }
    // A file with an old tag of `oldBody` bytes (one TIT2 and padding) and audio behind it.
    void MakeFile(int version, std::size_t oldBody)
    {
        // The title is stored without a terminator, so this frame is 10 header bytes plus 4 data
        // bytes; the rest of oldBody is zero padding.
        Bytes frames = Frame(version, "TIT2", B("\0old"sv));
        frames.resize(oldBody, 0);
        audio_ = Cat({test::MpegFrames(4), test::ID3v1Bytes("v1", "", 3)});
        WriteAll(file(), Cat({Tag(version, frames), audio_}));
    }
    ID3v2Tag ReadBack()
    {
        ID3v2Tag tag;
        EXPECT_TRUE(ReadID3v2(file(), tag));
        return tag;
    }

    TempDir dir_;
    Bytes audio_;
};

TEST_F(WriterTest, CreatesAMissingFileHoldingOnlyTheTag)
{
    ID3v2Tag tag;
    tag.versionChoice = 2;
    SetID3v2Frame(tag, "TIT2", u"abc");
    ASSERT_TRUE(WriteID3v2(dir_ / "new.tag", tag));
    EXPECT_TRUE(tag.present);
    // versionChoice 2 gives a version 4 tag, and the new text is written with a terminator:
    // encoding byte, three letters, then zero.
    EXPECT_EQ(ReadAll(dir_ / "new.tag"), Tag(4, Frame(4, "TIT2", B("\0abc\0"sv))));
}

TEST_F(WriterTest, PadsToTheOldSizeInPlace)
{
    MakeFile(3, 4096);
    ino_t before = Inode(file());
    ID3v2Tag tag = ReadBack();
    SetID3v2Frame(tag, "TIT2", u"new");
    ASSERT_TRUE(WriteID3v2(file(), tag));
    Bytes out = ReadAll(file());
    // Header: "ID3", version 3, revision 0, no flags, then the syncsafe body size 0,0,0x20,0,
    // which is 0x20 shifted left by 7 bits, or 4096.
    EXPECT_EQ(Slice(out, 0, 10), Bytes({'I', 'D', '3', 3, 0, 0, 0, 0, 0x20, 0}));  // 4096
    // 15 bytes: a 10-byte frame header, the encoding byte, "new" and its terminator.
    EXPECT_EQ(Slice(out, 10, 15), Frame(3, "TIT2", B("\0new\0"sv)));
    EXPECT_EQ(Slice(out, 25, 4096 - 15), Bytes(4096 - 15, 0));
    // The audio starts at 10 header bytes plus the 4096-byte body, which is 4106.
    EXPECT_EQ(Slice(out, 4106), audio_);
    EXPECT_EQ(Inode(file()), before);  // written in place, not rewritten
    EXPECT_EQ(tag.size, 4096u);
}

TEST_F(WriterTest, GrowsPastTheOldSizeInTheSameFile)
{
    // The old title as it was stored (without a terminator), then the new picture.
    const std::size_t needed = 14u + 10 + 1 + 11 + 1 + 1 + 5002;
    for (bool shiftable : {true, false}) {
        SCOPED_TRACE(shiftable ? "range insertion" : "copy through the journal");
        MakeFile(3, 4096);
        const ino_t before = Inode(file());
        ID3v2Tag tag = ReadBack();
        SetID3v2Frame(tag, "APIC", 3, u"", Cat({Bytes{0xFF, 0xD8}, Bytes(5000, 1)}), false);
        // With range shifting off, the writer has to take the other path; the switch is turned
        // back on before the next round.
        SetRangeShiftDisabled(!shiftable);
        ASSERT_TRUE(WriteID3v2(file(), tag));
        SetRangeShiftDisabled(false);
        Bytes out = ReadAll(file());
        // Bytes 6 to 9 of the header hold the syncsafe body size, which shows where the audio
        // starts.
        std::size_t body = DecodeSyncsafe(out.data() + 6);
        if (shiftable) {
            // Whole blocks went in before the audio; the tag takes them, padded.
            EXPECT_EQ((body - 4096) % 4096, 0u);
            EXPECT_GE(body, needed);
        } else {
            EXPECT_EQ(body, needed);
        }
        EXPECT_EQ(Slice(out, 10 + body), audio_);
        EXPECT_EQ(Inode(file()), before);
        EXPECT_EQ(*ReadBack().pictures[3].data, Cat({Bytes{0xFF, 0xD8}, Bytes(5000, 1)}));
    }
}

TEST_F(WriterTest, Unsynchronisation23)
{
    MakeFile(3, 4096);
    ID3v2Tag tag = ReadBack();
    tag.unsyncChoice = true;
    // The header flags stay 0 because no byte sequence needed stuffing.
    ASSERT_TRUE(WriteID3v2(file(), tag));  // nothing to stuff: plain and padded
    EXPECT_EQ(tag.flags, 0);
    EXPECT_EQ(tag.size, 4096u);

    SetID3v2Frame(tag, "APIC", 3, u"", Bytes{0xFF, 0xD8, 0xFF, 0xE0}, false);
    ASSERT_TRUE(WriteID3v2(file(), tag));
    Bytes out = ReadAll(file());
    // Header flag 0x80 marks the whole tag as unsynchronised, because the picture bytes FF D8 and
    // FF E0 need stuffing.
    EXPECT_EQ(out[5], 0x80);
    EXPECT_EQ(tag.size, 4096u);  // padding needs no unsynchronisation: the old size is kept
    EXPECT_EQ(Slice(out, 10 + tag.size), audio_);
    ID3v2Tag back = ReadBack();
    EXPECT_TRUE(back.unsyncChoice);
    EXPECT_EQ(*back.pictures[3].data, Bytes({0xFF, 0xD8, 0xFF, 0xE0}));
    // Comparing descriptions shows that the read-back tag matches what was written, apart from the
    // stuffing.
    EXPECT_EQ(test::Describe(back), test::Describe(tag));
}

TEST_F(WriterTest, Unsynchronisation24IsPerFrame)
{
    ID3v2Tag tag;
    tag.versionChoice = 2;
    tag.unsyncChoice = true;
    SetID3v2Frame(tag, "APIC", 3, u"", Bytes{0xFF, 0xD8, 0xFF, 0xE0}, false);
    SetID3v2Frame(tag, "TIT2", u"after");
    ASSERT_TRUE(WriteID3v2(file(), tag));
    Bytes out = ReadAll(file());
    EXPECT_EQ(out[5], 0x80);
    // TIT2 first, flagged although it needed no stuffing; then the stuffed picture.
    EXPECT_EQ(Slice(out, 10, 10), Bytes({'T', 'I', 'T', '2', 0, 0, 0, 7, 0, 0x02}));
    Bytes apic = Frame(4, "APIC", ApplyUnsync(Cat({Bytes{0}, B("image/jpeg"), Bytes{0, 3, 0}, Bytes{0xFF, 0xD8, 0xFF, 0xE0}})), 0, 0x02);
    // The picture starts at offset 27: the 10-byte tag header plus the 17-byte TIT2 frame.
    EXPECT_EQ(Slice(out, 27, apic.size()), apic);
    EXPECT_EQ(test::Describe(ReadBack()), test::Describe(tag));
}

TEST_F(WriterTest, FrameSizeFollowsVersion)
{
    for (int choice : {1, 2}) {
        ID3v2Tag tag;
        tag.versionChoice = choice;
        SetID3v2Frame(tag, "TIT2", std::u16string(198, u'a'));
        ASSERT_TRUE(WriteID3v2(dir_ / "s.tag", tag));
        Bytes out = ReadAll(dir_ / "s.tag");
        // Bytes 14 to 17 hold the frame size: 200, which is the encoding byte, 198 letters and the
        // terminator. Version 4 writes it syncsafe (1 shifted by 7 bits, plus 0x48), while version
        // 3 writes it as plain big-endian 0xC8.
        EXPECT_EQ(Slice(out, 14, 4), choice == 2 ? Bytes({0, 0, 1, 0x48}) : Bytes({0, 0, 0, 0xC8}));
        std::filesystem::remove(dir_ / "s.tag");
    }
}

TEST_F(WriterTest, Version23To24)
{
    // A version 3 extended header: a size of 6 that leaves out its own four bytes, followed by six
    // zero bytes; tag flag 0x40 on the next lines announces it.
    Bytes ext = {0, 0, 0, 6, 0, 0, 0, 0, 0, 0};
    Bytes tdat = Frame(3, "TDAT", B("\0" "1512"sv));
    WriteAll(file(), Cat({Tag(3, Cat({ext, Frame(3, "TYER", B("\0" "2024"sv)), tdat}), 0x40), test::MpegFrames(1)}));
    ID3v2Tag tag = ReadBack();
    tag.versionChoice = 2;
    SetID3v2Frame(tag, "TYER", SlotText(tag.year.text, tag.year.form, tag.year.encoding));
    ASSERT_TRUE(WriteID3v2(file(), tag));
    Bytes out = ReadAll(file());
    // Bytes 3 to 5: version 4, revision 0, and flags 0, so the extended-header flag is gone.
    EXPECT_EQ(Slice(out, 3, 3), Bytes({4, 0, 0}));  // no extended header any more
    // TYER and TDAT become one TDRC.
    ID3v2Tag back = ReadBack();
    EXPECT_EQ(back.year.header.Id(), "TDRC");
    // TDAT holds day and month as DDMM, so "1512" joins the year "2024" as 2024-12-15.
    EXPECT_EQ(SlotText(back.year.text, back.year.form, back.year.encoding), u"2024-12-15");
    EXPECT_TRUE(back.otherFrames.empty());
}

TEST_F(WriterTest, EmptyRecordKeepsTheOldSpaceAsPadding)
{
    MakeFile(3, 500);
    ID3v2Tag tag;
    tag.versionChoice = 1;
    // A version 3 header with an all-zero 500-byte body is expected, so versionChoice 1 writes
    // version 3 and the old size is kept as padding.
    ASSERT_TRUE(WriteID3v2(file(), tag));
    Bytes out = ReadAll(file());
    EXPECT_EQ(Slice(out, 0, 510), Cat({Tag(3, Bytes(500, 0))}));
    EXPECT_EQ(Slice(out, 510), audio_);
}

TEST_F(WriterTest, ReadFramesWriteBackUnchanged)
{
    // Every slot in display form, as read, goes back to the same bytes.
    Bytes body = Cat({Frame(3, "TIT2", B("\0\x93\xFA\x96\x7B\0"sv)),
                      Frame(3, "TPE1", Cat({Bytes{1}, test::Utf16Le(u"\u00C9dith"), Bytes{0, 0}})),
                      Frame(3, "TALB", B("\x03" "Caf\xC3\xA9\0"sv)), Frame(3, "WXXX", B("\0site\0http://a/\0"sv)),
                      Frame(3, "COMM", B("\0deu\0Kommentar\0"sv)), Frame(3, "USLT", B("\0jpn\0line\r\nline\0"sv)),
                      Frame(3, "SYLT", Cat({Bytes{1}, B("eng"), Bytes{2, 1}, test::Utf16Le(u"d"), Bytes{0, 0},
                                            test::Utf16Le(u"\u266A"), Bytes{0, 0, 0, 0, 0, 9}})),
                      Frame(3, "APIC", Cat({Bytes{0}, B("image/gif"), Bytes{0, 3}, B("front"), Bytes{0}, B("GIF89a")})),
                      Frame(3, "APIC", Cat({Bytes{0}, B("-->"), Bytes{0, 4}, Bytes{0}, B("back.png")})),
                      Frame(3, "TXXX", B("\0key\0value"sv), 0x40, 0), Frame(3, "PRIV", B("o\0\xFF\xFE"sv)),
                      Frame(3, "GEOB", B("\0a/b\0f\0d\0\x01\x02"sv))});
    // The frames cover ISO-8859-1, UTF-16 with BOM and UTF-8 text, a picture link ("-->"), a frame
    // with status flags, and binary frames.
    WriteAll(file(), Cat({Tag(3, body), test::MpegFrames(1)}));
    ID3v2Tag tag = ReadBack();
    ASSERT_TRUE(WriteID3v2(file(), tag));
    EXPECT_EQ(Slice(ReadAll(file()), 10, body.size()), body);
    EXPECT_EQ(test::Describe(ReadBack()), test::Describe(tag));
}

TEST_F(WriterTest, UnchangedFramesKeepTheirFlagsAndFields)
{
    // A USLT read with a group ID and a data length indicator is written back with them.
    Bytes uslt = Cat({Bytes{7, 0, 0, 0, 12}, B("\0eng\0words\0\0"sv)});
    WriteAll(file(), Tag(4, Frame(4, "USLT", uslt, 0, 0x41)));
    ID3v2Tag tag = ReadBack();
    ASSERT_TRUE(WriteID3v2(file(), tag));
    Bytes out = ReadAll(file());
    EXPECT_EQ(Slice(out, 10, 10 + uslt.size()), Frame(4, "USLT", uslt, 0, 0x41));
    EXPECT_EQ(SlotText(ReadBack().lyrics.text, TextForm::Display, 0), u"words");
}

TEST_F(WriterTest, SettersKeepWhatIsUnchangedAndEmptySlotsTakeTheirDuplicates)
{
    // A decompressed size of 6, then bytes that start like a zlib stream; flag 0x80 in the second
    // flag byte marks it as compressed.
    Bytes compressed = {0, 0, 0, 6, 0x78, 0x9C, 1, 2, 3};
    Bytes body = Cat({Frame(3, "TIT2", B("\0Old"sv)), Frame(3, "TIT2", B("\0Second"sv)),
                      Frame(3, "COMM", B("\0fra\0note"sv)), Frame(3, "COMM", B("\0fra\0copy"sv)),
                      Frame(3, "COMM", B("\0eng\0other"sv)), Frame(3, "TALB", compressed, 0, 0x80),
                      Frame(3, "TPE1", B("\0Caf\xE9"sv))});
    WriteAll(file(), Cat({Tag(3, body), test::MpegFrames(1)}));
    ID3v2Tag tag = ReadBack();
    // Four of the seven frames do not fit a slot, so they start out in otherFrames.
    ASSERT_EQ(tag.otherFrames.size(), 4u);

    // The same value leaves the slot as read; ISO-8859-1 text reads and stays so.
    SetID3v2Frame(tag, "TIT2", u"Old");
    SetID3v2Frame(tag, "TPE1", u"Caf\u00E9");
    EXPECT_TRUE(tag.title.stored);
    EXPECT_TRUE(tag.artist.stored);
    // Emptied slots take their duplicates; a comment of another language is not one.
    SetID3v2Frame(tag, "TIT2", u"");
    SetID3v2Frame(tag, "COMM", u"", u"");
    // A value typed over a compressed frame replaces it.
    SetID3v2Frame(tag, "TALB", u"Album");
    ASSERT_TRUE(WriteID3v2(file(), tag));
    ID3v2Tag back = ReadBack();
    // Clearing the title also dropped its duplicate TIT2, so no title comes back; the French copy
    // went with its comment, and the English comment now fills the slot.
    EXPECT_FALSE(back.title.text);
    EXPECT_EQ(SlotText(back.comment.text, back.comment.form, back.comment.encoding), u"other");
    EXPECT_EQ(SlotText(back.album.text, back.album.form, back.album.encoding), u"Album");
    EXPECT_TRUE(back.otherFrames.empty());
    // The stored bytes are still ISO-8859-1 with a single 0xE9 byte, because setting the same
    // value did not re-encode the frame.
    EXPECT_EQ(back.artist.stored->data, B("\0Caf\xE9"sv));

    // A changed encoding choice re-encodes even an unchanged value; 2.3 gets UTF-16 for UTF-8.
    back.encodingChoice = 3;
    SetID3v2Frame(back, "TPE1", u"Caf\u00E9");
    EXPECT_FALSE(back.artist.stored);
    EXPECT_EQ(back.artist.encoding, 1);
    // A link goes in as an ISO-8859-1 URL whatever the encoding.
    SetID3v2Frame(back, "APIC", 3, u"d", test::Utf16Le(u"cover.png", false), true);
    EXPECT_EQ(*back.pictures[3].data, B("cover.png"));
    EXPECT_EQ(LinkText(back.pictures[3]), u"cover.png");
}

TEST_F(WriterTest, FailuresLeaveTheFileAsItWas)
{
    MakeFile(3, 100);
    Bytes original = ReadAll(file());
    ID3v2Tag tag = ReadBack();
    SetID3v2Frame(tag, "APIC", 3, u"", Cat({Bytes{0xFF, 0xD8}, Bytes(3000, 1)}), false);

    // A write error part-way through the rewrite.
    for (std::int64_t budget : {0, 100, 3000, 4000}) {
        SetWriteFaultAfter(budget);
        EXPECT_FALSE(WriteID3v2(file(), tag)) << budget;
        // -1 turns fault injection off again before the file is checked.
        SetWriteFaultAfter(-1);
        EXPECT_EQ(ReadAll(file()), original) << budget;
    }
    // A read-only file.
    std::filesystem::permissions(file(), std::filesystem::perms::owner_read);
    EXPECT_FALSE(WriteID3v2(file(), tag));
    EXPECT_EQ(ReadAll(file()), original);
    std::filesystem::permissions(file(), std::filesystem::perms::owner_all);
    // No journal is left behind.
    std::size_t entries = 0;
    // Counts what is left in the folder: only f.mp3 may remain.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
    // A tag that claims more bytes than the file holds: where the audio starts is unknown.
    WriteAll(file(), Tag(3, Frame(3, "TIT2", B("\0t"sv)), 0, 5000));
    original = ReadAll(file());
    EXPECT_FALSE(WriteID3v2(file(), tag));
    EXPECT_EQ(ReadAll(file()), original);
}

TEST_F(WriterTest, RewriteKeepsPermissionsAndSymlinks)
{
    MakeFile(3, 50);
    std::filesystem::permissions(file(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                             std::filesystem::perms::group_read);
    std::filesystem::create_symlink(file(), dir_ / "link.mp3");
    ID3v2Tag tag = ReadBack();
    // 300 characters do not fit in the old 50-byte body, so the tag has to grow; the write goes
    // through the symlink.
    SetID3v2Frame(tag, "TIT2", std::u16string(300, u'x'));
    ASSERT_TRUE(WriteID3v2(dir_ / "link.mp3", tag));
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "link.mp3"));
    EXPECT_EQ(std::filesystem::status(file()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read);
    EXPECT_EQ(SlotText(ReadBack().title.text, TextForm::Display, 0), std::u16string(300, u'x'));
}

TEST(RemoveID3v2, Cases)
{
    TempDir dir;
    Bytes audio = Cat({Bytes(5000, 0x55), test::ID3v1Bytes("t", "", 1)});
    WriteAll(dir / "a.mp3", Cat({Tag(3, Bytes(100, 0)), audio}));
    ID3v2Tag tag;
    tag.present = true;
    // The whole 100-byte tag and its header are cut, so only the audio and the ID3v1 trailer
    // remain.
    ASSERT_TRUE(RemoveID3v2(dir / "a.mp3", tag));
    EXPECT_FALSE(tag.present);
    EXPECT_EQ(ReadAll(dir / "a.mp3"), audio);

    tag.present = true;
    // A failed remove leaves present as it was.
    EXPECT_FALSE(RemoveID3v2(dir / "a.mp3", tag));  // no tag any more
    EXPECT_TRUE(tag.present);

    WriteAll(dir / "v22.mp3", Cat({Tag(2, Bytes(30, 0)), audio}));
    EXPECT_TRUE(RemoveID3v2(dir / "v22.mp3", tag));
    EXPECT_EQ(ReadAll(dir / "v22.mp3"), audio);

    // A file that holds only a tag ends up empty after the remove.
    WriteAll(dir / "only.tag", Tag(4, Bytes(30, 0)));
    EXPECT_TRUE(RemoveID3v2(dir / "only.tag", tag));
    EXPECT_TRUE(ReadAll(dir / "only.tag").empty());

    // The header claims 90000 body bytes, which is more than the file holds, so removal is refused
    // and nothing changes.
    Bytes claims = Cat({Tag(3, Bytes(30, 0), 0, 90000), audio});
    WriteAll(dir / "claims.mp3", claims);
    EXPECT_FALSE(RemoveID3v2(dir / "claims.mp3", tag));
    EXPECT_EQ(ReadAll(dir / "claims.mp3"), claims);

    Bytes ro = Cat({Tag(3, Bytes(30, 0)), audio});
    WriteAll(dir / "ro.mp3", ro);
    std::filesystem::permissions(dir / "ro.mp3", std::filesystem::perms::owner_read);
    EXPECT_FALSE(RemoveID3v2(dir / "ro.mp3", tag));
    EXPECT_EQ(ReadAll(dir / "ro.mp3"), ro);
}

}  // namespace
}  // namespace quenfold
