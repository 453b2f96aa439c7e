// Every reader over one file's bytes: no crash, no hang, no read out of bounds.
#include "FuzzFile.h"
#include "ID3v1.h"
#include "ID3v2Reader.h"
#include "Lyrics3.h"
#include "MpegInfo.h"

using namespace quenfold;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto path = fuzz::Scratch("read.mp3");
    fuzz::WriteInput(path, data, size);
    MpegInfo info;
    ID3v1Tag v1;
    ID3v2Tag v2;
    LYRICS3Tag lyrics;
    ReadMpegInfo(path, info);
    ReadID3v1(path, v1);
    ReadID3v2(path, v2);
    ReadLYRICS3(path, lyrics);
    return 0;
}
