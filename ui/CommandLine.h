// The window's command line: options for the parser, and the file to open.
#pragma once

#include <QString>
#include <QStringList>

namespace quenfold {

struct CommandLine {
    QStringList options;  // the program name and the options, for QCommandLineParser
    QString file;         // the first file named, as an absolute path; empty when none
};

// Splits raw arguments (the program name first). An argument is a file when it does not
// begin with "-", when it names an existing file (a name such as "-dash.mp3"), or when it
// follows "--". Values of options that take one (`valued`) stay with their option.
CommandLine SplitCommandLine(const QStringList& arguments, const QStringList& valued);

}  // namespace quenfold
