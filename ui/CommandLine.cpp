/*
 * Sorts raw arguments into options and files in one pass, keeping the program name at the head of
 * the options and each valued option's next argument behind it. It then turns the first file into
 * a cleaned absolute path. For example, "quenfold -x v song.mp3" with "-x" valued gives the
 * options quenfold, -x, v and the absolute path of song.mp3.
 */
#include "CommandLine.h"

#include <QDir>
#include <QFileInfo>

namespace quenfold {

CommandLine SplitCommandLine(const QStringList& arguments, const QStringList& valued)
{
    CommandLine line;
    QStringList files;
    bool onlyFiles = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (i == 0) {
            line.options << argument;
        } else if (onlyFiles || !argument.startsWith('-') || argument == "-") {
            files << argument;
        } else if (argument == "--") {
            onlyFiles = true;
        } else if (QFileInfo(argument).isFile()) {
            files << argument;
        } else {
            line.options << argument;
            // A valued option given last has no value to take.
            if (valued.contains(argument) && i + 1 < arguments.size()) {
                line.options << arguments[++i];
            }
        }
    }
    // Absolute: the folder the program started in is not where a later Open dialog looks.
    if (!files.isEmpty()) {
        line.file = QDir::cleanPath(QDir::current().absoluteFilePath(files.first()));
    }
    return line;
}

}  // namespace quenfold
