// The LYRICS3 v2.00 tag between the audio and the ID3v1 tag.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "TagFile.h"

namespace quenfold {

struct LYRICS3Field {
    std::array<char, 4> fieldId{};  // three letters and a NUL; all zero when absent
    std::optional<Bytes> data;      // the field's bytes (ANSI code page text); nullopt when absent

    std::int32_t length() const { return data ? static_cast<std::int32_t>(data->size()) : 0; }
    bool Present() const { return data.has_value(); }
};

struct LYRICS3Indication {
    std::array<char, 4> fieldId{};
    std::uint32_t length = 0;  // 0: the record has no IND field yet
    bool hasLyrics = false;
    bool hasTimestamps = false;
    Bytes extra;  // indication bytes after the first two, as read
};

struct LYRICS3OtherField {
    std::array<char, 4> fieldId{};
    Bytes data;
};

struct LYRICS3Tag {
    std::uint32_t size = 0;  // begin marker and fields, without size digits and end marker
    LYRICS3Indication ind;
    LYRICS3Field lyr;
    LYRICS3Field inf;
    LYRICS3Field aut;
    LYRICS3Field ear;
    LYRICS3Field eal;
    LYRICS3Field ett;
    LYRICS3Field img;
    std::vector<LYRICS3OtherField> others;  // fields with other IDs, in file order
    bool present = false;
};

// Where a LYRICS3 tag lies in a file: from `begin` ("LYRICSBEGIN") to `end` (after
// "LYRICS200"), with the size its digits give.
struct LYRICS3Location {
    std::int64_t begin = 0;
    std::int64_t end = 0;
    std::uint32_t size = 0;
};

// True when the 9 bytes before the ID3v1 tag (or the end of the file) are "LYRICS200".
// Position unchanged.
bool HasLYRICS3(TagFile& file);
// The tag's place, when its end marker, size digits and begin marker all agree.
std::optional<LYRICS3Location> LocateLYRICS3(TagFile& file);
// Offset where trailing tags begin: before a LYRICS3 tag that LocateLYRICS3 finds, else
// before the ID3v1 tag, else the file's length.
std::int64_t AudioEndBeforeTrailingTags(TagFile& file);

// True when a tag was found and read. A failed read leaves the record empty, except when the
// file cannot be opened at all.
bool ReadLYRICS3(const std::filesystem::path& path, LYRICS3Tag& tag);
// The same through a file already open for reading.
bool ReadLYRICS3(TagFile& file, LYRICS3Tag& tag);
class FileChange;
// Puts the tag into a change of the file, in place of its LYRICS3 tag or before its ID3v1
// tag. False when a field (over 99999 bytes) or the tag (over 999999) is too large.
bool StageLYRICS3(FileChange& change, LYRICS3Tag& tag);
// Writes the tag directly before the ID3v1 tag, replacing the old one. False, file untouched,
// when the file cannot be written or a field (over 99999 bytes) or the tag (over 999999)
// is too large for the format.
bool WriteLYRICS3(const std::filesystem::path& path, LYRICS3Tag& tag);
// Removes the tag, keeping the ID3v1 tag. False, file untouched, without a whole tag.
bool RemoveLYRICS3(const std::filesystem::path& path, LYRICS3Tag& tag);
void FreeLYRICS3(LYRICS3Tag& tag);
// Sets LYR, INF, AUT, EAR, EAL, ETT or IMG (null or empty text: absent), keeping `size`
// and the IND field current. Always true.
bool SetLYRICS3Field(const char* text, std::string_view fieldId, LYRICS3Tag& tag);
// Rebuilds the IND field from the lyrics: lyrics present, and time stamps like [mm:ss] or
// [mm:ss:xx] present.
void BuildLYRICS3Indication(const LYRICS3Field& lyr, LYRICS3Indication& ind);

}  // namespace quenfold
