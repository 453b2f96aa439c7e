/*
 * Wraps a POSIX descriptor as TagFile, a regular-file stream whose position and size live in the
 * object. Reads and writes go through pread and pwrite at pos_, so Seek only records an offset and
 * the descriptor's own offset is never moved. The size is taken at Open or Attach, grown by Write,
 * and replaced by Truncate and RefreshSize. Write first draws on a process-wide byte budget that
 * tests set to make writes fail with ENOSPC. Names that are not valid UTF-8 cross UTF-16 by
 * escaping each bad byte into U+DC80..U+DCFF and back.
 */
#include "TagFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace quenfold {

namespace {

// -1 turns the fault off; zero or more is the count of bytes still allowed, shared by every
// TagFile in the process.
std::atomic<std::int64_t> g_writeBudget{-1};

}  // namespace

bool ConsumeWriteBudget(std::size_t size)
{
    std::int64_t budget = g_writeBudget.load();
    if (budget < 0) {
        return true;
    }
    // A write larger than what is left fails whole and the budget drops to 0, so every later
    // non-empty write fails too: with 10 left, writing 6 leaves 4, then writing 6 fails and leaves
    // 0.
    if (static_cast<std::int64_t>(size) > budget) {
        g_writeBudget.store(0);
        return false;
    }
    g_writeBudget.store(budget - static_cast<std::int64_t>(size));
    return true;
}

std::u16string FileNameToUtf16(std::string_view bytes)
{
    std::u16string out;
    std::size_t i = 0;
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    while (i < bytes.size()) {
        const unsigned char b = byte(i);
        // Length from the lead byte: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a
        // continuation byte or 0xF8..0xFF gives 0, which marks the byte invalid.
        std::size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
        bool valid = length != 0 && i + length <= bytes.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            valid = (byte(i + k) & 0xC0) == 0x80;
            c = (c << 6) | (byte(i + k) & 0x3F);
        }
        // No overlong forms, no surrogates, nothing past U+10FFFF: such bytes are escaped.
        static constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
        // kLeast[length] is the smallest code point that needs that many bytes; with length 0,
        // valid is already false and the check stops before the lookup.
        valid = valid && c >= kLeast[length] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
        if (!valid) {
            // Only bytes from 0x80 up get here, since ASCII is always valid, so the escape lies in
            // U+DC80..U+DCFF; UTF-8 for a surrogate is itself escaped, so these units come only
            // from escapes and FileNameFromUtf16 can restore them. "caf\xE9" ends in U+DCE9: 0xE9
            // leads a 3-byte form with no bytes after it.
            out.push_back(static_cast<char16_t>(0xDC00 + b));
            ++i;
            continue;
        }
        // Beyond U+FFFF a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose top ten bits give
        // 0xD83D and low ten bits 0xDE00.
        if (c >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        i += length;
    }
    return out;
}

std::string FileNameFromUtf16(std::u16string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high surrogate followed by a low one is joined into one code point and both units are
        // consumed.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            out.push_back(static_cast<char>(c - 0xDC00));  // an escaped byte
            continue;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string FileErrorText(int code)
{
    if (code == kNotRegularFile) {
        return "not a regular file (a FIFO, socket or device)";
    }
    if (code == EISDIR) {
        return "not a regular file (a folder)";
    }
    return std::strerror(code);
}

void SetWriteFaultAfter(std::int64_t bytes) { g_writeBudget.store(bytes); }

TagFile::~TagFile() { Close(); }

bool TagFile::Open(const std::filesystem::path& path, Mode mode)
{
    // Releases any descriptor held before, so one object can be reopened.
    Close();
    int flags = O_CLOEXEC;
    switch (mode) {
    case Mode::Read: flags |= O_RDONLY; break;
    case Mode::Update: flags |= O_RDWR; break;
    case Mode::WriteTruncate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    }
    // Opened without waiting, so that a FIFO cannot block the open; it is refused below.
    fd_ = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd_ < 0) {
        error_ = errno;
        return false;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        error_ = errno;
        Close();
        return false;
    }
    // Directories, FIFOs, sockets and devices are refused, a directory with EISDIR and the rest
    // with kNotRegularFile; once the file is known to be regular, blocking mode is restored for
    // later reads and writes.
    if (!S_ISREG(st.st_mode)) {
        Close();
        error_ = S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
        return false;
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    // A file whose mode grants nobody a write is read-only for us too, even when the
    // process could write it anyway (as root does).
    if (mode != Mode::Read && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        Close();
        error_ = EACCES;
        return false;
    }
    // The size is the one fstat saw; changes made to the file by others are not seen until
    // RefreshSize.
    pos_ = 0;
    size_ = static_cast<std::int64_t>(st.st_size);
    error_ = 0;
    return true;
}

bool TagFile::Attach(int fd)
{
    Close();
    // Close later closes only this duplicate. Unlike Open, no regular-file check is made, and if
    // fstat fails the size stays -1, so Size fails and ReadAt returns nothing.
    fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) {
        error_ = errno;
        return false;
    }
    RefreshSize();
    pos_ = 0;
    error_ = 0;
    return true;
}

