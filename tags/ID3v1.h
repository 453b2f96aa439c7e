// The ID3v1 / ID3v1.1 tag: the last 128 bytes of a file, and the genre table shared by
// both genre lists of the window.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "TagFile.h"

namespace quenfold {

// Length of the open file in bytes, 0 when it cannot be determined. Position unchanged.
std::int64_t GetFileLength(TagFile& file);
// True when the file ends with an ID3v1 tag ("TAG" at length - 128). Position unchanged.
bool HasID3v1(TagFile& file);

struct ID3v1Tag {
    std::array<char, 3> tagId{};
    std::array<char, 31> title{};
    std::array<char, 31> artist{};
    std::array<char, 31> album{};
    std::array<char, 5> year{};
    std::array<char, 31> comment{};
    std::uint8_t track = 0;
    std::uint8_t genre = 0;
    bool hasTrack = false;
    bool present = false;
};

// Text of a NUL-terminated record field.
template <std::size_t N>
std::string_view FieldText(const std::array<char, N>& field)
{
    return std::string_view(field.data(), std::string_view(field.data(), N).find('\0'));
}

void ClearID3v1(ID3v1Tag& tag);
// True when a tag was found and read; the record is left untouched otherwise.
bool ReadID3v1(const std::filesystem::path& path, ID3v1Tag& tag);
// The same through a file already open for reading.
bool ReadID3v1(TagFile& file, ID3v1Tag& tag);
class FileChange;
// Puts the tag's 128 bytes into a change of the file, in place of its ID3v1 tag or after
// everything else.
void StageID3v1(FileChange& change, ID3v1Tag& tag);
// Writes the 128 bytes in place of the file's tag, appends them, or creates a file holding
// only them. False when the file can be neither updated nor created.
bool WriteID3v1(const std::filesystem::path& path, ID3v1Tag& tag);
// Shortens the file by the 128 bytes of its tag. False, file unchanged, when there is none.
bool RemoveID3v1(const std::filesystem::path& path, ID3v1Tag& tag);

// Sets one field by its ID3v2 frame ID. Text fields take `text` (a null text changes
// nothing); "TRCK" and "TCON" take `number`. False when the value is absent.
bool SetID3v1Field(const char* text, std::string_view frameId, ID3v1Tag& tag);
bool SetID3v1Field(int number, std::string_view frameId, ID3v1Tag& tag);

struct GenreRow {
    int code;
    const char* name;  // UTF-8
};
// 193 rows in the order of the genre lists: the empty row (code 255), then the names of
// codes 0 to 191 sorted without regard to case.
extern const std::array<GenreRow, 193> GenreTable;

// Row of the genre list for a code, -1 when the code has no row.
int GenreRowForCode(int code);
// Name of a genre code, empty when the code has no row.
std::string_view GenreName(int code);

}  // namespace quenfold
