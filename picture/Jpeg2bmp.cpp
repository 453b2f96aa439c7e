/*
 * Tells JPEG data apart from other picture bytes by looking only at its first two bytes.
 */
#include "Jpeg2bmp.h"

namespace quenfold {

bool IsJpegData(const std::uint8_t* data, std::size_t size)
{
    // Null data or fewer than two bytes is never JPEG, and the size test comes first so data[1] is
    // read only when it exists.
    return data != nullptr && size >= 2 && data[0] == 0xFF && data[1] == 0xD8;
}

}  // namespace quenfold
