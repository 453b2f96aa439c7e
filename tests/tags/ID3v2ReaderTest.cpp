/*
 * Drives ReadID3v2 through whole files built with test::Tag and test::Frame, covering versions 2.2
 * to 2.4, text encodings, extended headers, frame flags, pictures, URL and synced-lyrics frames,
 * unsynchronisation and damaged input. Recognised frames fill named slots of ID3v2Tag, while
 * repeated or unhandled ones go to otherFrames, and 2.2 frames with no newer form go to
 * legacyFrames. Stored text is checked by converting it with DisplayText, which gives UTF-16 with
 * a leading mark. encodingChoice and versionChoice are derived from the tag read. The final test
 * reads every prefix and every one-byte corruption of a tag full of frame kinds.
 */
#include <gtest/gtest.h>

#include "ID3v2Reader.h"
#include "ID3v2Text.h"
#include "TestSupport.h"

namespace quenfold {
namespace {

using namespace std::literals;
using test::B;
using test::Cat;
using test::Frame;
using test::Tag;
using test::TempDir;
using test::Utf16Le;
using test::WriteAll;

// The fixture reuses one file name and one tag_ record for every read within a test.
class ReaderTest : public testing::Test {
protected:
    // Reads the tag of a file holding `bytes`; returns ReadID3v2's result.
    bool Read(const Bytes& bytes)
    {
        WriteAll(dir_ / "f.mp3", bytes);
        return ReadID3v2(dir_ / "f.mp3", tag_);
    }
    std::u16string Display(const OptBytes& b) { return DisplayText(b); }

