#include "Png2bmp.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

namespace quenfold {

bool IsPngData(const std::uint8_t* data, std::size_t size)
{
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return data != nullptr && size >= 8 && std::memcmp(data, kSignature, 8) == 0;
}

namespace {

thread_local std::string g_lastError;

// libpng reports errors through longjmp to the read's return point; the warnings of damaged
// but readable files are not shown to anyone.
void OnPngError(png_structp png, png_const_charp message)
{
    g_lastError = message != nullptr ? message : "PNG error";
    png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

std::size_t Stride24(png_uint_32 width) { return ((static_cast<std::size_t>(width) * 3 + 3) / 4) * 4; }

// Blends a component over the background with the exact rounding of
// c * a / 255 + b * (255 - a) / 255.
std::uint8_t Blend(unsigned c, unsigned b, unsigned a)
{
    unsigned t = c * a + b * (255 - a) + 128;
    return static_cast<std::uint8_t>((t + t / 256) / 256);
}

}  // namespace

std::string LastPngError() { return g_lastError; }

void ReadPngBackground(png_structp png, png_infop info, Rgb& background)
{
    if (!png_get_valid(png, info, PNG_INFO_bKGD)) {
        return;
    }
    png_color_16p bkgd = nullptr;
    if (!png_get_bKGD(png, info, &bkgd) || bkgd == nullptr) {
        return;
    }
    int depth = png_get_bit_depth(png, info);
    int type = png_get_color_type(png, info);
    if (type == PNG_COLOR_TYPE_PALETTE) {
        png_colorp palette = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &palette, &count) && bkgd->index < count) {
            background = {palette[bkgd->index].red, palette[bkgd->index].green, palette[bkgd->index].blue};
        }
        return;
    }
    if (depth == 16) {
        background = {static_cast<std::uint8_t>(bkgd->red >> 8), static_cast<std::uint8_t>(bkgd->green >> 8),
                      static_cast<std::uint8_t>(bkgd->blue >> 8)};
        if ((type & PNG_COLOR_MASK_COLOR) == 0) {
            auto grey = static_cast<std::uint8_t>(bkgd->gray >> 8);
            background = {grey, grey, grey};
        }
        return;
    }
    if ((type & PNG_COLOR_MASK_COLOR) == 0) {
        unsigned grey = bkgd->gray;
        switch (depth) {
        case 1: grey = grey != 0 ? 255 : 0; break;
        case 2: grey *= 85; break;
        case 4: grey *= 17; break;
        default: break;
        }
        auto g = static_cast<std::uint8_t>(grey);
        background = {g, g, g};
        return;
    }
    background = {static_cast<std::uint8_t>(bkgd->red), static_cast<std::uint8_t>(bkgd->green),
                  static_cast<std::uint8_t>(bkgd->blue)};
}

// The most bytes a decoded picture may take: far more than any cover image needs. The
// stored image data is also bounded by what the file's compressed data can honestly expand
// to (deflate gives at most about 1032 bytes per byte), so a few hundred bytes claiming a
// huge picture allocate nothing.
constexpr std::uint64_t kMaxDecodedBytes = 128ULL << 20;

bool ReadPngRows(png_structp png, png_infop info, const Rgb& background, PngRows& rows, std::uint64_t fileSize)
{
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int type = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &type, nullptr, nullptr, nullptr);
    // The image data as stored (a filter byte per row) cannot be more than deflate makes of
    // the file's bytes.
    const std::uint64_t stored = (static_cast<std::uint64_t>(png_get_rowbytes(png, info)) + 1) * height;
    if (stored > fileSize * 1100 + (1 << 20)) {
        return false;
    }

    const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if ((type & PNG_COLOR_MASK_COLOR) == 0 && depth < 8) {
        png_set_expand(png);
    }
    if (hasTrns) {
        png_set_expand(png);
    }
    if (type == PNG_COLOR_TYPE_PALETTE && !hasTrns && depth < 8) {
        png_set_packing(png);  // one index per byte, so that every palette image can be shown
    }
    if (depth == 16) {
        png_set_strip_16(png);
    }
    if ((type & PNG_COLOR_MASK_COLOR) == 0) {
        png_set_gray_to_rgb(png);
    }
    double gamma = 0;
    if (png_get_gAMA(png, info, &gamma)) {
        png_set_gamma(png, 2.2, gamma);
    }
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const std::size_t rowBytes = png_get_rowbytes(png, info);
    const int channels = png_get_channels(png, info);
    const std::uint64_t decoded = static_cast<std::uint64_t>(std::max(rowBytes, Stride24(width))) * height;
    if (decoded > kMaxDecodedBytes) {
        return false;
    }
    try {
        rows.rows.assign(height, std::vector<std::uint8_t>(std::max(rowBytes, Stride24(width))));
        rows.pointers.resize(height);
    } catch (const std::bad_alloc&) {
        rows = PngRows{};
        return false;
    }
    for (png_uint_32 y = 0; y < height; ++y) {
        rows.pointers[y] = rows.rows[y].data();
    }
    png_read_image(png, rows.pointers.data());

    for (auto& row : rows.rows) {
        std::uint8_t* p = row.data();
        if (channels == 3) {
            for (png_uint_32 x = 0; x < width; ++x) {
                std::swap(p[x * 3], p[x * 3 + 2]);
            }
        } else if (channels == 4) {
            // In place, left to right: pixel x is written at 3x, never after it is read.
            for (png_uint_32 x = 0; x < width; ++x) {
                const std::uint8_t r = p[x * 4];
                const std::uint8_t g = p[x * 4 + 1];
                const std::uint8_t b = p[x * 4 + 2];
                const std::uint8_t a = p[x * 4 + 3];
                std::uint8_t* out = p + x * 3;
                if (a == 255) {
                    out[0] = b, out[1] = g, out[2] = r;
                } else if (a == 0) {
                    out[0] = background.blue, out[1] = background.green, out[2] = background.red;
                } else {
                    out[0] = Blend(b, background.blue, a);
                    out[1] = Blend(g, background.green, a);
                    out[2] = Blend(r, background.red, a);
                }
            }
        }
    }
    return true;
}

