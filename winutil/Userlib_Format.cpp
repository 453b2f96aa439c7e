// Text conversion, the number, size and date texts, and facts about files.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <QFile>

#include "ID3v2Text.h"
#include "TagFile.h"
#include "Userlib.h"

namespace quenfold {

std::string WideToThreadAnsi(std::u16string_view text) { return WideToAnsiReplacing(text); }

std::string FormatThousands(std::int64_t number)
{
    std::string digits = std::to_string(number);
    std::string sign;
    if (!digits.empty() && digits[0] == '-') {  // the sign is not a digit to group
        sign = "-";
        digits.erase(0, 1);
    }
    std::string out;
    for (std::size_t p = 0; p < digits.size(); ++p) {
        // A comma goes before each digit that has a multiple of three digits after it. For
        // "1234567" that is positions 1 and 4, giving "1,234,567".
        if (p > 0 && (digits.size() - p) % 3 == 0) {
            out += ',';
        }
        out += digits[p];
    }
    return sign + out;
}

std::string FormatByteSize(std::int64_t count)
{
    const std::string t = FormatThousands(count);
    char buffer[96];
    // The thresholds are strict and the units truncate: 1024 stays "1,024 Bytes", 1536 gives "1 KB
    // (1,536 Bytes)", and exactly 1 MiB still reads "1024 KB".
    if (count > 0x40000000LL) {
        std::snprintf(buffer, sizeof buffer, "%lld GB (%s Bytes)", static_cast<long long>(count / 0x40000000LL), t.c_str());
    } else if (count > 0x100000LL) {
        std::snprintf(buffer, sizeof buffer, "%lld MB (%s Bytes)", static_cast<long long>(count / 0x100000LL), t.c_str());
    } else if (count > 1024) {
        std::snprintf(buffer, sizeof buffer, "%lld KB (%s Bytes)", static_cast<long long>(count / 1024), t.c_str());
    } else {
        std::snprintf(buffer, sizeof buffer, "%s Bytes", t.c_str());
    }
    return buffer;
}

std::string FormatFileTime(const std::tm& time)
{
    char buffer[64];
    // std::tm counts years from 1900 and months from 0, hence the two offsets.
    std::snprintf(buffer, sizeof buffer, "%4d/%02d/%02d %02d:%02d", time.tm_year + 1900, time.tm_mon + 1, time.tm_mday,
                  time.tm_hour, time.tm_min);
    return buffer;
}

bool GetFileFacts(const std::filesystem::path& path, FileFacts& facts)
{
    struct statx sx {};
    // The birth time is requested as well. Any statx failure returns false and leaves facts
    // untouched.
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
        return false;
    }
    auto ts = [](const struct statx_timestamp& t) {
        struct timespec out {};
        out.tv_sec = t.tv_sec;
        out.tv_nsec = t.tv_nsec;
        return out;
    };
    facts.size = static_cast<std::int64_t>(sx.stx_size);
    facts.access = ts(sx.stx_atime);
    facts.write = ts(sx.stx_mtime);
    // A filesystem that keeps no birth time clears STATX_BTIME in the returned mask, and creation
    // then stays empty.
    facts.creation = (sx.stx_mask & STATX_BTIME) != 0 ? std::optional(ts(sx.stx_btime)) : std::nullopt;
    return true;
}

bool SetFileTimes(const std::filesystem::path& path, const struct timespec& access, const struct timespec& write)
{
    struct timespec times[2] = {access, write};
    // The array order is access then modification, and flags 0 makes a symbolic link's target get
    // the times.
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

std::tm LocalFileTime(const struct timespec& time)
{
    std::tm out {};
    time_t seconds = time.tv_sec;
    ::localtime_r(&seconds, &out);
    return out;
}

std::filesystem::path PathOf(const QString& path) { return std::filesystem::path(FileNameFromUtf16(path.toStdU16String())); }

QString SystemErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString ExtractFilePath(const QString& path)
{
    qsizetype slash = path.lastIndexOf('/');
    // The trailing slash is kept: "music/a.mp3" gives "music/", and a bare name gives an empty
    // string.
    return slash < 0 ? QString() : path.left(slash + 1);
}

// With no slash, lastIndexOf gives -1, so the whole text is returned.
QString ExtractFileName(const QString& path) { return path.mid(path.lastIndexOf('/') + 1); }

QString ChangeFileExt(const QString& path, const QString& extension)
{
    qsizetype slash = path.lastIndexOf('/');
    qsizetype dot = path.lastIndexOf('.');
    // A dot at or before the last slash belongs to a folder name, or both indexes are -1, so the
    // extension is appended. "dir.x/song" with ".tag" becomes "dir.x/song.tag", while "a/song.mp3"
    // becomes "a/song.tag".
    if (dot <= slash) {
        return path + extension;
    }
    return path.left(dot) + extension;
}

}  // namespace quenfold