    TempDir dir_;
    ID3v2Tag tag_;
};

TEST_F(ReaderTest, Latin1TextGetsAMark)
{
    // The TPE1 frame holds only its encoding byte.
    ASSERT_TRUE(Read(Tag(4, Cat({Frame(4, "TIT2", B("\0abc"sv)), Frame(4, "TPE1", Bytes{0})}))));
    EXPECT_TRUE(tag_.present);
    // A 2.4 tag gives versionChoice 2.
    EXPECT_EQ(tag_.versionChoice, 2);
    EXPECT_EQ(Display(tag_.title.text), u"\uFEFFabc");
    EXPECT_EQ(tag_.title.encoding, 0);
    EXPECT_EQ(tag_.encodingChoice, 0);
    ASSERT_TRUE(tag_.artist.text);
    // An encoding byte alone yields present but empty text, not a missing slot.
    EXPECT_EQ(Display(tag_.artist.text), u"");
    EXPECT_EQ(tag_.frameCount, 2);
}

TEST_F(ReaderTest, Utf16CommentKeepsItsMarks)
{
    // COMM layout: encoding 1, the language, UTF-16 description "d" with its mark, a two-byte
    // terminator, then the text "x".
    Bytes comm = Cat({Bytes{1}, B("eng"), Utf16Le(u"d"), Bytes{0, 0}, Utf16Le(u"x")});
    ASSERT_TRUE(Read(Tag(3, Frame(3, "COMM", comm))));
    EXPECT_EQ(Display(tag_.comment.description), u"\uFEFFd");
    EXPECT_EQ(Display(tag_.comment.text), u"\uFEFFx");
    EXPECT_EQ(std::string(tag_.comment.language.data(), 3), "eng");
    EXPECT_EQ(tag_.encodingChoice, 1);
}

TEST_F(ReaderTest, BigEndianUtf16IsTurnedRound)
{
    // Encoding 1 with the mark FE FF and big-endian units 65 E5 and 00 61; the reader swaps them
    // to little-endian.
    Bytes be = {1, 0xFE, 0xFF, 0x65, 0xE5, 0x00, 'a'};
    // Encoding 2 is big-endian UTF-16 without a mark, and the read text gains one.
    Bytes noMark = {2, 0x00, 'h', 0x00, 'i'};
    ASSERT_TRUE(Read(Tag(3, Cat({Frame(3, "TIT2", be), Frame(3, "TALB", noMark)}))));
    EXPECT_EQ(StripBOM(Display(tag_.title.text)), u"\u65E5a");
    EXPECT_EQ(Display(tag_.album.text), u"\uFEFFhi");
}

TEST_F(ReaderTest, EncodingChoiceIsTheUnicodeEncodingOfTheText)
{
    Bytes comm = Cat({Bytes{0}, B("eng"), B("\0x"sv)});
    Bytes uslt = Cat({Bytes{0}, B("eng"), B("\0words"sv)});
    // A tag whose last frame is a plain genre still follows its UTF-8 title.
    ASSERT_TRUE(Read(Tag(4, Cat({Frame(4, "TIT2", B("\x03t")), Frame(4, "COMM", comm), Frame(4, "TCON", B("\0Rock"sv))}))));
    // The UTF-8 title decides the choice, even though COMM and TCON are Latin-1.
    EXPECT_EQ(tag_.encodingChoice, 3);
    ASSERT_TRUE(Read(Tag(4, Cat({Frame(4, "TIT2", B("\0t"sv)), Frame(4, "USLT", uslt)}))));
    // With only Latin-1 frames, the choice is 0.
    EXPECT_EQ(tag_.encodingChoice, 0);
    EXPECT_EQ(Display(tag_.lyrics.text), u"\uFEFFwords");
    // Big-endian UTF-16 is offered as UTF-16; a tag without text as UTF-16 too.
    ASSERT_TRUE(Read(Tag(3, Cat({Frame(3, "TALB", Bytes{2, 0, 'h'}), Frame(3, "TIT2", B("\0t"sv))}))));
    // The encoding-2 album gives choice 1, and so does a tag whose only frame is PRIV.
    EXPECT_EQ(tag_.encodingChoice, 1);
    ASSERT_TRUE(Read(Tag(3, Frame(3, "PRIV", B("o\0x"sv)))));
    EXPECT_EQ(tag_.encodingChoice, 1);
}

TEST_F(ReaderTest, OtherVersionsAreRefused)
{
    Bytes v5 = Tag(3, Frame(3, "TIT2", B("\0a"sv)));
    // Byte 3 of the header is the major version, and 5 is not accepted.
    v5[3] = 5;
    EXPECT_FALSE(Read(v5));
    // The version byte is still recorded, although nothing else is filled.
    EXPECT_EQ(tag_.version[0], 5);
    EXPECT_FALSE(tag_.present);
    EXPECT_FALSE(tag_.title.text);
}

TEST_F(ReaderTest, Version22FramesTakeTheir23Form)
{
    // A 2.2 frame header is a three-character ID and a three-byte big-endian size, whose top byte
    // is zero here.
    auto frame22 = [](std::string_view id, const Bytes& data) {
        Bytes out = B(id);
        out.push_back(0);
        out.push_back(static_cast<std::uint8_t>(data.size() >> 8));
        out.push_back(static_cast<std::uint8_t>(data.size()));
        return Cat({out, data});
    };
    Bytes pic = Cat({Bytes{0}, B("PNG"), Bytes{3}, B("c"), Bytes{0}, Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}});
    Bytes com = Cat({Bytes{0}, B("eng"), Bytes{0}, B("note")});
    Bytes body = Cat({frame22("TT2", B("\0Song"sv)), frame22("COM", com), frame22("PIC", pic),
                      frame22("TXX", B("\0k\0v"sv)), frame22("CRM", B("x")), Bytes(40, 0)});
    // Version 2, revision 0, no flags. The size sits in the last syncsafe byte, which fits because
    // the body is 104 bytes: 11+15+21+10+7 of frames plus 40 of padding.
    Bytes file = Cat({B("ID3"), Bytes{2, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(body.size())}, body});
    ASSERT_TRUE(Read(file));
    EXPECT_EQ(tag_.version[0], 2);
    // A 2.2 tag gives the same versionChoice as 2.3.
    EXPECT_EQ(tag_.versionChoice, 1);
    EXPECT_EQ(SlotText(tag_.title.text, tag_.title.form, 0), u"Song");
    EXPECT_EQ(tag_.title.header.Id(), "TIT2");
    EXPECT_EQ(SlotText(tag_.comment.text, tag_.comment.form, 0), u"note");
    ASSERT_TRUE(tag_.pictures[3].data);
    // The three-letter image format "PNG" becomes the MIME type image/png.
    EXPECT_EQ(tag_.pictures[3].mimeType, "image/png");
    ASSERT_EQ(tag_.otherFrames.size(), 1u);
    EXPECT_EQ(tag_.otherFrames[0].header.Id(), "TXXX");
    ASSERT_EQ(tag_.legacyFrames.size(), 1u);
    // CRM has no 2.3 form, so it is kept in legacyFrames, and only its first three ID characters
    // are compared.
    EXPECT_EQ(tag_.legacyFrames[0].header.Id().substr(0, 3), "CRM");
    // All five frames count, and the padding does not.
    EXPECT_EQ(tag_.frameCount, 5);
}

TEST_F(ReaderTest, ExtendedHeaders)
{
    Bytes tit2 = Frame(3, "TIT2", B("\0a"sv));
    // 2.3 extended header: size 6, which excludes the size field, two flag bytes, then a four-byte
    // padding size of 9.
    Bytes ext6 = {0, 0, 0, 6, 0, 0, 0, 0, 0, 9};
    ASSERT_TRUE(Read(Tag(3, Cat({ext6, tit2}), 0x40)));
    EXPECT_EQ(tag_.extSize, 6u);
    EXPECT_EQ(tag_.paddingSize, 9u);
    EXPECT_EQ(Display(tag_.title.text), u"\uFEFFa");

    // Flag 0x80 adds a four-byte CRC, raising the size to 10.
    Bytes ext10 = {0, 0, 0, 10, 0x80, 0, 0, 0, 0, 0, 0xDE, 0xAD, 0xBE, 0xEF};
    ASSERT_TRUE(Read(Tag(3, Cat({ext10, tit2}), 0x40)));
    EXPECT_EQ(tag_.crc, 0xDEADBEEFu);
    EXPECT_EQ(Display(tag_.title.text), u"\uFEFFa");

    // A 2.4 extended-header size counts the whole header: 4 size bytes, a flag-byte count of 1 and
    // one flag byte.
    Bytes ext24 = {0, 0, 0, 6, 1, 0};
    ASSERT_TRUE(Read(Tag(4, Cat({ext24, Frame(4, "TIT2", B("\0b"sv))}), 0x40)));
    EXPECT_EQ(tag_.extSize, 6u);
    EXPECT_EQ(Display(tag_.title.text), u"\uFEFFb");

    // The flag without an extended header: its "size" is the bytes of the first frame ID,
    // far larger than the tag, so the frames are read from the start of the body.
    ASSERT_TRUE(Read(Tag(4, Frame(4, "TIT2", B("\0c"sv)), 0x40)));
    EXPECT_EQ(Display(tag_.title.text), u"\uFEFFc");
}

TEST_F(ReaderTest, FrameFlagsAndAdditionalFields)
{
    // 2.4: unsynchronised with a data length indicator.
    Bytes pic = Cat({Bytes{0}, B("image/jpeg"), Bytes{0, 3, 0}, Bytes{0xFF, 0xD8, 0xFF, 0xE0}});
    // 2.4 format flags 0x03 mean unsynchronised with a data length indicator. The stored data
    // starts with the length of the unstuffed picture, which is under 128 and so fits one syncsafe
    // byte.
    Bytes stored = Cat({Bytes{0, 0, 0, static_cast<std::uint8_t>(pic.size())}, ApplyUnsync(pic)});
    ASSERT_TRUE(Read(Tag(4, Cat({Frame(4, "APIC", stored, 0, 0x03), Frame(4, "TALB", B("\0z"sv))}))));
    EXPECT_EQ(*tag_.pictures[3].data, Bytes({0xFF, 0xD8, 0xFF, 0xE0}));
    EXPECT_EQ(Display(tag_.album.text), u"\uFEFFz");

    // 2.3: a group ID byte before the data.
    ASSERT_TRUE(Read(Tag(3, Cat({Frame(3, "TIT2", B("\x07\0g"sv), 0, 0x20), Frame(3, "TALB", B("\0z"sv))}))));
    EXPECT_EQ(Display(tag_.title.text), u"\uFEFFg");
    EXPECT_EQ(Display(tag_.album.text), u"\uFEFFz");

    // Too short for the fields its flags announce: no data, no underflow.
    ASSERT_TRUE(Read(Tag(4, Cat({Frame(4, "TENC", B("\0"sv), 0, 0x01), Frame(4, "TALB", B("\0z"sv))}))));
    EXPECT_FALSE(tag_.encodedBy.text);
    EXPECT_EQ(Display(tag_.album.text), u"\uFEFFz");
}

TEST_F(ReaderTest, CompressedFramesAreKeptAsStored)
{
    // Flag 0x80 in the second 2.3 flag byte marks compression. The frame is not inflated, so it
    // goes to otherFrames verbatim and the title stays empty.
    Bytes stored = {0, 0, 0, 9, 0x78, 0x9C, 1, 2, 3};
    ASSERT_TRUE(Read(Tag(3, Frame(3, "TIT2", stored, 0, 0x80))));
    EXPECT_FALSE(tag_.title.text);
    ASSERT_EQ(tag_.otherFrames.size(), 1u);
    EXPECT_EQ(tag_.otherFrames[0].data, stored);
}

TEST_F(ReaderTest, EveryFrameIdIsWalkedUpToPadding)
{
    // XSOP is an unrecognised ID, and TPE1 has size 0 as the last frame.
    Bytes body = Cat({Frame(3, "TIT2", B("\0t"sv)), Frame(3, "XSOP", B("\0x"sv)), Frame(3, "TALB", B("\0a"sv)),
                      Frame(3, "TPE1", Bytes{})});
    ASSERT_TRUE(Read(Tag(3, body)));
    EXPECT_TRUE(tag_.title.text);
    EXPECT_TRUE(tag_.album.text);
    ASSERT_EQ(tag_.otherFrames.size(), 1u);
    EXPECT_EQ(tag_.otherFrames[0].header.Id(), "XSOP");
    EXPECT_TRUE(tag_.artist.stored);  // a last frame of size 0 is a frame too
    EXPECT_EQ(tag_.frameCount, 4);

    // The 300 zero bytes after two frames are padding, so the walk stops there.
    ASSERT_TRUE(Read(Tag(3, Cat({Frame(3, "TIT2", B("\0t"sv)), Frame(3, "TALB", B("\0a"sv)), Bytes(300, 0)}))));
    EXPECT_EQ(tag_.frameCount, 2);
}

TEST_F(ReaderTest, Pictures)
{
    // The picture type and the final byte tell the pictures apart.
    auto apic = [](std::uint8_t type, std::uint8_t fill) {
        return Cat({Bytes{0}, B("image/jpeg"), Bytes{0, type}, B("d"), Bytes{0}, Bytes{0xFF, 0xD8, fill}});
    };
    // A linked picture: MIME "-->", type 4, empty description, and "abc" as the reference.
    Bytes link = Cat({Bytes{0}, B("-->"), Bytes{0, 4}, Bytes{0}, B("abc")});
    ASSERT_TRUE(Read(Tag(3, Cat({Frame(3, "APIC", apic(3, 1)), Frame(3, "APIC", apic(3, 2)),
                                 Frame(3, "APIC", apic(25, 3)), Frame(3, "APIC", link)}))));
    ASSERT_TRUE(tag_.pictures[3].data);
    EXPECT_EQ(*tag_.pictures[3].data, Bytes({0xFF, 0xD8, 1}));
    EXPECT_EQ(tag_.pictures[3].mimeType, "image/jpeg");
    EXPECT_EQ(Display(tag_.pictures[3].description), u"\uFEFFd");
    // The second picture of type 3 and the one of type 25 are kept as they were.
    ASSERT_EQ(tag_.otherFrames.size(), 2u);
    EXPECT_EQ(tag_.otherFrames[0].data, apic(3, 2));
    EXPECT_EQ(tag_.otherFrames[1].data, apic(25, 3));
    EXPECT_EQ(tag_.frameCount, 4);
    ASSERT_TRUE(tag_.pictures[4].IsLink());
    EXPECT_EQ(Display(tag_.pictures[4].data->ToBytes()), u"\uFEFFabc");
    // 8 is the link text as two-byte units with its mark: 2 + 3×2.
    EXPECT_EQ(tag_.pictures[4].dataLength(), 8u);
}

TEST_F(ReaderTest, UrlAndSyncedLyrics)
{
    // WXXX: encoding 1, UTF-16 description "site" with its terminator, then the URL as single
    // bytes.
    Bytes wxxx = Cat({Bytes{1}, Utf16Le(u"site"), Bytes{0, 0}, B("http://x.example/")});
    // SYLT stamps 00 00 03 E8 = 1000 and 00 00 07 D0 = 2000. After "cut" come a terminator and
    // only two stamp bytes, so that line is dropped.
    Bytes sylt = Cat({Bytes{0}, B("jpn"), Bytes{2, 1}, B("desc"), Bytes{0}, B("one"), Bytes{0, 0, 0, 0x03, 0xE8},
                      B("two"), Bytes{0, 0, 0, 0x07, 0xD0}, B("cut"), Bytes{0, 0, 0}});
    ASSERT_TRUE(Read(Tag(4, Cat({Frame(4, "WXXX", wxxx), Frame(4, "SYLT", sylt)}))));
    EXPECT_EQ(Display(tag_.userUrl.description), u"\uFEFFsite");
    EXPECT_EQ(*tag_.userUrl.url, "http://x.example/");
    const ID3v2SyncedLyricsFrame& s = tag_.syncedLyrics;
    EXPECT_EQ(std::string(s.language.data(), 3), "jpn");
    EXPECT_EQ(s.timeStampFormat, 2);
    EXPECT_EQ(s.contentType, 1);
    EXPECT_EQ(s.descriptor, B("desc"));
    ASSERT_EQ(s.lines.size(), 2u);  // the third time stamp runs past the data
    EXPECT_EQ(s.lines[1].text, B("two"));
    EXPECT_EQ(s.lines[1].timeStamp, (std::array<std::uint8_t, 4>{0, 0, 0x07, 0xD0}));
}

TEST_F(ReaderTest, OtherFramesInFileOrder)
{
    Bytes txxx = Frame(3, "TXXX", B("\0k\0v"sv));
    // The fourth argument is the first flag byte; 0x40 must survive in the kept header.
    Bytes priv = Frame(3, "PRIV", B("owner\0\x01\x02"sv), 0x40, 0);
    ASSERT_TRUE(Read(Tag(3, Cat({txxx, Frame(3, "TIT2", B("\0t"sv)), priv}))));
    // TIT2 goes to its slot, and the other two keep their file order.
    ASSERT_EQ(tag_.otherFrames.size(), 2u);
    EXPECT_EQ(tag_.otherFrames[0].header.Id(), "TXXX");
    EXPECT_EQ(tag_.otherFrames[0].data, B("\0k\0v"sv));
    EXPECT_EQ(tag_.otherFrames[1].header.Id(), "PRIV");
    EXPECT_EQ(tag_.otherFrames[1].header.frameFlags[0], 0x40);
}

TEST_F(ReaderTest, TagUnsynchronisation23)
{
    Bytes body = Cat({Frame(3, "APIC", Cat({Bytes{0}, B("image/jpeg"), Bytes{0, 3, 0}, Bytes{0xFF, 0xD8, 0xFF, 0xE0}})),
                      Frame(3, "TIT2", B("\0after"sv))});
    // The JPEG bytes FF E0 make stuffing lengthen the body.
    Bytes stuffed = ApplyUnsync(body);
    ASSERT_GT(stuffed.size(), body.size());
    // Tag flag 0x80 marks the whole 2.3 body as unsynchronised.
    ASSERT_TRUE(Read(Tag(3, stuffed, 0x80)));
    EXPECT_TRUE(tag_.unsyncChoice);
    // The size reported is that of the body after unstuffing.
    EXPECT_EQ(tag_.size, body.size());
    EXPECT_EQ(*tag_.pictures[3].data, Bytes({0xFF, 0xD8, 0xFF, 0xE0}));
    EXPECT_EQ(Display(tag_.title.text), u"\uFEFFafter");
}

TEST_F(ReaderTest, TagUnsynchronisation24IsPerFrame)
{
    // In 2.4 every frame is unsynchronised on its own and its size counts the stored bytes;
    // undoing it over the whole body would misplace every frame after the first stuffed byte.
    Bytes pic = Cat({Bytes{0}, B("image/jpeg"), Bytes{0, 3, 0}, Bytes{0xFF, 0xD8, 0xFF, 0xE0}});
    Bytes body = Cat({Frame(4, "APIC", ApplyUnsync(pic)), Frame(4, "TIT2", B("\0after"sv))});
    // The tag flag is set, but only the APIC data is stuffed, inside its own frame.
    ASSERT_TRUE(Read(Tag(4, body, 0x80)));
    EXPECT_TRUE(tag_.unsyncChoice);
    EXPECT_EQ(*tag_.pictures[3].data, Bytes({0xFF, 0xD8, 0xFF, 0xE0}));
    EXPECT_EQ(Display(tag_.title.text), u"\uFEFFafter");
}

TEST_F(ReaderTest, PlainFrameSizesIn24)
{
    // Some writers store 2.4 frame sizes as plain integers; 200 bytes then read as syncsafe
    // would be 328 and miss the next frame.
    Bytes data = Cat({Bytes{0}, Bytes(199, 'a')});
    Bytes frame = Frame(4, "TIT2", data);
    EncodeBigEndian32(200, frame.data() + 4);
    ASSERT_TRUE(Read(Tag(4, Cat({frame, Frame(4, "TALB", B("\0z"sv)), Bytes(400, 0)}))));
    // 400 bytes is the 199 characters plus the mark, in two-byte units.
    EXPECT_EQ(tag_.title.text->size(), 400u);
    EXPECT_EQ(Display(tag_.album.text), u"\uFEFFz");
}

TEST_F(ReaderTest, DamagedTagsReadWhatTheyHold)
{
    // A frame running past the body ends the walk; the frames before it stand.
    Bytes big = Frame(3, "TALB", B("\0z"sv));
    // 90000000, read as a plain 2.3 size, lies far beyond the body.
    EncodeBigEndian32(90000000, big.data() + 4);
    ASSERT_TRUE(Read(Tag(3, Cat({Frame(3, "TIT2", B("\0t"sv)), big}))));
    EXPECT_TRUE(tag_.title.text);
    EXPECT_FALSE(tag_.album.text);

    // A body claimed far larger than the file: only what is there is read.
    ASSERT_TRUE(Read(Tag(3, Frame(3, "TIT2", B("\0t"sv)), 0, 0x0FFFFFFF)));
    EXPECT_EQ(Display(tag_.title.text), u"\uFEFFt");

    // Strings without terminators end at the end of their data.
    ASSERT_TRUE(Read(Tag(3, Cat({Frame(3, "COMM", B("\x01" "eng\xFF\xFE" "d")), Frame(3, "WXXX", B("\0desc"sv)),
                                 Frame(3, "APIC", B("\0image/png"sv)), Frame(3, "SYLT", B("\x01jpn\x01\x01\xFF"))}))));
    // All four truncated frames are still counted.
    EXPECT_EQ(tag_.frameCount, 4);
}

TEST_F(ReaderTest, MissingFileOrNoTagLeavesRecord)
{
    // A value that a failed read must leave unchanged.
    tag_.encodingChoice = 3;
    EXPECT_FALSE(ReadID3v2(dir_ / "missing.mp3", tag_));
    // MPEG frames with no tag in front make the read fail.
    EXPECT_FALSE(Read(test::MpegFrames(2)));
    EXPECT_EQ(tag_.encodingChoice, 3);
}

// Every prefix of a tag full of frame kinds must read or fail, never crash or run past.
TEST_F(ReaderTest, EveryPrefixReadsOrFails)
{
    // PRIV's format flags 0x4B announce several extra fields on a one-byte body.
    Bytes body = Cat({Frame(4, "TIT2", B("\x01\xFF\xFEt\0"sv)), Frame(4, "COMM", B("\0eng\0c"sv)),
                      Frame(4, "WXXX", B("\0d\0u"sv)), Frame(4, "SYLT", B("\0eng\x02\x01\0a\0\0\0\0\x01"sv)),
                      Frame(4, "APIC", B("\0-->\0\x03\0link"sv)), Frame(4, "PRIV", B("p"sv), 0, 0x4B)});
    // Tag flags 0xC0 set unsynchronisation plus the extended-header flag, with no extended header
    // present.
    Bytes whole = Tag(4, body, 0xC0);
    for (std::size_t n = 0; n <= whole.size(); ++n) {
        ID3v2Tag tag;
        WriteAll(dir_ / "p.mp3", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)));
        bool ok = ReadID3v2(dir_ / "p.mp3", tag);
        // Fewer than 10 bytes cannot hold the header; from 10 bytes on the read succeeds whatever
        // the body lacks.
        EXPECT_EQ(ok, n >= 10) << "prefix " << n;
    }
    for (std::size_t i = 10; i < whole.size(); ++i) {
        Bytes flipped = whole;
        // Every byte after the header is inverted in turn, and the read must still succeed.
        flipped[i] ^= 0xFF;
        ID3v2Tag tag;
        WriteAll(dir_ / "x.mp3", flipped);
        EXPECT_TRUE(ReadID3v2(dir_ / "x.mp3", tag)) << "flipped byte " << i;
    }
}

}  // namespace
}  // namespace quenfold
