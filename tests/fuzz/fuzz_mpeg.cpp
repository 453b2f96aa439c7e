// The MPEG stream facts over any bytes.
#include "FuzzFile.h"
#include "MpegInfo.h"

using namespace quenfold;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto path = fuzz::Scratch("mpeg.mp3");
    fuzz::WriteInput(path, data, size);
    MpegInfo info;
    ReadMpegInfo(path, info);
    return 0;
}
