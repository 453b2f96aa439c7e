// The PNG decoder on small PNGs written here with libpng.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <fstream>

#include "Jpeg2bmp.h"
#include "Png2bmp.h"
#include "TestSupport.h"

namespace quenfold {
namespace {

// Describes one PNG for WritePng. The defaults are a 2 by 2 RGB image at 8 bits, with no palette,
// no transparency, no background and no interlacing.
struct PngSpec {
    int width = 2;
    int height = 2;
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    // One vector per scan line, holding the bytes libpng writes: sub-byte depths are packed high
    // bits first, and 16-bit samples are two bytes, high byte first.
    std::vector<std::vector<std::uint8_t>> rows;  // packed as libpng wants them
    std::vector<png_color> palette;
    // One alpha value per palette entry, in palette order. Entries past the end of the list stay
    // opaque.
    std::vector<png_byte> trnsAlpha;  // palette transparency
    std::optional<png_color_16> background;
    bool interlaced = false;
};

// Writes spec to path through libpng. The row vectors must already be packed for the bit depth and
// colour type.
void WritePng(const std::filesystem::path& path, const PngSpec& spec)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    // png_write_info writes the header and every chunk set before it, so IHDR, PLTE, tRNS and bKGD
    // are all set first.
    png_set_IHDR(png, info, static_cast<png_uint_32>(spec.width), static_cast<png_uint_32>(spec.height), spec.bitDepth,
                 spec.colorType, spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty()) {
        png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
    }
    if (!spec.trnsAlpha.empty()) {
        png_set_tRNS(png, info, spec.trnsAlpha.data(), static_cast<int>(spec.trnsAlpha.size()), nullptr);
    }
    if (spec.background) {
        png_color_16 bkgd = *spec.background;
        png_set_bKGD(png, info, &bkgd);
    }
    png_write_info(png, info);
    // png_write_image takes one row pointer per scan line. The pointers point into spec.rows,
    // which must outlive the call.
    std::vector<png_bytep> pointers;
    for (const auto& r : spec.rows) {
        pointers.push_back(const_cast<png_bytep>(r.data()));
    }
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// Blue, green, red of the pixel at (x, y) from the top.
std::array<int, 3> Pixel(const Bitmap& b, int x, int y)
{
    // Row takes y counted from the top, even though the bitmap is stored bottom-up.
    const std::uint8_t* row = b.Row(y);
    // An 8-bit bitmap holds palette indices, so the colour comes from colours; otherwise each
    // pixel is three bytes in blue, green, red order.
    if (b.header.bitCount == 8) {
        const RgbQuad& c = b.colours[row[x]];
        return {c.blue, c.green, c.red};
    }
    return {row[x * 3], row[x * 3 + 1], row[x * 3 + 2]};
}

class PngTest : public testing::Test {
protected:
    std::optional<Bitmap> Decode(const PngSpec& spec)
    {
        WritePng(dir_ / "p.png", spec);
        return LoadPngBitmap(dir_ / "p.png");
    }
    test::TempDir dir_;
};

TEST(Signatures, JpegAndPng)
{
    const std::uint8_t jpeg[] = {0xFF, 0xD8, 0x00};
    const std::uint8_t notJpeg[] = {0xFF, 0xD9};
    const std::uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    EXPECT_TRUE(IsJpegData(jpeg, sizeof jpeg));
    EXPECT_FALSE(IsJpegData(notJpeg, sizeof notJpeg));
    // One byte is too short for the two-byte JPEG start that the first array passes with.
    EXPECT_FALSE(IsJpegData(jpeg, 1));
    EXPECT_TRUE(IsPngData(png, sizeof png));
    // Seven bytes fall one short of the eight-byte PNG signature.
    EXPECT_FALSE(IsPngData(png, 7));
    EXPECT_FALSE(IsPngData(jpeg, sizeof jpeg));
}

TEST_F(PngTest, Rgb8IsStoredBottomUpAsBlueGreenRed)
{
    PngSpec s;
    s.width = 3;
    // Two rows of three pixels, 9 bytes each; each stored line is padded to the 4-byte boundary,
    // giving 12.
    s.rows = {{10, 20, 30, 1, 2, 3, 4, 5, 6}, {40, 50, 60, 7, 8, 9, 1, 1, 1}};
    auto b = Decode(s);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->header.bitCount, 24);
    EXPECT_EQ(b->header.height, 2);
    EXPECT_EQ(b->Stride(), 12u);  // 9 bytes rounded up to 4
    // The top-left pixel is the first pixel of the last scan line.
    const std::uint8_t* last = b->bits.data() + b->Stride();
    EXPECT_EQ((std::array<int, 3>{last[0], last[1], last[2]}), (std::array<int, 3>{30, 20, 10}));
    EXPECT_EQ(Pixel(*b, 0, 1), (std::array<int, 3>{60, 50, 40}));
}

TEST_F(PngTest, Rgb16KeepsTheHighBytes)
{
    PngSpec s;
    s.width = 1;
    s.height = 1;
    s.bitDepth = 16;
    s.rows = {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}};
    auto b = Decode(s);
    ASSERT_TRUE(b);
    // Red 0x1234, green 0x5678 and blue 0x9ABC keep only their high bytes, and are stored in blue,
    // green, red order.
    EXPECT_EQ(Pixel(*b, 0, 0), (std::array<int, 3>{0x9A, 0x56, 0x12}));
}

