// What quenfold-tag shows of a file: one JSON object per file, and a readable summary made
// from the same object.
#pragma once

#include <QJsonObject>
#include <QString>

#include <filesystem>

namespace quenfold::cli {

// Everything the tag library reads of the file. Binary data appears as byte counts with at
// most a short hex prefix.
QJsonObject DescribeFile(const std::filesystem::path& path, const QString& shownPath);
// The same facts as readable text.
QString SummaryText(const QJsonObject& file);

}  // namespace quenfold::cli
