/*
 * Low-level helpers for an ID3v2 tag: it writes frame IDs, holds the picture-type name tables and
 * maps frame IDs to the tag's twelve text slots. It also tests for a tag at the start of a file
 * and measures it, codes syncsafe and big-endian 32-bit integers, and adds or removes
 * unsynchronisation. The file probes seek to the start and then back to the caller's position, so
 * they can be called between other reads.
 */
#include "ID3v2Model.h"

#include <algorithm>
#include <cstring>

#include "ID3v1.h"

namespace quenfold {

void ID3v2FrameHeader::SetId(std::string_view id)
{
    // Zero-filling first means a shorter ID leaves zero bytes: "TYE" becomes T, Y, E, 0. A longer
    // ID is cut to four characters.
    frameId.fill('\0');
    std::copy_n(id.begin(), std::min<std::size_t>(id.size(), 4), frameId.begin());
}

const std::array<const char*, kPictureTypes> PictureTypeRows = {
    "Other", "32x32 pixels 'file icon' (PNG only)", "Other file icon", "Cover (front)", "Cover (back)",
    "Leaflet page", "Media (e.g. label side of CD)", "Lead artist/lead performer/soloist", "Artist/performer",
    "Conductor", "Band/Orchestra", "Composer", "Lyricist/text writer", "Recording Location", "During recording",
    "During performance", "Movie/video screen capture", "A bright coloured fish", "Illustration",
    "Band/artist logotype", "Publisher/Studio logotype"};

const std::array<const char*, kPictureTypes> PictureTypeNames = {
    "Other", "file icon", "Other file icon", "Cover (front)", "Cover (back)", "Leaflet page", "Media",
    "Lead artist/lead performer/soloist", "Artist/performer", "Conductor", "Band/Orchestra", "Composer",
    "Lyricist/text writer", "Recording Location", "During recording", "During performance",
    "Movie/video screen capture", "A bright coloured fish", "Illustration", "Band/artist logotype",
    "Publisher/Studio logotype"};

const std::array<TextSlot, 12> kTextSlots = {{
    {"TIT2", &ID3v2Tag::title},
    {"TPE1", &ID3v2Tag::artist},
    {"TPE2", &ID3v2Tag::band},
    {"TALB", &ID3v2Tag::album},
    {"TRCK", &ID3v2Tag::track},
    {"TYER", &ID3v2Tag::year},
    {"TCON", &ID3v2Tag::genre},
    {"TCOM", &ID3v2Tag::composer},
    {"TOPE", &ID3v2Tag::originalArtist},
    {"TCOP", &ID3v2Tag::copyright},
    {"TSSE", &ID3v2Tag::encoderSettings},
    {"TENC", &ID3v2Tag::encodedBy},
}};

ID3v2TextFrame* TextSlotFor(ID3v2Tag& tag, std::string_view frameId)
{
    // TDRC is checked before the table because the table lists only TYER for the year slot.
    if (frameId == "TDRC") {
        return &tag.year;
    }
    for (const TextSlot& s : kTextSlots) {
        if (frameId == s.frameId) {
            return &(tag.*s.slot);
        }
    }
    return nullptr;
}

bool HasID3v2(TagFile& file)
{
    std::int64_t pos = file.Tell();
    char id[3] = {};
    bool ok = file.Seek(0) && file.ReadExact(id, 3);
    // Seeks back even after a failed read; the result of this seek is ignored.
    file.Seek(pos);
    return ok && std::memcmp(id, "ID3", 3) == 0;
}

std::int64_t ID3v2Extent(TagFile& file)
{
    if (!HasID3v2(file)) {
        return 0;
    }
    std::uint8_t header[10];
    std::int64_t pos = file.Tell();
    bool ok = file.Seek(0) && file.ReadExact(header, 10);
    file.Seek(pos);
    if (!ok) {
        return -1;
    }
    // Header bytes 6 to 9 hold the syncsafe body size: 00 00 02 01 gives 257, so 267 bytes. Byte 3
    // is the major version and byte 5 the flags; in 2.4, flag 0x10 means a 10-byte footer follows.
    std::int64_t extent = 10 + static_cast<std::int64_t>(DecodeSyncsafe(header + 6));
    if (header[3] == 4 && (header[5] & 0x10) != 0) {
        extent += 10;
    }
    return extent > file.Size() ? -1 : extent;
}

std::int64_t GetID3v2Size(const std::filesystem::path& path)
{
    TagFile file(path, TagFile::Mode::Read);
    if (!file.IsOpen() || !HasID3v2(file)) {
        return 0;
    }
    std::uint8_t size[4];
    // Unlike ID3v2Extent, this adds no footer and does not check the size against the file.
    if (!file.Seek(6) || !file.ReadExact(size, 4)) {
        return 0;
    }
    return 10 + static_cast<std::int64_t>(DecodeSyncsafe(size));
}

// The top bit of each byte is deliberately not masked: it is or-ed into the group above,
// as it has always been read; valid input never sets it.
std::uint32_t DecodeSyncsafe(const std::uint8_t* b)
{
    return (std::uint32_t{b[0]} << 21) | (std::uint32_t{b[1]} << 14) | (std::uint32_t{b[2]} << 7) |
           std::uint32_t{b[3]};
}

void EncodeSyncsafe(std::uint32_t value, std::uint8_t* b)
{
    // Only seven bits of each byte are used, so values above 2^28 - 1 lose their top bits.
    // Example: 257 becomes 00 00 02 01.
    b[0] = static_cast<std::uint8_t>((value >> 21) & 0x7F);
    b[1] = static_cast<std::uint8_t>((value >> 14) & 0x7F);
    b[2] = static_cast<std::uint8_t>((value >> 7) & 0x7F);
    b[3] = static_cast<std::uint8_t>(value & 0x7F);
}

std::uint32_t DecodeBigEndian32(const std::uint8_t* b)
{
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
           std::uint32_t{b[3]};
}

void EncodeBigEndian32(std::uint32_t value, std::uint8_t* b)
{
    b[0] = static_cast<std::uint8_t>(value >> 24);
    b[1] = static_cast<std::uint8_t>(value >> 16);
    b[2] = static_cast<std::uint8_t>(value >> 8);
    b[3] = static_cast<std::uint8_t>(value);
}

std::size_t RemoveUnsync(std::uint8_t* buffer, std::size_t length)
{
    std::size_t out = 0;
    bool afterFF = false;
    for (std::size_t i = 0; i < length; ++i) {
        std::uint8_t b = buffer[i];
        if (afterFF && b == 0x00) {
            afterFF = false;  // so FF 00 00 gives FF 00
            continue;
        }
        // The write index never passes the read index, so compacting in place is sound.
        buffer[out++] = b;
        afterFF = b == 0xFF;
    }
    return out;
}

std::size_t ApplyUnsync(std::uint8_t* target, const std::uint8_t* source, std::size_t length)
{
    std::size_t out = 0;
    bool afterFF = false;
    for (std::size_t i = 0; i < length; ++i) {
        std::uint8_t b = source[i];
        // A zero goes after an FF that is followed by 00 or by a byte with its top three bits set:
        // FF E0 becomes FF 00 E0. A trailing FF gets nothing.
        if (afterFF && (b == 0x00 || (b & 0xE0) == 0xE0)) {
            target[out++] = 0x00;
        }
        target[out++] = b;
        afterFF = b == 0xFF;
    }
    return out;
}

Bytes ApplyUnsync(std::span<const std::uint8_t> source)
{
    // Every byte can at most gain a zero after it, so twice the source length is enough; the
    // buffer is then trimmed to the real length.
    Bytes out(source.size() * 2);
    out.resize(ApplyUnsync(out.data(), source.data(), source.size()));
    return out;
}

// Assigning a default tag also empties the stored frames, pictures and frame lists, and resets the
// choices and the present flag.
void FreeID3v2(ID3v2Tag& tag) { tag = ID3v2Tag{}; }

}  // namespace quenfold
