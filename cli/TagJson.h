// What quenfold-tag shows of a file: the records the tag library reads, written as one JSON
// object per file or as readable text, both straight from the records.
#pragma once

#include <QByteArray>
#include <QString>

#include <filesystem>
#include <optional>
#include <string>

#include "ID3v1.h"
#include "ID3v2Model.h"
#include "Lyrics3.h"
#include "MpegInfo.h"

namespace quenfold::cli {

// Everything the tag library reads of a file.
struct FileRecords {
    std::string shownPath;  // UTF-8
    std::optional<std::int64_t> size;
    bool v1Present = false;
    ID3v1Tag v1;
    bool v2Present = false;
    ID3v2Tag v2;
    bool lyrics3Present = false;
    LYRICS3Tag lyrics3;
    bool mpegFound = false;
    MpegInfo mpeg;
};

// Nullopt, with the file layer's error code, when the file cannot be opened for reading.
std::optional<FileRecords> ReadRecords(const std::filesystem::path& path, const QString& shownPath, int& error);
// One JSON object. Binary data appears as byte counts with at most a short hex prefix.
void AppendJson(std::string& out, const FileRecords& file);
// The same facts as readable text.
void AppendSummary(std::string& out, const FileRecords& file);

}  // namespace quenfold::cli
