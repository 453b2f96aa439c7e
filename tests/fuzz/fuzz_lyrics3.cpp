// The LYRICS3 reader, and its writer over what it read: what is written reads back the same.
#include <cstdlib>

#include "FuzzFile.h"
#include "Lyrics3.h"

using namespace quenfold;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto path = fuzz::Scratch("lyrics.mp3");
    fuzz::WriteInput(path, data, size);
    LYRICS3Tag tag;
    if (!ReadLYRICS3(path, tag)) {
        return 0;
    }
    LYRICS3Tag written = tag;
    if (!WriteLYRICS3(path, written)) {
        return 0;
    }
    LYRICS3Tag back;
    if (!ReadLYRICS3(path, back) || back.lyr.data != tag.lyr.data || back.inf.data != tag.inf.data ||
        back.others.size() != tag.others.size()) {
        std::abort();
    }
    return 0;
}
