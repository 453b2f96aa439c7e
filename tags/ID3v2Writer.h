// Writing an ID3v2Tag to the start of a file, and removing the tag.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "ID3v2Model.h"

namespace quenfold {

// Puts the record's tag at the start of the file in the version of versionChoice (2 gives
// 2.4.0, anything else 2.3.0), replacing the tag the file has and padding to its size when
// the new frames are smaller. A tag that fits the old one is written in place; otherwise
// the file is rewritten safely. A path that names no file is created holding the tag alone.
// False, file untouched, when the file cannot be written, when its old tag claims more
// bytes than the file holds, or when a frame is too large for the format.
// Slots that still hold what was read, and every other frame, are written as they were
// stored; in another version they are converted, and what cannot be written faithfully
// there (and 2.2 frames without a counterpart) is left out and named in `dropped`.
bool WriteID3v2(const std::filesystem::path& path, ID3v2Tag& tag, std::vector<std::string>* dropped = nullptr);

class FileChange;
// Builds the tag (as WriteID3v2 does) and puts it into a change of the file in place of its
// ID3v2 tag. The record's header fields take what the change will write. False, with
// LastChangeError() set, when the tag cannot be built.
bool StageID3v2(FileChange& change, ID3v2Tag& tag, std::vector<std::string>* dropped = nullptr);

// Frame builders: each appends one frame (header and body) for the major version and
// returns the bytes it appended, 0 for an empty slot.
std::size_t BuildTextFrame(int version, Bytes& out, const ID3v2TextFrame& slot);
std::size_t BuildUrlFrame(int version, Bytes& out, const ID3v2UrlFrame& slot);
std::size_t BuildCommentFrame(int version, Bytes& out, const ID3v2CommentFrame& slot);
std::size_t BuildSyncedLyricsFrame(int version, Bytes& out, const ID3v2SyncedLyricsFrame& slot);
std::size_t BuildPictureFrame(int version, Bytes& out, const ID3v2PictureFrame& picture);

// Deletes the tag at the start of the file (any version), keeping everything after it.
// On true the record is emptied; false, file and record untouched, when there is no tag,
// the file cannot be written, or the tag claims more bytes than the file holds.
bool RemoveID3v2(const std::filesystem::path& path, ID3v2Tag& tag);

}  // namespace quenfold
