/*
 * Checks the low-level ID3v2 helpers: syncsafe and big-endian 32-bit integers, unsynchronisation
 * and its removal, tag detection, tag sizing, and FreeID3v2 emptying a read tag. Files are built
 * from test::Tag, test::Frame and test::MpegFrames in a TempDir.
 */
#include <gtest/gtest.h>

#include "ID3v2Model.h"
#include "ID3v2Reader.h"
#include "TestSupport.h"

namespace quenfold {
namespace {

using test::B;
using test::Cat;
using test::TempDir;
using test::WriteAll;

TEST(Integers, SyncsafeAndBigEndian)
{
    // Syncsafe bytes carry 7 bits each: 257 = 2×128 + 1, giving {0,0,2,1}.
    const std::uint8_t b257[4] = {0, 0, 2, 1};
    EXPECT_EQ(DecodeSyncsafe(b257), 257u);
    std::uint8_t out[4];
    EncodeSyncsafe(257, out);
    EXPECT_EQ(Bytes(out, out + 4), Bytes({0, 0, 2, 1}));
    // 0x10000000 needs 29 bits; only the low 28 are kept, which encodes to all zeros.
    EncodeSyncsafe(0x10000000, out);
    EXPECT_EQ(Bytes(out, out + 4), Bytes({0, 0, 0, 0}));
    EncodeSyncsafe(0x0FFFFFFF, out);
    EXPECT_EQ(DecodeSyncsafe(out), 0x0FFFFFFFu);
    // 200 = 1×128 + 72, and 72 is 0x48.
    EncodeSyncsafe(200, out);
    EXPECT_EQ(Bytes(out, out + 4), Bytes({0, 0, 1, 0x48}));
    EncodeBigEndian32(0x01020304, out);
    EXPECT_EQ(Bytes(out, out + 4), Bytes({1, 2, 3, 4}));
    EXPECT_EQ(DecodeBigEndian32(out), 0x01020304u);
}

struct UnsyncCase {
    const char* name;
    Bytes plain;
    Bytes stuffed;
};
// Makes gtest name a failing case by its name instead of dumping its bytes.
void PrintTo(const UnsyncCase& c, std::ostream* os) { *os << c.name; }


class UnsyncTest : public testing::TestWithParam<UnsyncCase> {};

TEST_P(UnsyncTest, ApplyThenRemove)
{
    const UnsyncCase& c = GetParam();
    EXPECT_EQ(ApplyUnsync(c.plain), c.stuffed);
    Bytes back = c.stuffed;
    RemoveUnsync(back);
    EXPECT_EQ(back, c.plain);
}

// Stuffing inserts 0x00 after 0xFF when the next byte is 0x00 or 0xE0 and above. FF 7F and a final
// FF stay as they are, and each case also checks that RemoveUnsync undoes the stuffing.
INSTANTIATE_TEST_SUITE_P(Pairs, UnsyncTest,
    testing::Values(UnsyncCase{"FF_E0", {0xFF, 0xE0}, {0xFF, 0x00, 0xE0}},
                    UnsyncCase{"FF_00", {0xFF, 0x00}, {0xFF, 0x00, 0x00}},
                    UnsyncCase{"FF_7F", {0xFF, 0x7F}, {0xFF, 0x7F}},
                    UnsyncCase{"FF_FF", {0xFF, 0xFF}, {0xFF, 0x00, 0xFF}},
                    UnsyncCase{"trailing_FF", {0x00, 0xFF}, {0x00, 0xFF}},
                    UnsyncCase{"FF_FB_frame_sync", {0xFF, 0xFB, 0x90}, {0xFF, 0x00, 0xFB, 0x90}}),
    [](const testing::TestParamInfo<UnsyncCase>& info) { return std::string(info.param.name); });

TEST(Unsync, RemoveDropsOnlyOneZero)
{
    // Only the zero directly after FF is removed; the second 00 is data.
    Bytes b = {0xFF, 0x00, 0x00, 0x12};
    RemoveUnsync(b);
    EXPECT_EQ(b, Bytes({0xFF, 0x00, 0x12}));
}

TEST(HasID3v2, LooksAtTheFirstThreeBytesOnly)
{
    TempDir dir;
    WriteAll(dir / "v22.mp3", test::Tag(2, Bytes(20, 0)));
    WriteAll(dir / "short.mp3", B("ID"));
    TagFile f(dir / "v22.mp3", TagFile::Mode::Read);
    // Placing the read position at 5 shows that HasID3v2 puts it back after looking.
    f.Seek(5);
    EXPECT_TRUE(HasID3v2(f));
    EXPECT_EQ(f.Tell(), 5);
    TagFile s(dir / "short.mp3", TagFile::Mode::Read);
    // Two bytes cannot hold the three-byte marker.
    EXPECT_FALSE(HasID3v2(s));
}

TEST(GetID3v2Size, CountsHeaderAndBodyNotFooter)
{
    TempDir dir;
    // Flag 0x10 announces a footer, and "3DI" plus 7 bytes follows the body. 110 is 10 header
    // bytes plus 100 body bytes, without the footer.
    Bytes tag = test::Tag(4, Bytes(100, 0), 0x10);
    WriteAll(dir / "f.mp3", Cat({tag, B("3DI"), Bytes(7, 0), test::MpegFrames(1)}));
    EXPECT_EQ(GetID3v2Size(dir / "f.mp3"), 110);
    // A missing file reports size 0.
    EXPECT_EQ(GetID3v2Size(dir / "missing.mp3"), 0);
}

TEST(FreeID3v2, EmptiesAFullRecord)
{
    TempDir dir;
    Bytes apic = Cat({Bytes{0}, B("image/png"), Bytes{0, 3}, B("d"), Bytes{0}, Bytes(50, 7)});
    Bytes apic4 = apic;
    // In apic, byte 0 is the encoding, "image/png" fills 1-9 and its NUL is at 10, so index 11 is
    // the picture type; changing 3 to 4 fills a second slot.
    apic4[11] = 4;
    // PRIV, TXXX and GEOB are the three frames expected in otherFrames.
    Bytes body = Cat({test::Frame(3, "TIT2", Cat({Bytes{0}, B("t")})), test::Frame(3, "APIC", apic),
                      test::Frame(3, "APIC", apic4), test::Frame(3, "PRIV", B("x")),
                      test::Frame(3, "TXXX", B(std::string_view("\0a\0b", 4))), test::Frame(3, "GEOB", B("g"))});
    WriteAll(dir / "f.mp3", test::Tag(3, body));
    ID3v2Tag tag;
    ASSERT_TRUE(ReadID3v2(dir / "f.mp3", tag));
    ASSERT_TRUE(tag.pictures[3].data && tag.pictures[4].data);
    ASSERT_EQ(tag.otherFrames.size(), 3u);
    // Everything read, including pictures and otherFrames, must be gone and the size reset.
    FreeID3v2(tag);
    EXPECT_FALSE(tag.present);
    EXPECT_EQ(tag.versionChoice, 0);
    EXPECT_FALSE(tag.title.text);
    EXPECT_FALSE(tag.pictures[3].data);
    EXPECT_TRUE(tag.otherFrames.empty());
    EXPECT_EQ(tag.size, 0u);
}

}  // namespace
}  // namespace quenfold
