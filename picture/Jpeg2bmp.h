// Recognising JPEG data.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quenfold {

// True when the data starts with the JPEG signature FF D8 (`size` bytes are readable).
bool IsJpegData(const std::uint8_t* data, std::size_t size);

}  // namespace quenfold
