// Frames as stored: their additional header fields, their conversion between the ID3v2
// versions, and the mapping of 2.2 frames to their 2.3 form.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ID3v2Model.h"

namespace quenfold {

// What follows a frame header, taken apart by the format flags of the frame's version.
struct FrameContent {
    std::optional<std::uint8_t> group;
    std::optional<std::uint8_t> encryptionMethod;
    // 2.3: the decompressed size of a compressed frame; 2.4: the data length indicator.
    std::optional<std::uint32_t> dataLength;
    bool compressed = false;
    bool encrypted = false;
    // The frame's content with frame unsynchronisation undone: a view of the stored bytes,
    // or of `owner` when they had to be changed.
    std::span<const std::uint8_t> payload;
    std::shared_ptr<const Bytes> owner;

    void Own(Bytes bytes)
    {
        auto held = std::make_shared<const Bytes>(std::move(bytes));
        payload = *held;
        owner = std::move(held);
    }
};

// False when the frame is too short for the fields its flags announce.
bool DecodeFrameContent(int version, const ID3v2FrameHeader& header, std::span<const std::uint8_t> stored,
                        FrameContent& out);

// One frame on its way into a tag: the stored bytes are `data` followed by `tail` (a
// picture's bytes, borrowed from its slot), in the form of `version`.
struct OutFrame {
    ID3v2FrameHeader header;
    Bytes data;
    std::span<const std::uint8_t> tail;
    int version = 3;

    std::size_t Size() const { return data.size() + tail.size(); }
};

// Turns frames of other versions into the form of `target` (3 or 4): the format flags and
// their fields, the status flags, the IDs that differ (TYER/TDAT/TIME and TDRC, TORY and
// TDOR, IPLS and TIPL/TMCL, ...) and, for 2.3, text in UTF-8 or UTF-16BE turned into UTF-16.
// A frame that cannot be written faithfully is left out and named in `dropped`.
void ConvertFrames(std::vector<OutFrame>& frames, int target, std::vector<std::string>& dropped);

// The 2.3 ID and data of a 2.2 frame; nullopt for a frame without a counterpart.
std::optional<std::pair<std::string, Bytes>> FrameFrom22(std::string_view id, std::span<const std::uint8_t> data);

// The picture type of a stored APIC frame, nullopt when it cannot be read (compressed,
// encrypted, damaged).
std::optional<int> StoredPictureType(int version, const ID3v2FrameHeader& header, std::span<const std::uint8_t> stored);

// The text of a plain text frame's data (encoding byte and strings), values joined with
// kValueSeparator, without byte-order marks.
std::u16string TextFrameValue(std::span<const std::uint8_t> data);

}  // namespace quenfold
