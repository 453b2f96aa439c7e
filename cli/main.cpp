// quenfold-tag: shows, edits and removes the tags of many MP3 files from scripts, through
// the same tag library as the window.
#include <QCoreApplication>

#include <cstdio>
#include <malloc.h>

#include "CliSupport.h"
#include "Commands.h"
#include "ID3v2Text.h"

using namespace quenfold::cli;

namespace {

void PrintUsage()
{
    std::printf("Usage: quenfold-tag COMMAND [options] FILE...\n\nCommands:\n");
    for (const QString& name : CommandNames()) {
        std::printf("  %-10s %s\n", qUtf8Printable(name), MakeCommand(name)->Summary());
    }
    std::printf("\n'quenfold-tag COMMAND --help' tells more of each command.\n"
                "\nOption of every command:\n"
                "  --codepage NAME  the code page of ID3v1, LYRICS3 and ID3v2 ISO-8859-1 text (an\n"
                "                   iconv name such as CP932, CP1252, CP1251); it wins over\n"
                "                   QUENFOLD_ANSI_CODEPAGE and over the choice kept by the window\n"
                "                   in $XDG_CONFIG_HOME/quenfold/codepage. The default is CP932.\n"
                "\nExit status: 0 when every file succeeded, 1 when a file failed, 2 on a usage error.\n");
}

}  // namespace

int main(int argc, char** argv)
{
    // A tag body and its picture are a few hundred kilobytes each, file after file: keep
    // such blocks in the heap for reuse instead of mapping and faulting in fresh pages for
    // every file.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("quenfold-tag");
    QCoreApplication::setApplicationVersion(QUENFOLD_VERSION);
    // Raw argv, not QCoreApplication::arguments(): file names need not be UTF-8.
    QStringList args = ArgumentsOf(argc, argv);
    args.removeFirst();
    if (args.isEmpty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        PrintUsage();
        return args.isEmpty() ? kUsage : kOk;
    }
    if (args[0] == "--version") {
        std::printf("quenfold-tag %s\n", QUENFOLD_VERSION);
        return kOk;
    }
    // --codepage applies to every command: taken out here, before a "--" that ends options.
    for (qsizetype i = 1; i < args.size() && args[i] != "--"; ++i) {
        QString name;
        if (args[i] == "--codepage") {
            if (i + 1 >= args.size()) {
                ReportUsage("--codepage needs a code page name");
                return kUsage;
            }
            name = args[i + 1];
            args.remove(i, 2);
        } else if (args[i].startsWith("--codepage=")) {
            name = args[i].mid(11);
            args.remove(i, 1);
        } else {
            continue;
        }
        if (!quenfold::IsKnownCodePage(name.toStdString())) {
            ReportUsage("unknown code page " + name);
            return kUsage;
        }
        quenfold::SetAnsiCodePageOverride(name.toStdString());
        --i;
    }
    auto command = MakeCommand(args[0]);
    if (!command) {
        ReportUsage("unknown command " + args[0]);
        return kUsage;
    }
    return command->Run(args.mid(1));
}
