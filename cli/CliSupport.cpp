/*
 * Converts between QString and the library's UTF-16 strings, byte file names and ANSI text, and
 * writes error, warning and usage lines to standard error. It also draws a delayed progress line
 * and saves and restores a file's access and modification times. File names go in through
 * FileNameToUtf16 and out through FileNameFromUtf16, so bytes that are not UTF-8 survive the round
 * trip. Step a Progress once per file; its destructor clears the line it drew. Build a KeptTimes
 * before the file changes and call Restore after the change is closed.
 */
#include "CliSupport.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "ID3v2Text.h"
#include "TagFile.h"

namespace quenfold::cli {

std::filesystem::path PathOf(const QString& path) { return std::filesystem::path(FileNameFromUtf16(path.toStdU16String())); }

QString FromU16(const std::u16string& text) { return QString::fromStdU16String(text); }

std::u16string ToU16(const QString& text) { return text.toStdU16String(); }

std::optional<std::string> ToAnsi(const QString& text) { return WideToAnsi(ToU16(text)); }

QString FromAnsi(const std::string& bytes) { return FromU16(AnsiToWide(bytes, false)); }

// ReadableFileName chooses how the bytes are shown. The result is meant for messages only, never
// for opening the file.
QString DisplayName(const QString& name) { return QString::fromStdU16String(ReadableFileName(name.toStdU16String())); }

QStringList ArgumentsOf(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i) {
        args.append(QString::fromStdU16String(FileNameToUtf16(argv[i])));
    }
    return args;
}

void ReportError(const QString& file, const QString& reason)
{
    // The name goes through DisplayName and both parts are printed as UTF-8, whatever the locale.
    std::fprintf(stderr, "quenfold-tag: %s: %s\n", qUtf8Printable(DisplayName(file)), qUtf8Printable(reason));
}

// A warning uses the same "quenfold-tag: FILE: text" form as an error; only the caller's exit code
// tells them apart.
void ReportWarning(const QString& file, const QString& note) { ReportError(file, note); }

void ReportUsage(const QString& reason)
{
    std::fprintf(stderr, "quenfold-tag: %s\nTry 'quenfold-tag --help'.\n", qUtf8Printable(reason));
}

Progress::Progress(int total)
    : total_(total), terminal_(::isatty(STDERR_FILENO) != 0), start_(std::chrono::steady_clock::now())
{
}

Progress::~Progress()
{
    // "\r\033[K" returns to the start of the line and erases it, so the shell prompt does not land
    // after a stale progress line.
    if (shown_) {
        std::fprintf(stderr, "\r\033[K");
    }
}

void Progress::Step(const QString& file)
{
    ++done_;
    // The count advances even when nothing is drawn. Output that is not a terminal, and runs of a
    // single file, never show the line.
    if (!terminal_ || total_ < 2) {
        return;
    }
    // The line stays hidden for the first 500 ms. Once shown it is redrawn on every step, even
    // when later steps are fast.
    if (!shown_ && std::chrono::steady_clock::now() - start_ < std::chrono::milliseconds(500)) {
        return;
    }
    shown_ = true;
    // right(60) keeps the last 60 characters, so a long path shows its file name rather than its
    // leading folders.
    std::fprintf(stderr, "\r\033[K[%d/%d] %s", done_, total_, qUtf8Printable(file.right(60)));
    std::fflush(stderr);
}

KeptTimes::KeptTimes(const std::filesystem::path& path, bool keep) : path_(path), keep_(keep)
{
    struct stat st {};
    // If keeping was not asked for, or stat fails, valid_ stays false and Restore later does
    // nothing and reports success.
    if (keep_ && ::stat(path.c_str(), &st) == 0) {
        times_[0] = st.st_atim;
        times_[1] = st.st_mtim;
        valid_ = true;
    }
}

bool KeptTimes::Restore() const
{
    if (!keep_ || !valid_) {
        return true;
    }
    // utimensat takes access time first and modification time second, the order the constructor
    // filled times_ in. Flags 0 follow a symbolic link to its target.
    return ::utimensat(AT_FDCWD, path_.c_str(), times_, 0) == 0;
}

}  // namespace quenfold::cli
