// Small pieces every command of quenfold-tag uses.
#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace quenfold::cli {

enum ExitCode { kOk = 0, kFileFailed = 1, kUsage = 2 };

// The file a name stands for: names are bytes, carried through QString with the bytes that
// are not UTF-8 escaped (see FileNameToUtf16).
std::filesystem::path PathOf(const QString& path);
// The program's arguments as they are, bytes that are not UTF-8 kept.
QStringList ArgumentsOf(int argc, char** argv);
// A name for messages: as it is when UTF-8, else decoded with the code page, else with \xNN.
QString DisplayName(const QString& name);
QString FromU16(const std::u16string& text);
std::u16string ToU16(const QString& text);
// Text in the ANSI code page (ID3v1, LYRICS3); nullopt when the code page cannot hold it.
std::optional<std::string> ToAnsi(const QString& text);
QString FromAnsi(const std::string& bytes);

// "quenfold-tag: FILE: reason" on standard error.
void ReportError(const QString& file, const QString& reason);
void ReportUsage(const QString& reason);
// "quenfold-tag: FILE: note" on standard error, for what the user should know of a success.
void ReportWarning(const QString& file, const QString& note);

// A progress line on standard error, shown only on a terminal and only once a run takes
// more than a moment.
class Progress {
public:
    explicit Progress(int total);
    ~Progress();
    void Step(const QString& file);

private:
    int total_;
    int done_ = 0;
    bool shown_ = false;
    bool terminal_;
    std::chrono::steady_clock::time_point start_;
};

// Access and modification time of a file, put back after a change when asked to.
class KeptTimes {
public:
    KeptTimes(const std::filesystem::path& path, bool keep);
    // False (errno set) when the times could not be set.
    bool Restore() const;

private:
    std::filesystem::path path_;
    bool keep_;
    bool valid_ = false;
    struct timespec times_[2] {};
};

}  // namespace quenfold::cli
