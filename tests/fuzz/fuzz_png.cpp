// The PNG decoder over any bytes, with its memory bound.
#include "FuzzFile.h"
#include "Png2bmp.h"

using namespace quenfold;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto path = fuzz::Scratch("picture.png");
    fuzz::WriteInput(path, data, size);
    LoadPngBitmap(path);
    return 0;
}
