/*
 * Converts the decoder's Bitmap into an RGB32 QImage, row by row.
 */
#include "BitmapImage.h"

namespace quenfold {

QImage ToQImage(const Bitmap& bitmap)
{
    const int width = bitmap.header.width;
    const int height = bitmap.header.height;
    // A zero or negative size gives a null QImage.
    if (width <= 0 || height <= 0) {
        return {};
    }
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = bitmap.Row(y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            if (bitmap.header.bitCount == 8) {
                const RgbQuad& c = bitmap.colours[row[x]];
                out[x] = qRgb(c.red, c.green, c.blue);
            } else {
                // Non-8-bit pixels are three bytes in blue, green, red order: bytes 10, 20, 30
                // become red 30, green 20, blue 10.
                out[x] = qRgb(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
            }
        }
    }
    return image;
}

}  // namespace quenfold
