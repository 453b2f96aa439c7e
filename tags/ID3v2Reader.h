// Reading the ID3v2 tag at the start of a file into an ID3v2Tag.
#pragma once

#include <filesystem>
#include <memory>
#include <span>

#include "ID3v2Model.h"

namespace quenfold {

// Fills the record from the tag at the start of the file (versions 2.2.0, 2.3.0 and 2.4.0;
// 2.2 frames are taken in their 2.3 form); true when a tag was read, also when its frame
// walk stopped early at damaged data. The record is left untouched when the file cannot be
// opened or has no tag; for another version it holds only identifier, version and flags.
// Every frame walked is kept: in its slot, or among the other frames when it has none, when
// its slot is already taken, or when it cannot be parsed.
bool ReadID3v2(const std::filesystem::path& path, ID3v2Tag& tag);
// The same through a file already open for reading.
bool ReadID3v2(TagFile& file, ID3v2Tag& tag);

// Frame parsers: `data` is the frame's content after its additional fields, with frame
// unsynchronisation undone. Each replaces what its slot held.
void ParseTextFrame(int version, ID3v2TextFrame& slot, std::span<const std::uint8_t> data,
                    const ID3v2FrameHeader& header);
void ParseUrlFrame(int version, ID3v2UrlFrame& slot, std::span<const std::uint8_t> data,
                   const ID3v2FrameHeader& header);
void ParseCommentFrame(int version, ID3v2CommentFrame& slot, std::span<const std::uint8_t> data,
                       const ID3v2FrameHeader& header);
void ParseSyncedLyricsFrame(int version, ID3v2SyncedLyricsFrame& slot,
                            std::span<const std::uint8_t> data, const ID3v2FrameHeader& header);
// Returns false when the data is too short to be a picture frame. With `source`, the buffer
// `data` lies in, the picture's bytes are a view of it instead of a copy.
bool ParsePictureFrame(int version, ID3v2PictureFrame& frame, std::span<const std::uint8_t> data,
                       const ID3v2FrameHeader& header, const std::shared_ptr<const Bytes>& source = nullptr);
// `stored` is everything after the frame header, as it stood in the tag.
void KeepOtherFrame(int version, std::vector<ID3v2OtherFrame>& list,
                    std::span<const std::uint8_t> stored, const ID3v2FrameHeader& header);

}  // namespace quenfold
