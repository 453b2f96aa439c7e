// Fixture builders shared by the tag library's tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "TagFile.h"

namespace quenfold::test {

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

Bytes ReadAll(const std::filesystem::path& path);
void WriteAll(const std::filesystem::path& path, const Bytes& bytes);
Bytes B(std::string_view text);  // the bytes of a string literal
Bytes Cat(std::initializer_list<Bytes> parts);
Bytes Utf16Le(std::u16string_view text, bool mark = true);
// A string quoted for the shell.
std::string ShellQuote(const std::string& s);

// A 2.3 or 2.4 frame: ID, size in the version's encoding, flags, data.
Bytes Frame(int version, std::string_view id, const Bytes& data, std::uint8_t statusFlags = 0,
            std::uint8_t formatFlags = 0);
// A tag header and body; `declaredSize` overrides the size field when not negative.
Bytes Tag(int version, const Bytes& body, std::uint8_t flags = 0, long declaredSize = -1);
// A 128-byte ID3v1 tag; the comment is written as given (30 bytes).
Bytes ID3v1Bytes(std::string_view title, std::string_view comment30, std::uint8_t genre);
// A run of MPEG-1 Layer III frames: 128 kbit/s, 44100 Hz, stereo, no padding (417 bytes each).
Bytes MpegFrames(int count);

}  // namespace quenfold::test

namespace quenfold {
struct ID3v2Tag;
}

namespace quenfold::test {
// Everything a record says, as text that does not depend on the form its strings are in:
// for comparing a record with what it reads back as.
std::string Describe(const ID3v2Tag& tag);
}  // namespace quenfold::test
