// Recognising PNG data and decoding PNG files into the program's own bitmap: a header like
// the device-independent bitmaps the window shows, a colour table, and bottom-up rows of
// blue-green-red pixels with a 4-byte stride.
#pragma once

#include <png.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quenfold {

bool IsPngData(const std::uint8_t* data, std::size_t size);

// Why the last LoadPngBitmap on this thread gave nothing.
std::string LastPngError();

struct BitmapInfoHeader {
    std::uint32_t size = 40;
    std::int32_t width = 0;
    std::int32_t height = 0;  // positive: rows stored bottom-up
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 0;  // 8 (palette) or 24
    std::uint32_t compression = 0;  // none
    std::uint32_t sizeImage = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::uint32_t clrUsed = 0;
    std::uint32_t clrImportant = 0;
};

struct RgbQuad {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    std::uint8_t reserved = 0;
};

struct Bitmap {
    BitmapInfoHeader header;
    std::array<RgbQuad, 256> colours{};
    std::vector<std::uint8_t> bits;  // scan lines from the bottom row up

    std::size_t Stride() const { return ((static_cast<std::size_t>(header.width) * header.bitCount + 31) / 32) * 4; }
    // The bytes of image row `row` counted from the top.
    const std::uint8_t* Row(int row) const { return bits.data() + Stride() * static_cast<std::size_t>(header.height - 1 - row); }
};

struct Rgb {
    std::uint8_t red = 255;  // white shows through transparent pixels of images without bKGD
    std::uint8_t green = 255;
    std::uint8_t blue = 255;
};

// The decoded image: one block per row, top row first, and the row pointers libpng fills.
struct PngRows {
    std::vector<std::vector<std::uint8_t>> rows;
    std::vector<png_bytep> pointers;
};

// Decodes a PNG file; nullopt for a missing file, a bad signature or any decoding error.
// Palette images keep their palette (widened to 8 bits per pixel when they have fewer);
// every other image becomes 24 bits per pixel, transparent pixels blended over the
// background colour.
std::optional<Bitmap> LoadPngBitmap(const std::filesystem::path& path);
// The image's bKGD colour scaled to 8 bits, when it has one; `background` stays otherwise.
void ReadPngBackground(png_structp png, png_infop info, Rgb& background);
// Sets up the transformations, reads the image and converts its rows to blue-green-red
// (or palette indices). False when the rows cannot be allocated.
bool ReadPngRows(png_structp png, png_infop info, const Rgb& background, PngRows& rows);
// The bitmap of the header, colour table and rows (top row first).
std::optional<Bitmap> CreateDibFromRows(const BitmapInfoHeader& header, const std::array<RgbQuad, 256>& colours,
                                        const PngRows& rows);

}  // namespace quenfold
