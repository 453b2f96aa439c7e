#include "TagFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

namespace quenfold {

namespace {

std::atomic<std::int64_t> g_writeBudget{-1};

// Takes `size` bytes from the injected write budget; false once the budget is spent.
bool ConsumeWriteBudget(std::size_t size)
{
    std::int64_t budget = g_writeBudget.load();
    if (budget < 0) {
        return true;
    }
    if (static_cast<std::int64_t>(size) > budget) {
        g_writeBudget.store(0);
        return false;
    }
    g_writeBudget.store(budget - static_cast<std::int64_t>(size));
    return true;
}

// Takes `size` bytes from the injected write budget only when it holds them all. The kernel
// copy is taken only then, so that an injected fault always hits the buffered path.
bool TakeWholeBudget(std::int64_t size)
{
    std::int64_t budget = g_writeBudget.load();
    if (budget < 0) {
        return true;
    }
    if (size > budget) {
        return false;
    }
    g_writeBudget.store(budget - size);
    return true;
}

}  // namespace

void SetWriteFaultAfter(std::int64_t bytes) { g_writeBudget.store(bytes); }

TagFile::~TagFile() { Close(); }

bool TagFile::Open(const std::filesystem::path& path, Mode mode)
{
    Close();
    int flags = O_CLOEXEC;
    switch (mode) {
    case Mode::Read: flags |= O_RDONLY; break;
    case Mode::Update: flags |= O_RDWR; break;
    case Mode::WriteTruncate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    }
    fd_ = ::open(path.c_str(), flags, 0666);
    if (fd_ < 0) {
        error_ = errno;
        return false;
    }
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
        Close();
        error_ = EISDIR;
        return false;
    }
    // A file whose mode grants nobody a write is read-only for us too, even when the
    // process could write it anyway (as root does).
    if (mode != Mode::Read && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        Close();
        error_ = EACCES;
        return false;
    }
    pos_ = 0;
    size_ = static_cast<std::int64_t>(st.st_size);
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
    if (length < 0 || offset < 0 || offset >= length || !Seek(offset)) {
        return out;
    }
    // Never allocate more than the file can give, whatever a header claims.
    std::size_t available = static_cast<std::size_t>(length - offset);
    out.resize(std::min(size, available));
    out.resize(Read(out.data(), out.size()));
    return out;
}

bool TagFile::Write(const void* buffer, std::size_t size)
{
    if (fd_ < 0) {
        error_ = EBADF;
        return false;
    }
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
    size_ = length;
    return true;
}

void TagFile::RefreshSize()
{
    struct stat st {};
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

namespace {

// Copies [offset, offset + length) of src to the end of dst. The kernel copies where it
// can (copy_file_range: no trip through our memory, shared extents on file systems that have
// them); otherwise bounded chunks go through a buffer.
bool CopyRange(TagFile& src, TagFile& dst, std::int64_t offset, std::int64_t length)
{
    if (length > 0 && TakeWholeBudget(length)) {
        off_t in = static_cast<off_t>(offset);
        off_t out = static_cast<off_t>(dst.Tell());
        std::int64_t left = length;
        while (left > 0) {
            ssize_t n = ::copy_file_range(src.Descriptor(), &in, dst.Descriptor(), &out,
                                          static_cast<std::size_t>(std::min<std::int64_t>(left, 1 << 30)), 0);
            if (n <= 0) {
                break;
            }
            left -= n;
        }
        dst.Seek(out);
        dst.RefreshSize();
        offset = in;
        length = left;
        if (length == 0) {
            return true;
        }
    }
    constexpr std::size_t kChunk = 1 << 20;
    Bytes buffer(static_cast<std::size_t>(std::min<std::int64_t>(length, kChunk)));
    if (!src.Seek(offset)) {
        return false;
    }
    while (length > 0) {
        std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(length, kChunk));
        if (!src.ReadExact(buffer.data(), want) || !dst.Write(buffer.data(), want)) {
            return false;
        }
        length -= static_cast<std::int64_t>(want);
    }
    return true;
}

void SyncFolder(const std::filesystem::path& folder)
{
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

bool ReplaceFileRange(const std::filesystem::path& path, std::int64_t offset,
                      std::int64_t oldLength, std::span<const std::uint8_t> newBytes)
{
    if (offset < 0 || oldLength < 0) {
        return false;
    }
    std::error_code ec;
    // Rename over the file a symbolic link points to, not over the link itself.
    std::filesystem::path target = path;
    if (std::filesystem::is_symlink(path, ec)) {
        target = std::filesystem::canonical(path, ec);
        if (ec) {
            return false;
        }
    }

    // The file must be writable as it stands: renaming a new file over a read-only one
    // would otherwise change it behind its owner's back.
    TagFile original;
    bool exists = original.Open(target, TagFile::Mode::Update);
    if (!exists && original.Error() != ENOENT) {
        return false;
    }
    std::int64_t length = exists ? original.Size() : 0;
    if (length < 0 || offset + oldLength > length) {
        return false;
    }

    if (exists && static_cast<std::int64_t>(newBytes.size()) == oldLength) {
        original.Close();
        if (oldLength == 0) {
            return true;
        }
        TagFile file(target, TagFile::Mode::Update);
        return file.IsOpen() && file.Seek(offset) && file.Write(newBytes) && file.Sync();
    }

    std::filesystem::path folder = target.parent_path();
    std::string name = ".";
    name += target.filename().string();
    name += ".quenfold-XXXXXX";
    std::string pattern = (folder / name).string();
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    std::filesystem::path temp = pattern;

    bool ok = false;
    {
        TagFile out(temp, TagFile::Mode::WriteTruncate);
        ok = out.IsOpen();
        ok = ok && (!exists || CopyRange(original, out, 0, offset));
        ok = ok && out.Write(newBytes);
        std::int64_t tail = offset + oldLength;
        ok = ok && (!exists || CopyRange(original, out, tail, length - tail));
        if (ok) {
            mode_t mode = 0666;
            struct stat st {};
            if (exists && ::fstat(original.Descriptor(), &st) == 0) {
                mode = st.st_mode & 07777;
            } else {
                mode_t mask = ::umask(0);
                ::umask(mask);
                mode &= ~mask;
            }
            ok = ::fchmod(out.Descriptor(), mode) == 0 && out.Sync();
        }
    }
    original.Close();
    if (ok && ::rename(temp.c_str(), target.c_str()) == 0) {
        SyncFolder(folder);
        return true;
    }
    std::filesystem::remove(temp, ec);
    return false;
}

}  // namespace quenfold
