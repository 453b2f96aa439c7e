/*
 * Tests MPEG audio frame-header parsing and the values ReadMpegInfo derives from it. A frame
 * header is written at or near the start of a temporary file, and the test then checks version,
 * layer, bitrate, sample rate, frame length, frame duration, frame count and play time. Play time
 * comes from the file size at the header's bitrate, unless a Xing, Info or VBRI header in the
 * first frame gives the frame count. dataSize leaves out every ID3v2, Lyrics3 and ID3v1 tag, and
 * the frame search has to get past false sync bytes and large leading tags.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "ID3v2Model.h"
#include "MpegInfo.h"
#include "TestSupport.h"

namespace quenfold {
namespace {

using test::B;
using test::Cat;
using test::TempDir;
using test::WriteAll;

// One parameterised case: the raw four header bytes and the values they should decode to, with
// frameDuration in milliseconds.
struct HeaderCase {
    const char* name;
    Bytes header;
    int versionIndex;
    int layerIndex;
    std::uint32_t bitrate;
    std::uint32_t sampleRate;
    std::uint32_t frameLength;
    double frameDuration;
};

// Makes gtest print a failing case by its name rather than its bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class MpegHeaderTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(MpegHeaderTest, Decodes)
{
    const HeaderCase& c = GetParam();
    TempDir dir;
    Bytes data = c.header;
    data.resize(4000, 0);
    WriteAll(dir / "f.mp3", data);
    MpegInfo info;
    ASSERT_TRUE(ReadMpegInfo(dir / "f.mp3", info));
    EXPECT_EQ(info.versionIndex, c.versionIndex);
    EXPECT_EQ(info.layerIndex, c.layerIndex);
    EXPECT_EQ(info.bitrate, c.bitrate);
    EXPECT_EQ(info.sampleRate, c.sampleRate);
    EXPECT_EQ(info.frameLength, c.frameLength);
    EXPECT_NEAR(info.frameDuration, c.frameDuration, 0.001);
    // Without a VBR header, the frame count is the 4000-byte file divided by the frame length, for
    // example 4000 / 417 = 9.
    EXPECT_EQ(info.frameCount, c.frameLength ? 4000 / c.frameLength : 0);
}

INSTANTIATE_TEST_SUITE_P(Headers, MpegHeaderTest,
    testing::Values(HeaderCase{"mpeg1_l3_128k", {0xFF, 0xFB, 0x90, 0x64}, 3, 0, 128, 44100, 417, 26.122},
                    HeaderCase{"mpeg1_l3_128k_padded", {0xFF, 0xFB, 0x92, 0x64}, 3, 0, 128, 44100, 418, 26.122},
                    HeaderCase{"mpeg2_l3_64k_22050", {0xFF, 0xF3, 0x80, 0x64}, 2, 0, 64, 22050, 208, 26.122},
                    HeaderCase{"mpeg1_l1_384k_48000", {0xFF, 0xFF, 0xC4, 0x00}, 3, 2, 384, 48000, 384, 8.0},
                    HeaderCase{"mpeg25_l3_32k_12000", {0xFF, 0xE3, 0x44, 0xC0}, 0, 0, 32, 12000, 192, 48.0},
                    // Layer II frames hold 1152 samples in MPEG-2 and 2.5 too.
                    HeaderCase{"mpeg25_l2_32k_12000", {0xFF, 0xE5, 0x44, 0xC0}, 0, 1, 32, 12000, 384, 96.0},
                    HeaderCase{"mpeg2_l2_64k_22050", {0xFF, 0xF5, 0x80, 0x64}, 2, 1, 64, 22050, 417, 52.245}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

TEST(MpegInfo, HeaderFieldsAndNames)
{
    TempDir dir;
    WriteAll(dir / "f.mp3", Cat({Bytes{0xFF, 0xFA, 0x93, 0xFD}, Bytes(600, 0)}));
    MpegInfo info;
    ASSERT_TRUE(ReadMpegInfo(dir / "f.mp3", info));
    EXPECT_EQ(info.header, 0xFFFA93FDu);
    EXPECT_TRUE(info.crcProtected);
    EXPECT_TRUE(info.padding);
    EXPECT_TRUE(info.privateBit);
    EXPECT_STREQ(info.channelModeName, "monaural");
    EXPECT_EQ(info.modeExtension, 3);
    EXPECT_EQ(info.modeExtensionValue, 16);
    EXPECT_EQ(info.copyrighted, 1);
    EXPECT_EQ(info.original, 1);
    EXPECT_STREQ(info.emphasisName, "50/15 microsecs");
}

TEST(MpegInfo, SearchSkipsFalseStarts)
{
    TempDir dir;
    // Neither FF 00 pair is a frame sync, so the search goes on to the header at byte 4.
    WriteAll(dir / "f.mp3", Cat({Bytes{0x00, 0xFF, 0x00, 0xFF, 0xFF, 0xFB, 0x90, 0x64}, Bytes(500, 0)}));
    MpegInfo info;
    ASSERT_TRUE(ReadMpegInfo(dir / "f.mp3", info));
    EXPECT_EQ(info.header, 0xFFFB9064u);

    // All-0xFF bytes never form a valid header, yet dataSize is still filled in before the read
    // fails.
    WriteAll(dir / "none.mp3", Bytes(3000, 0xFF));
    EXPECT_FALSE(ReadMpegInfo(dir / "none.mp3", info));
    EXPECT_EQ(info.dataSize, 3000);
    WriteAll(dir / "empty.mp3", Bytes());
    EXPECT_FALSE(ReadMpegInfo(dir / "empty.mp3", info));
    EXPECT_FALSE(ReadMpegInfo(dir / "missing.mp3", info));
}

TEST(MpegInfo, DataSizeExcludesEveryTag)
{
    TempDir dir;
    Bytes audio = test::MpegFrames(10);
    // A 47-byte LYRICS3 v2.00 tag between the audio and the ID3v1 trailer.
    Bytes lyrics = B("LYRICSBEGININD0000210LYR00003abc000032LYRICS200");
    WriteAll(dir / "f.mp3", Cat({test::Tag(3, Bytes(300, 0)), audio, lyrics, test::ID3v1Bytes("t", "", 1)}));
    MpegInfo info;
    ASSERT_TRUE(ReadMpegInfo(dir / "f.mp3", info));
    EXPECT_EQ(info.dataSize, static_cast<std::int64_t>(audio.size()));
    EXPECT_EQ(info.frameCount, 10u);
}

TEST(MpegInfo, PlayTimeWithoutXing)
{
    TempDir dir;
    Bytes data = test::MpegFrames(1);
    data.resize(4000000, 0);
    WriteAll(dir / "f.mp3", data);
    MpegInfo info;
    ASSERT_TRUE(ReadMpegInfo(dir / "f.mp3", info));
    // 4,000,000 bytes at 128 kbps: 4,000,000 × 8 / 128,000 = 250 seconds.
    EXPECT_EQ(info.playTime, 250u);
    EXPECT_FALSE(info.HasVbr());
}

TEST(MpegInfo, SearchCoversAudioBehindALargeTag)
{
    // The first frame starts 20 000 bytes into the audio and the tag is larger than the
    // audio: a search bounded by the audio size alone, counted from the start of the file,
    // would stop before it.
    TempDir dir;
    Bytes audio = Cat({Bytes(20000, 0), test::MpegFrames(2)});
    WriteAll(dir / "f.mp3", Cat({test::Tag(4, Bytes(50000, 0)), audio}));
    MpegInfo info;
    ASSERT_TRUE(ReadMpegInfo(dir / "f.mp3", info));
    EXPECT_EQ(info.header, 0xFFFB9064u);
}

// Puts an ID at offset bytes after the four-byte frame header, followed by big-endian flags. Flag
// bit 1 adds the frame count, bit 2 the byte count, bit 4 a 100-byte table of 7s, and bit 8 the
// quality value 55. The frame is padded to 1000 bytes.
Bytes XingFrame(Bytes header, int offset, std::uint32_t flags, std::uint32_t frames, std::uint32_t bytes,
                std::string_view id = "Xing")
{
    Bytes f = header;
    f.resize(4 + static_cast<std::size_t>(offset), 0);
    f.insert(f.end(), id.begin(), id.end());
    auto be = [&](std::uint32_t v) {
        std::uint8_t b[4];
        EncodeBigEndian32(v, b);
        f.insert(f.end(), b, b + 4);
    };
    be(flags);
    if (flags & 1) be(frames);
    if (flags & 2) be(bytes);
    if (flags & 4) f.insert(f.end(), 100, 7);
    if (flags & 8) be(55);
    f.resize(1000, 0);
    return f;
}

TEST(MpegInfo, XingHeader)
{
    TempDir dir;
    WriteAll(dir / "f.mp3", XingFrame({0xFF, 0xFB, 0x90, 0x64}, 32, 0x0F, 1000, 3000000));
    MpegInfo info;
    ASSERT_TRUE(ReadMpegInfo(dir / "f.mp3", info));
    ASSERT_TRUE(info.HasVbr());
    EXPECT_EQ(info.frameCount, 1000u);
    // 1000 frames × 1152 samples / 44100 Hz = 26.1 seconds, which is stored as 26.
    EXPECT_EQ(info.playTime, 26u);
    // The average bitrate comes from the byte count over the play time: 3,000,000 × 8 / 26 / 1000
    // = 923 kbps.
    EXPECT_EQ(info.bitrate, 3000000u * 8 / 26 / 1000);
    EXPECT_EQ(info.vbrToc[99], 7);
    EXPECT_EQ(info.vbrQuality, 55u);

    // Mono MPEG-1 at 17 bytes; frames = 0 gives no time and keeps the header's bitrate.
    WriteAll(dir / "m.mp3", XingFrame({0xFF, 0xFB, 0x90, 0xC4}, 17, 0x03, 0, 100));
    ASSERT_TRUE(ReadMpegInfo(dir / "m.mp3", info));
    ASSERT_TRUE(info.HasVbr());
    EXPECT_EQ(info.playTime, 0u);
    EXPECT_EQ(info.bitrate, 128u);
}

TEST(MpegInfo, XingOfMpeg2UsesItsOffsetAndSamples)
{
    // MPEG-2 Layer III stereo: the Xing header stands 17 bytes after the frame header, and
    // a frame holds 576 samples, so 1000 frames at 22050 Hz last 26 seconds.
    TempDir dir;
    // Only the frame-count flag is set, so no byte count is read.
    WriteAll(dir / "f.mp3", XingFrame({0xFF, 0xF3, 0x80, 0x64}, 17, 0x01, 1000, 0));
    MpegInfo info;
    ASSERT_TRUE(ReadMpegInfo(dir / "f.mp3", info));
    ASSERT_TRUE(info.HasVbr());
    EXPECT_EQ(info.playTime, 26u);
}

TEST(MpegInfo, InfoAndVbriHeaders)
{
    TempDir dir;
    // LAME's "Info" header of a constant-bit-rate file: exact play time, the header's rate.
    WriteAll(dir / "i.mp3", XingFrame({0xFF, 0xFB, 0x90, 0x64}, 32, 0x03, 1000, 3000000, "Info"));
    MpegInfo info;
    ASSERT_TRUE(ReadMpegInfo(dir / "i.mp3", info));
    EXPECT_FALSE(info.HasVbr());
    EXPECT_EQ(std::string(info.vbrId.data(), 4), "Info");
    EXPECT_EQ(info.frameCount, 1000u);
    EXPECT_EQ(info.playTime, 26u);
    // An Info header still gives the exact frame count and play time, but the bitrate stays at the
    // header's 128 kbps instead of an average.
    EXPECT_EQ(info.bitrate, 128u);

    // Fraunhofer's VBRI header, 32 bytes after the frame header.
    Bytes vbri = {0xFF, 0xFB, 0x90, 0x64};
    vbri.resize(36, 0);
    // After "VBRI": version 1, delay 0x0FA0, quality 75, byte count 0x2DC6C0 (3,000,000), and
    // frame count 0x3E8 (1000).
    Bytes fields = {'V', 'B', 'R', 'I', 0, 1, 0x0F, 0xA0, 0, 75, 0, 0x2D, 0xC6, 0xC0, 0, 0, 0x03, 0xE8};
    vbri.insert(vbri.end(), fields.begin(), fields.end());
    vbri.resize(1000, 0);
    WriteAll(dir / "v.mp3", vbri);
    ASSERT_TRUE(ReadMpegInfo(dir / "v.mp3", info));
    EXPECT_TRUE(info.HasVbr());
    EXPECT_EQ(info.frameCount, 1000u);
    EXPECT_EQ(info.playTime, 26u);
    EXPECT_EQ(info.vbrQuality, 75u);
    EXPECT_EQ(info.bitrate, 3000000u * 8 / 26 / 1000);
}

TEST(MpegInfo, CorpusStreams)
{
    // Uses a folder of sample files named by an environment variable, and is skipped when that
    // folder is not found.
    const char* env = std::getenv("QUENFOLD_CORPUS");
    std::filesystem::path dir = env != nullptr ? env : "";
    if (dir.empty() || !std::filesystem::exists(dir / "mutagen/xing.mp3")) {
        GTEST_SKIP() << "corpus folder not found";
    }
    MpegInfo info;
    ASSERT_TRUE(ReadMpegInfo(dir / "mutagen/silence-44-s-mpeg2.mp3", info));
    EXPECT_EQ(info.versionIndex, 2);
    EXPECT_TRUE(info.HasVbr());
    ASSERT_TRUE(ReadMpegInfo(dir / "mutagen/bad-xing.mp3", info));
    EXPECT_TRUE(info.HasVbr());
    EXPECT_EQ(info.playTime, 0u);
    ASSERT_TRUE(ReadMpegInfo(dir / "taglib/bladeenc.mp3", info));
    EXPECT_EQ(info.bitrate, 64u);
    EXPECT_EQ(info.playTime, 3u);
    // Every regular file in the folder is read whether or not it is audio; whatever the result,
    // dataSize must never be negative.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) {
            MpegInfo any;
            ReadMpegInfo(entry.path(), any);
            EXPECT_GE(any.dataSize, 0) << entry.path();
        }
    }
}

}  // namespace
}  // namespace quenfold