TEST_F(PngTest, GreyDepths)
{
    struct Case {
        int depth;
        std::uint8_t packed;  // the first pixel's value in the top bits
        int expected;
    };
    // Each grey level is scaled up to 0..255. Depth 1 with top bit 1 gives 255; depth 2 with top
    // bits 01 gives 1 of 3, or 85; depth 4 with top bits 0011 gives 3 of 15, or 51.
    for (Case c : {Case{1, 0x80, 255}, Case{2, 0x40, 85}, Case{4, 0x30, 51}, Case{8, 200, 200}}) {
        PngSpec s;
        s.width = 1;
        s.height = 1;
        s.colorType = PNG_COLOR_TYPE_GRAY;
        s.bitDepth = c.depth;
        s.rows = {{c.packed}};
        auto b = Decode(s);
        ASSERT_TRUE(b) << c.depth;
        // Grey images become 24-bit bitmaps with the same value in all three channels.
        EXPECT_EQ(b->header.bitCount, 24);
        EXPECT_EQ(Pixel(*b, 0, 0), (std::array<int, 3>{c.expected, c.expected, c.expected})) << c.depth;
    }
}

TEST_F(PngTest, BackgroundOfGreyImages)
{
    // A 1-bit grey image whose grey value 0 is transparent shows the bKGD grey 1 as white.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_IHDR(png, info, 1, 1, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color_16 bkgd {};
    bkgd.gray = 1;
    png_set_bKGD(png, info, &bkgd);
    // Starting from 1, 2, 3 shows that ReadPngBackground really overwrote the value. A 1-bit grey
    // of 1 is the maximum and scales to 255.
    Rgb background{1, 2, 3};
    ReadPngBackground(png, info, background);
    EXPECT_EQ((std::array<int, 3>{background.red, background.green, background.blue}), (std::array<int, 3>{255, 255, 255}));
    png_destroy_read_struct(&png, &info, nullptr);

    PngSpec s;
    s.width = 2;
    s.height = 1;
    s.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
    // Pixel 0 is grey 100 with alpha 0, so only the bKGD grey 30 shows. Pixel 1 is fully opaque
    // and keeps its 100.
    s.rows = {{100, 0, 100, 255}};
    png_color_16 grey {};
    grey.gray = 30;
    s.background = grey;
    auto b = Decode(s);
    ASSERT_TRUE(b);
    EXPECT_EQ(Pixel(*b, 0, 0), (std::array<int, 3>{30, 30, 30}));
    EXPECT_EQ(Pixel(*b, 1, 0), (std::array<int, 3>{100, 100, 100}));
}

TEST_F(PngTest, PaletteImages)
{
    PngSpec s;
    s.width = 4;
    s.height = 1;
    s.colorType = PNG_COLOR_TYPE_PALETTE;
    s.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 8, 7}};
    s.rows = {{0, 1, 2, 3}};
    auto b = Decode(s);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->header.bitCount, 8);
    // Without tRNS the palette stays a palette: 8 bits per pixel, and clrUsed counts the 4
    // entries.
    EXPECT_EQ(b->header.clrUsed, 4u);
    EXPECT_EQ(b->colours[3].red, 9);
    EXPECT_EQ(b->colours[3].blue, 7);
    EXPECT_EQ(b->Row(0)[2], 2);

    // Two bits per pixel are widened to one index per byte.
    s.bitDepth = 2;
    // The indices 0, 1, 2, 3 are packed two bits each, so pixel 3 is palette entry {9, 8, 7}, read
    // back as blue, green, red.
    s.rows = {{0b00011011}};
    b = Decode(s);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->header.bitCount, 8);
    EXPECT_EQ(Pixel(*b, 3, 0), (std::array<int, 3>{7, 8, 9}));

    // With tRNS the palette becomes colours with alpha, blended over white.
    s.bitDepth = 8;
    s.rows = {{0, 1, 2, 3}};
    s.trnsAlpha = {0, 255, 128};
    b = Decode(s);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->header.bitCount, 24);
    // Entry 0 has alpha 0 and turns white. Entry 2, blue at alpha 128, keeps blue 255 while green
    // and red become 255 * 127 / 255 = 127.
    EXPECT_EQ(Pixel(*b, 0, 0), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(Pixel(*b, 1, 0), (std::array<int, 3>{0, 255, 0}));
    // Entry 3 has no tRNS value and stays opaque.
    EXPECT_EQ(Pixel(*b, 2, 0), (std::array<int, 3>{255, 127, 127}));
}

