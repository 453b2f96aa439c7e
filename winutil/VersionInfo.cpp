/*
 * Fills a VersionInfo record from a dotted FileVersion text and eight string values, after
 * resetting it and storing the running executable's path. The one-argument form passes the values
 * built into the program.
 */
#include "VersionInfo.h"

#include <QCoreApplication>

#include <cstdio>

namespace quenfold {

void FreeVersionInfo(VersionInfo& info) { info = VersionInfo{}; }

bool ReadVersionInfo(VersionInfo& info, const QString& fileVersion, const std::array<std::optional<QString>, 8>& strings)
{
    FreeVersionInfo(info);
    info.modulePath = QCoreApplication::applicationFilePath();
    long parts[4] = {0, 0, 0, 0};
    // Parts that the text lacks stay 0.
    std::sscanf(fileVersion.toLatin1().constData(), "%ld.%ld.%ld.%ld", &parts[0], &parts[1], &parts[2], &parts[3]);
    // Example: "1.2.3" leaves parts {1, 2, 3, 0}, and each part is then narrowed to int.
    for (int i = 0; i < 4; ++i) {
        info.version[static_cast<std::size_t>(i)] = static_cast<int>(parts[i]);
    }
    info.strings = strings;
    return true;
}

bool ReadVersionInfo(VersionInfo& info)
{
    // The strings follow the header's order, so the FileVersion text is also used as the
    // ProductVersion.
    return ReadVersionInfo(info, QUENFOLD_FILE_VERSION,
                           {QString("The Quenfold developers"), QString("Quenfold MP3 tag editor"), QString("quenfold"),
                            QString("Copyright (C) 2026 The Quenfold developers"), QString("quenfold"),
                            QString("Quenfold"), QString(QUENFOLD_FILE_VERSION),
                            QString::fromUtf8("ID3v1/v1.1、ID3v2.3.0/2.4.0、LYRICS3 v2.00 タグの編集")});
}

}  // namespace quenfold