std::optional<Bitmap> CreateDibFromRows(const BitmapInfoHeader& header, const std::array<RgbQuad, 256>& colours,
                                        const PngRows& rows)
{
    if (header.width <= 0 || header.height <= 0 || (header.bitCount != 8 && header.bitCount != 24) ||
        rows.rows.size() != static_cast<std::size_t>(header.height)) {
        return std::nullopt;
    }
    Bitmap bitmap;
    bitmap.header = header;
    bitmap.colours = colours;
    const std::size_t stride = bitmap.Stride();
    const std::size_t used = static_cast<std::size_t>(header.width) * header.bitCount / 8;
    try {
        bitmap.bits.assign(stride * rows.rows.size(), 0);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    const std::size_t height = rows.rows.size();
    for (std::size_t i = 0; i < height; ++i) {
        if (rows.rows[i].size() < used) {
            return std::nullopt;
        }
        std::memcpy(bitmap.bits.data() + stride * (height - 1 - i), rows.rows[i].data(), used);
    }
    return bitmap;
}

std::optional<Bitmap> LoadPngBitmap(const std::filesystem::path& path)
{
    g_lastError.clear();
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        g_lastError = std::strerror(errno);
        return std::nullopt;
    }
    png_byte signature[8];
    if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        g_lastError = "Not a PNG file";
        return std::nullopt;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (png == nullptr) {
        return std::nullopt;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return std::nullopt;
    }
    // Everything allocated while libpng may jump back lives here, owned by this frame, so
    // that a jump releases it like a return does.
    auto rows = std::make_unique<PngRows>();
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return std::nullopt;
    }
    png_init_io(png, file.get());
    png_set_sig_bytes(png, 8);
    // A picture of a few hundred megapixels is not a cover image; refuse to allocate it. Text,
    // profile and other ancillary chunks are bounded too (decompressed chunks included).
    png_set_user_limits(png, 10000, 10000);
    png_set_chunk_cache_max(png, 256);
    png_set_chunk_malloc_max(png, 8 << 20);
    png_read_info(png, info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int type = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &type, nullptr, nullptr, nullptr);

    BitmapInfoHeader header;
    std::array<RgbQuad, 256> colours{};
    png_colorp palette = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &palette, &count)) {
        for (int i = 0; i < count && i < 256; ++i) {
            colours[static_cast<std::size_t>(i)] = {palette[i].blue, palette[i].green, palette[i].red, 0};
        }
    }
    Rgb background;
    ReadPngBackground(png, info, background);
    const bool paletteIndices = type == PNG_COLOR_TYPE_PALETTE && !png_get_valid(png, info, PNG_INFO_tRNS);
    std::error_code ec;
    const std::uint64_t fileSize = std::filesystem::file_size(path, ec);
    if (!ReadPngRows(png, info, background, *rows, ec ? 0 : fileSize)) {
        g_lastError = "The picture is too large to show";
        png_destroy_read_struct(&png, &info, nullptr);
        return std::nullopt;
    }
    header.width = static_cast<std::int32_t>(width);
    header.height = static_cast<std::int32_t>(height);
    header.bitCount = paletteIndices ? 8 : 24;
    if (paletteIndices) {
        header.clrUsed = static_cast<std::uint32_t>(count);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return CreateDibFromRows(header, colours, *rows);
}

}  // namespace quenfold
