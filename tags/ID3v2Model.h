// The in-memory ID3v2 tag, its header integers, unsynchronisation and the presence test.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "TagFile.h"

namespace quenfold {

using OptBytes = std::optional<Bytes>;

// Picture bytes: their own buffer, or a view into the buffer the tag was read into, shared
// with the other pictures of that tag. Reading a tag does not copy its pictures, which are
// most of its bytes.
class SharedBytes {
public:
    SharedBytes() = default;
    SharedBytes(Bytes bytes) : owner_(std::make_shared<const Bytes>(std::move(bytes))), view_(*owner_) {}
    SharedBytes(std::shared_ptr<const Bytes> owner, std::span<const std::uint8_t> view)
        : owner_(std::move(owner)), view_(view)
    {
    }

    const std::uint8_t* data() const { return view_.data(); }
    std::size_t size() const { return view_.size(); }
    bool empty() const { return view_.empty(); }
    const std::uint8_t* begin() const { return view_.data(); }
    const std::uint8_t* end() const { return view_.data() + view_.size(); }
    std::uint8_t operator[](std::size_t i) const { return view_[i]; }
    operator std::span<const std::uint8_t>() const { return view_; }
    Bytes ToBytes() const { return Bytes(begin(), end()); }

    friend bool operator==(const SharedBytes& a, const SharedBytes& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }
    friend bool operator==(const SharedBytes& a, const Bytes& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    std::shared_ptr<const Bytes> owner_;
    std::span<const std::uint8_t> view_;
};

// Strings of a slot live in one of two forms. Display form is UTF-16 in host order
// (little-endian) as the reader leaves it; frame form is the bytes the frame will hold, in
// the slot's encoding, as the setters leave them. Neither holds its terminator: the writer
// adds the zero unit of the encoding. An absent string (nullopt) differs from an empty one.
enum class TextForm : std::uint8_t { Frame, Display };

struct ID3v2FrameHeader {
    std::array<char, 4> frameId{};
    std::uint32_t frameSize = 0;  // without the 10-byte header
    std::array<std::uint8_t, 2> frameFlags{};  // status, format

    std::string_view Id() const { return std::string_view(frameId.data(), 4); }
    void SetId(std::string_view id);
};

// A frame as it stood in the tag it was read from: its header (format flags as stored) and
// everything after the header, with the 2.3 tag-level unsynchronisation undone. A slot that
// keeps one has not been changed since it was read and is written back from it, byte for
// byte, or converted from it when the tag's version changes.
struct StoredFrame {
    ID3v2FrameHeader header;
    Bytes data;
    // The stored bytes are `data` followed by the picture's own bytes (APIC only): the
    // picture is not held twice when it was stored without a transformation.
    bool pictureFollows = false;
};

struct ID3v2TextFrame {
    ID3v2FrameHeader header;
    std::uint8_t encoding = 0;
    TextForm form = TextForm::Frame;
    OptBytes text;
    std::optional<StoredFrame> stored;
};

struct ID3v2UrlFrame {  // WXXX
    ID3v2FrameHeader header;
    std::uint8_t encoding = 0;
    TextForm form = TextForm::Frame;  // of the description; the URL is always single-byte
    OptBytes description;
    std::optional<std::string> url;
    std::optional<StoredFrame> stored;
};

struct ID3v2CommentFrame {  // COMM and USLT
    ID3v2FrameHeader header;
    std::uint8_t encoding = 0;
    TextForm form = TextForm::Frame;
    std::array<char, 3> language{};
    OptBytes description;
    OptBytes text;
    std::optional<StoredFrame> stored;
};

struct ID3v2SyncedText {
    Bytes text;  // as stored in the frame's encoding, without its terminator
    std::array<std::uint8_t, 4> timeStamp{};  // as stored, most significant first
};

// SYLT strings are kept exactly as stored, in the frame's own encoding, so that the frame
// is written back to the same bytes whatever that encoding is.
struct ID3v2SyncedLyricsFrame {
    ID3v2FrameHeader header;
    std::uint8_t encoding = 0;
    std::array<char, 3> language{};
    std::uint8_t timeStampFormat = 0;
    std::uint8_t contentType = 0;
    Bytes descriptor;
    std::vector<ID3v2SyncedText> lines;
    std::optional<StoredFrame> stored;
};

struct ID3v2PictureFrame {  // APIC
    ID3v2FrameHeader header;
    std::uint8_t encoding = 0;
    TextForm form = TextForm::Frame;  // of the description and of link text
    std::string mimeType;
    std::uint8_t pictureType = 0;
    OptBytes description;
    std::optional<SharedBytes> data;  // picture bytes, or the link text when mimeType is "-->"

