// Quenfold: the program entry. One file may be named on the command line.
//
//   quenfold [FILE]
//   quenfold --screenshot PATH [--tab NAME] [FILE]   renders the window offscreen to a PNG
#include <QApplication>
#include <QCommandLineParser>
#include <QPixmap>
#include <QTabWidget>

#include <cstdio>

#include "CommandLine.h"
#include "Japanese.h"
#include "MainForm.h"
#include "TagFile.h"
#include "Userlib.h"

using quenfold::TMainForm;

int main(int argc, char** argv)
{
    // A screenshot, the help and the version need no display: render offscreen unless a
    // platform is chosen.
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if ((a == "--screenshot" || a == "--help" || a == "-h" || a == "--version" || a == "-v") &&
            qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quenfold");
    QApplication::setApplicationVersion(QUENFOLD_VERSION);

    QCommandLineParser parser;
    parser.setApplicationDescription("Quenfold: an editor of the ID3v1, ID3v2 and LYRICS3 tags of one MP3 file.");
    QCommandLineOption screenshot("screenshot", "Write a picture of the window to PATH and exit.", "PATH");
    QCommandLineOption tab("tab", "With --screenshot: the tab to show (General, ID3v1, ID3v2, LYRICS3).", "NAME");
    parser.addOption(screenshot);
    parser.addOption(tab);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument("FILE", "The MP3 file to open. A name beginning with \"-\" is taken as a file when it exists, "
                                         "and any name after \"--\".", "[FILE]");
    // Raw argv: a file name need not be UTF-8; its bytes go to the file layer unchanged.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromStdU16String(quenfold::FileNameToUtf16(argv[i]));
    }
    const quenfold::CommandLine line = quenfold::SplitCommandLine(arguments, {"--screenshot", "--tab"});
    parser.process(line.options);
    // After --help: the help stays in English, as the man page made from it.
    quenfold::InstallJapaneseTranslations();
    const QString file = line.file;  // further names are ignored

    if (parser.isSet(screenshot)) {
        // Nobody answers boxes in this mode: they take their default button at once.
        quenfold::AnswerBoxesAtOnce(true);
    }
    TMainForm form(file);

    if (parser.isSet(screenshot)) {
        if (parser.isSet(tab)) {
            const QString name = parser.value(tab);
            for (int i = 0; i < form.PageCtrl->count(); ++i) {
                if (form.PageCtrl->tabText(i).remove('*').compare(name, Qt::CaseInsensitive) == 0) {
                    form.PageCtrl->setCurrentIndex(i);
                }
            }
        }
        form.show();
        QApplication::processEvents();
        const QPixmap picture = form.grab();
        if (!picture.save(parser.value(screenshot), "PNG")) {
            std::fprintf(stderr, "quenfold: cannot write %s\n", qUtf8Printable(parser.value(screenshot)));
            return 1;
        }
        return 0;
    }
    form.show();
    return QApplication::exec();
}