TEST_F(PngTest, RgbaBlendsOverTheBackground)
{
    PngSpec s;
    s.width = 1;
    s.height = 1;
    s.colorType = PNG_COLOR_TYPE_RGBA;
    // Red at alpha 128 over a blue bKGD gives red 255 * 128 / 255 = 128 and blue 255 * 127 / 255 =
    // 127, read back as {127, 0, 128}.
    s.rows = {{255, 0, 0, 128}};
    png_color_16 blue {};
    blue.blue = 255;
    s.background = blue;
    auto b = Decode(s);
    ASSERT_TRUE(b);
    EXPECT_EQ(Pixel(*b, 0, 0), (std::array<int, 3>{127, 0, 128}));
}

TEST_F(PngTest, InterlacedReadsLikePlain)
{
    PngSpec s;
    s.width = 9;
    s.height = 9;
    for (int y = 0; y < 9; ++y) {
        std::vector<std::uint8_t> row;
        for (int x = 0; x < 9; ++x) {
            // Each pixel is red x * 20, green y * 20, blue 7. Pixel (8, 3) is therefore red 160,
            // green 60, blue 7, which Adam7 must reassemble exactly as a plain image would.
            row.insert(row.end(), {static_cast<std::uint8_t>(x * 20), static_cast<std::uint8_t>(y * 20), 7});
        }
        s.rows.push_back(row);
    }
    s.interlaced = true;
    auto b = Decode(s);
    ASSERT_TRUE(b);
    EXPECT_EQ(Pixel(*b, 8, 3), (std::array<int, 3>{7, 60, 160}));
}

TEST_F(PngTest, DamagedOrMissingFilesGiveNothing)
{
    PngSpec s;
    s.width = 64;
    s.height = 64;
    s.rows.assign(64, std::vector<std::uint8_t>(64 * 3, 0x5A));
    for (int y = 0; y < 64; ++y) {
        // A different first byte gives each row its own content, so the rows are not all alike.
        s.rows[static_cast<std::size_t>(y)][0] = static_cast<std::uint8_t>(y * 3);
    }
    WritePng(dir_ / "whole.png", s);
    Bytes whole = test::ReadAll(dir_ / "whole.png");
    // The cuts leave the file with just the signature, part of IHDR, a little past it, half the
    // file, and everything but the 12-byte IEND chunk and one byte before it; every one must fail.
    for (std::size_t cut : {8ul, 20ul, 40ul, whole.size() / 2, whole.size() - 13}) {
        test::WriteAll(dir_ / "cut.png", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
        EXPECT_FALSE(LoadPngBitmap(dir_ / "cut.png")) << cut;
    }
    Bytes flipped = whole;
    flipped[whole.size() / 2] ^= 0xFF;
    test::WriteAll(dir_ / "flipped.png", flipped);
    EXPECT_FALSE(LoadPngBitmap(dir_ / "flipped.png"));  // the CRC no longer matches
    // A file holding JPEG bytes under a .png name must be refused.
    test::WriteAll(dir_ / "jpeg.png", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0, 0, 0});
    EXPECT_FALSE(LoadPngBitmap(dir_ / "jpeg.png"));
    EXPECT_FALSE(LoadPngBitmap(dir_ / "missing.png"));
}

// Decompression bombs within the size limits are refused before they cost time or memory:
// a picture of 243 MB decoded from 80 KB, and 200 bytes that claim a huge picture.
TEST_F(PngTest, BombsAreRefused)
{
    const auto bomb = dir_ / "bomb.png";
    {
        FILE* f = std::fopen(bomb.c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, f);
        // 9000 by 9000 grey decodes to 81,000,000 pixels, or 243,000,000 bytes at 24 bits, while
        // zero rows at level 9 compress to under 200,000 bytes.
        png_set_IHDR(png, info, 9000, 9000, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(png, 9);
        png_write_info(png, info);
        std::vector<png_byte> row(9000, 0);
        for (int y = 0; y < 9000; ++y) {
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
    }
    EXPECT_LT(std::filesystem::file_size(bomb), 200000u);
    EXPECT_FALSE(LoadPngBitmap(bomb));
    EXPECT_EQ(LastPngError(), "The picture is too large to show");
    Bytes head = test::ReadAll(bomb);
    // The first 200 bytes still carry the header's 9000 by 9000 size, and that claim alone must be
    // enough for the same refusal.
    head.resize(200);
    test::WriteAll(dir_ / "claim.png", head);
    EXPECT_FALSE(LoadPngBitmap(dir_ / "claim.png"));
    EXPECT_EQ(LastPngError(), "The picture is too large to show");

    // A large real picture still decodes.
    PngSpec s;
    // 3000 by 2000 RGB is 18,000,000 bytes decoded, which is under the limit that stopped the
    // bomb.
    s.width = 3000;
    s.height = 2000;
    s.rows.assign(2000, std::vector<std::uint8_t>(3000 * 3, 0x7F));
    auto bitmap = Decode(s);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->header.width, 3000);
}

}  // namespace
}  // namespace quenfold
