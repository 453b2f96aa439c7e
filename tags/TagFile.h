// The tag library's file layer: a byte stream opened by path with 64-bit offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenfold {

// Byte buffers are filled from files right after they are sized, so sizing them leaves the
// bytes uninitialised instead of zeroing them first; every zero a format needs is written
// explicitly (resize(n, 0), insert(pos, n, 0)).
template <typename T>
struct DefaultInitAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = DefaultInitAllocator<U>;
    };
    DefaultInitAllocator() = default;
    template <typename U>
    DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept
    {
    }
    template <typename U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using Bytes = std::vector<std::uint8_t, DefaultInitAllocator<std::uint8_t>>;

// TagFile::Error() of a path that names a FIFO, socket or device: only regular files are
// read or written, so that nothing waits on a pipe or writes into a device.
constexpr int kNotRegularFile = 0x10000;
// The reason for an error code of the file layer: the system's text, or the library's own.
std::string FileErrorText(int code);

// File names are bytes, and need not be UTF-8 ("caf\xE9.mp3", names in CP932 from Japanese
// Windows disks). To carry them through UTF-16 strings (the window and the command line hold
// names as QString), each byte that is not part of valid UTF-8 becomes U+DC80..U+DCFF, and
// comes back as the same byte.
std::u16string FileNameToUtf16(std::string_view bytes);
std::string FileNameFromUtf16(std::u16string_view text);

class TagFile {
public:
    enum class Mode {
        Read,          // existing file, reading only
        Update,        // existing file, reading and writing
        WriteTruncate  // created when needed, emptied
    };

    TagFile() = default;
    TagFile(const std::filesystem::path& path, Mode mode) { Open(path, mode); }
    ~TagFile();
    TagFile(const TagFile&) = delete;
    TagFile& operator=(const TagFile&) = delete;

    bool Open(const std::filesystem::path& path, Mode mode);
    // Reads through a descriptor of the caller's (duplicated; the caller keeps its own).
    bool Attach(int fd);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    int Error() const { return error_; }  // errno of the last failure

    std::int64_t Tell() const { return pos_; }
    bool Seek(std::int64_t offset);
    // Length of the file; -1 when it cannot be determined. The position is unchanged. Taken
    // when the file is opened and kept up to date by this object's own writes.
    std::int64_t Size();

    // Reads up to size bytes at the position; returns the count read (short at end of file
    // or on error, see Error()).
    std::size_t Read(void* buffer, std::size_t size);
    // Reads exactly size bytes, or fails.
    bool ReadExact(void* buffer, std::size_t size);
    // Reads at most size bytes at offset into a new buffer, never more than the file holds.
    Bytes ReadAt(std::int64_t offset, std::size_t size);

    bool Write(const void* buffer, std::size_t size);
    bool Write(std::span<const std::uint8_t> bytes) { return Write(bytes.data(), bytes.size()); }
    bool Truncate(std::int64_t length);
    // Takes the size afresh from the file, after it was written other than through Write.
    void RefreshSize();
    bool Sync();

    int Descriptor() const { return fd_; }

private:
    int fd_ = -1;
    std::int64_t pos_ = 0;
    std::int64_t size_ = -1;
    int error_ = 0;
};

// Test hook: after `bytes` more bytes have been written through TagFile, every further write
// fails with ENOSPC. A negative value switches the fault off.
void SetWriteFaultAfter(std::int64_t bytes);
// Takes `size` bytes from that budget; false (the write is to fail with ENOSPC) once spent.
bool ConsumeWriteBudget(std::size_t size);

}  // namespace quenfold
