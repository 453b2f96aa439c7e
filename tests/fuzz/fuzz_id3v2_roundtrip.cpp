// ID3v2 read, write, read: the second read holds what the first did, and every byte after
// the tag (audio and trailing tags) is where it was.
#include <cstdlib>

#include "FuzzFile.h"
#include "ID3v2Model.h"
#include "ID3v2Reader.h"
#include "ID3v2Writer.h"
#include "TestSupport.h"

using namespace quenfold;

namespace {

Bytes After(const std::filesystem::path& path)
{
    Bytes all = test::ReadAll(path);
    TagFile file(path, TagFile::Mode::Read);
    std::int64_t extent = ID3v2Extent(file);
    return Bytes(all.begin() + std::max<std::int64_t>(extent, 0), all.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto path = fuzz::Scratch("roundtrip.mp3");
    fuzz::WriteInput(path, data, size);
    ID3v2Tag first;
    // 2.2 tags are saved in their 2.3 form, which leaves out what 2.3 has no place for.
    if (!ReadID3v2(path, first) || first.version[0] == 2) {
        return 0;
    }
    const Bytes audio = After(path);
    if (!WriteID3v2(path, first)) {
        return 0;  // refused (a tag claiming more than the file): nothing may have changed
    }
    ID3v2Tag second;
    if (!ReadID3v2(path, second) || test::Describe(second) != test::Describe(first) || After(path) != audio) {
        std::abort();
    }
    return 0;
}