    bool IsLink() const { return mimeType == "-->"; }
    std::uint32_t dataLength() const { return data ? static_cast<std::uint32_t>(data->size()) : 0; }
    std::optional<StoredFrame> stored;
};

struct ID3v2OtherFrame {
    ID3v2FrameHeader header;
    Bytes data;  // everything after the frame header, as stored
};

constexpr int kPictureTypes = 21;

// The picture type names in code order, as the standard lists them (type 6 with its
// example), and their short forms used in questions and file names.
extern const std::array<const char*, kPictureTypes> PictureTypeRows;
extern const std::array<const char*, kPictureTypes> PictureTypeNames;

struct ID3v2Tag {
    std::array<char, 3> identifier{};
    std::array<std::uint8_t, 2> version{};  // major, revision
    std::uint8_t flags = 0;
    std::uint32_t size = 0;
    std::uint32_t extSize = 0;
    std::array<std::uint8_t, 2> extFlags{};
    std::uint32_t paddingSize = 0;
    std::uint32_t crc = 0;

    ID3v2TextFrame title;            // TIT2
    ID3v2TextFrame artist;           // TPE1
    ID3v2TextFrame band;             // TPE2
    ID3v2TextFrame album;            // TALB
    ID3v2TextFrame track;            // TRCK
    ID3v2TextFrame year;             // TYER or TDRC
    ID3v2TextFrame genre;            // TCON
    ID3v2TextFrame composer;         // TCOM
    ID3v2TextFrame originalArtist;   // TOPE
    ID3v2TextFrame copyright;        // TCOP
    ID3v2TextFrame encoderSettings;  // TSSE
    ID3v2TextFrame encodedBy;        // TENC
    ID3v2UrlFrame userUrl;           // WXXX
    ID3v2CommentFrame comment;       // COMM
    ID3v2CommentFrame lyrics;        // USLT
    ID3v2SyncedLyricsFrame syncedLyrics;  // SYLT
    std::array<ID3v2PictureFrame, kPictureTypes> pictures;  // APIC by picture type
    std::vector<ID3v2OtherFrame> otherFrames;  // every other frame, in file order
    // The major version (3 or 4) the kept and stored frames are written in. A 2.2 tag's
    // frames are turned into their 2.3 form as they are read, so it gives 3.
    int storedVersion = 0;
    // 2.2 frames that have no 2.3 counterpart: listed for the user, dropped when the tag is
    // written in a later version.
    std::vector<ID3v2OtherFrame> legacyFrames;
    bool hasFooter = false;  // a 2.4 footer follows the tag in the file
    std::uint8_t readEncodingChoice = 0;  // encodingChoice as the reader left it

    int versionChoice = 0;  // 1 = 2.3.0, 2 = 2.4.0
    std::uint8_t encodingChoice = 0;  // 0, 1 or 3
    bool unsyncChoice = false;
    int frameCount = 0;
    bool present = false;
};

// Shown between the values of a multi-value text frame (2.4 stores them separated by
// zeros); an edited value is split there again.
inline constexpr std::u16string_view kValueSeparator = u"\\\\";

// The twelve text slots in the order the writer emits them, with their frame IDs.
struct TextSlot {
    const char* frameId;
    ID3v2TextFrame ID3v2Tag::*slot;
};
extern const std::array<TextSlot, 12> kTextSlots;
// The text slot for a frame ID (TYER and TDRC both give the year), null for other IDs.
ID3v2TextFrame* TextSlotFor(ID3v2Tag& tag, std::string_view frameId);

// True when the file starts with "ID3". Position unchanged.
bool HasID3v2(TagFile& file);
// Bytes the tag at the start of the file occupies: header, body and a 2.4 footer. 0 when
// the file has no tag; -1 when the tag claims more bytes than the file holds.
std::int64_t ID3v2Extent(TagFile& file);
// 10 + the body size of the tag at the start of the file; 0 without a tag or file.
std::int64_t GetID3v2Size(const std::filesystem::path& path);

std::uint32_t DecodeSyncsafe(const std::uint8_t* bytes);
void EncodeSyncsafe(std::uint32_t value, std::uint8_t* bytes);
std::uint32_t DecodeBigEndian32(const std::uint8_t* bytes);
void EncodeBigEndian32(std::uint32_t value, std::uint8_t* bytes);

// Drops every 0x00 that directly follows 0xFF, in place; returns the new length.
std::size_t RemoveUnsync(std::uint8_t* buffer, std::size_t length);
inline void RemoveUnsync(Bytes& buffer) { buffer.resize(RemoveUnsync(buffer.data(), buffer.size())); }
// Inserts 0x00 after every 0xFF that precedes 0x00 or a byte of 0xE0 and above. The target
// holds at least twice the source length; returns the output length.
std::size_t ApplyUnsync(std::uint8_t* target, const std::uint8_t* source, std::size_t length);
Bytes ApplyUnsync(std::span<const std::uint8_t> source);

// Returns the record to its empty state.
void FreeID3v2(ID3v2Tag& tag);

}  // namespace quenfold
