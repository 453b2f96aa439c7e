// The program's version data, compiled in from the project version.
#pragma once

#include <QString>

#include <array>
#include <optional>

namespace quenfold {

struct VersionInfo {
    std::array<int, 4> version{};  // the four parts of FileVersion
    // CompanyName, FileDescription, InternalName, LegalCopyright, OriginalFilename,
    // ProductName, ProductVersion, Comments; absent when the data lacks them.
    std::array<std::optional<QString>, 8> strings;
    QString modulePath;

    const std::optional<QString>& LegalCopyright() const { return strings[3]; }
    const std::optional<QString>& Comments() const { return strings[7]; }
};

// Fills the record from the version data built into the program; true.
bool ReadVersionInfo(VersionInfo& info);
// As ReadVersionInfo, from a FileVersion text and string values given (for tests).
bool ReadVersionInfo(VersionInfo& info, const QString& fileVersion, const std::array<std::optional<QString>, 8>& strings);
void FreeVersionInfo(VersionInfo& info);

}  // namespace quenfold
