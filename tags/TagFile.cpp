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

}  // namespace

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

bool TagFile::Attach(int fd)
{
    Close();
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

}  // namespace quenfold