void TagFile::Close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    pos_ = 0;
    size_ = -1;
}

bool TagFile::Seek(std::int64_t offset)
{
    if (fd_ < 0 || offset < 0) {
        error_ = EINVAL;
        return false;
    }
    // Only the stored position moves; offsets past the end are accepted, where Read returns 0 and
    // Write extends the file.
    pos_ = offset;
    return true;
}

std::int64_t TagFile::Size()
{
    if (fd_ < 0) {
        error_ = EBADF;
        return -1;
    }
    return size_;
}

std::size_t TagFile::Read(void* buffer, std::size_t size)
{
    if (fd_ < 0) {
        error_ = EBADF;
        return 0;
    }
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    // EINTR retries; end of file (0) or another error ends the loop with a short count, and pos_
    // advances by what was read.
    while (done < size) {
        ssize_t n = ::pread(fd_, out + done, size - done, static_cast<off_t>(pos_));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error_ = errno;
            break;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
        pos_ += n;
    }
    return done;
}

bool TagFile::ReadExact(void* buffer, std::size_t size) { return Read(buffer, size) == size; }

Bytes TagFile::ReadAt(std::int64_t offset, std::size_t size)
{
    Bytes out;
    std::int64_t length = Size();
    // Empty on a closed file, a negative offset, or one at or past the end.
    if (length < 0 || offset < 0 || offset >= length || !Seek(offset)) {
        return out;
    }
    // Never allocate more than the file can give, whatever a header claims.
    std::size_t available = static_cast<std::size_t>(length - offset);
    out.resize(std::min(size, available));
    // Bytes leaves new elements uninitialised, so the buffer is cut back to what Read actually
    // filled.
    out.resize(Read(out.data(), out.size()));
    return out;
}

bool TagFile::Write(const void* buffer, std::size_t size)
{
    if (fd_ < 0) {
        error_ = EBADF;
        return false;
    }
    // The budget is drawn before any byte goes out, so a faulted write leaves the file unchanged.
    if (!ConsumeWriteBudget(size)) {
        error_ = ENOSPC;
        return false;
    }
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::pwrite(fd_, in + done, size - done, static_cast<off_t>(pos_));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error_ = errno;
            return false;
        }
        done += static_cast<std::size_t>(n);
        pos_ += n;
        // A write past the end grows the cached size, so Size and ReadAt see the new bytes without
        // another fstat.
        size_ = std::max(size_, pos_);
    }
    return true;
}

bool TagFile::Truncate(std::int64_t length)
{
    if (fd_ < 0 || ::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
        error_ = fd_ < 0 ? EBADF : errno;
        return false;
    }
    // The position is left as it was and may now lie past the end.
    size_ = length;
    return true;
}

void TagFile::RefreshSize()
{
    struct stat st {};
    // On failure the cached size is kept.
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0) {
        size_ = static_cast<std::int64_t>(st.st_size);
    }
}

bool TagFile::Sync()
{
    if (fd_ < 0 || ::fsync(fd_) != 0) {
        error_ = fd_ < 0 ? EBADF : errno;
        return false;
    }
    return true;
}

}  // namespace quenfold
