// One change of a file's tags, all or nothing: the leading ID3v2 tag and the trailing
// LYRICS3 and ID3v1 tags are replaced together, in the file itself (same inode, owner,
// links, attributes), behind a journal that lets the next opening finish a change a crash
// interrupted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TagFile.h"

namespace quenfold {

class FileChange {
public:
    FileChange() = default;
    ~FileChange();
    FileChange(const FileChange&) = delete;
    FileChange& operator=(const FileChange&) = delete;

    // Opens the file for a change: it must be a regular file that its mode lets someone
    // write. Waits for another program's change of the same file to end (an exclusive
    // lock held until this object is closed), then finishes or undoes a change of this file
    // that a crash interrupted. With `create`, a missing file is made (holding what the
    // change puts in). False with Error() set when the file cannot be changed.
    bool Open(const std::filesystem::path& path, bool create = false);
    void Close();
    bool IsOpen() const { return fd_ >= 0 || creating_; }

    // The reason of the last failure, in English, and its errno (0 for the library's own).
    const std::string& Error() const { return error_; }
    int ErrorCode() const { return errorCode_; }
    // What Open did about an interrupted change, for the user.
    const std::vector<std::string>& Notes() const { return notes_; }

    // The file as it stands (locked; reading only).
    TagFile& File() { return file_; }
    std::int64_t Size() const { return size_; }

    // Bytes of the leading ID3v2 tag (0 without one; -1 when it claims more than the file).
    std::int64_t HeadLength() const { return headLength_; }
    // The new leading tag; empty removes it. `pad` may lengthen it with padding to a given
    // size, which lets a grown tag take whole blocks inserted before the audio.
    void SetHead(Bytes bytes, std::function<bool(Bytes&, std::size_t)> pad = {});
    bool HeadChanged() const { return newHead_.has_value(); }

    // The trailing tags as they are and as they will be: a LYRICS3 tag, then an ID3v1 tag.
    std::optional<Bytes>& Lyrics3Part() { return lyrics3_; }
    std::optional<Bytes>& ID3v1Part() { return id3v1_; }

    // Makes the change; false, file as it was, with Error() set on failure.
    bool Commit();

private:
    bool Fail(const std::string& reason, int code);
    bool CommitNew();

    std::filesystem::path path_;
    TagFile file_;
    int fd_ = -1;
    bool creating_ = false;
    std::int64_t size_ = 0;
    std::int64_t headLength_ = 0;
    std::int64_t tailFrom_ = 0;
    bool overlap_ = false;  // the leading tag claims bytes of the trailing ones
    Bytes oldTail_;
    std::optional<Bytes> newHead_;
    std::function<bool(Bytes&, std::size_t)> pad_;
    std::optional<Bytes> lyrics3_;
    std::optional<Bytes> id3v1_;
    std::string error_;
    int errorCode_ = 0;
    std::vector<std::string> notes_;
};

// The reason the last tag-library write or removal on this thread failed, and what it did
// about an interrupted earlier change of the file (empty when nothing).
const std::string& LastChangeError();
const std::vector<std::string>& LastChangeNotes();
// Records them (for the writers).
void SetLastChange(const FileChange& change);
void SetLastChangeError(const std::string& error);

// Where the journal of changes to a file lives: a short fixed-length name from the file's
// device and inode, beside the file, or in $XDG_STATE_HOME/quenfold/ (else
// ~/.local/state/quenfold/) when the file's folder cannot be written.
std::vector<std::filesystem::path> JournalPlaces(const std::filesystem::path& file);
// A note when the file has a journal of an interrupted change (for commands that only read).
std::optional<std::string> PendingChangeNote(const std::filesystem::path& file);

// Test hooks. After `steps` more steps of a change (each write, sync, range insertion or
// collapse, journal removal) the change stops as if the process had died there: nothing is
// cleaned up. A negative value switches it off.
void SetCrashAfterSteps(int steps);
// The next change does not use range insertion or collapse, as on a file system without them.
void SetRangeShiftDisabled(bool disabled);
// Steps the last change took (to drive SetCrashAfterSteps over every one of them).
int StepsOfLastChange();

}  // namespace quenfold
