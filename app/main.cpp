// Quenfold: the program entry. One file may be named on the command line.
//
//   quenfold [FILE]
//   quenfold --screenshot PATH [--tab NAME] [FILE]   renders the window offscreen to a PNG
#include <QApplication>
#include <QCommandLineParser>
#include <QPixmap>
#include <QTabWidget>

#include <cstdio>

#include "MainForm.h"
#include "TagFile.h"

using quenfold::TMainForm;

int main(int argc, char** argv)
{
    // A screenshot needs no display: render offscreen unless a platform is chosen.
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--screenshot" && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quenfold");
    QApplication::setApplicationDisplayName("Quenfold");

    QCommandLineParser parser;
    QCommandLineOption screenshot("screenshot", "Write a picture of the window to PATH and exit.", "PATH");
    QCommandLineOption tab("tab", "With --screenshot: the tab to show (General, ID3v1, ID3v2, LYRICS3).", "NAME");
    parser.addOption(screenshot);
    parser.addOption(tab);
    parser.addHelpOption();
    parser.addPositionalArgument("FILE", "The MP3 file to open.", "[FILE]");
    // Raw argv: a file name need not be UTF-8; its bytes go to the file layer unchanged.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromStdU16String(quenfold::FileNameToUtf16(argv[i])));
    }
    parser.process(arguments);

    // The first argument after the program name is the file; further ones are ignored.
    const QStringList files = parser.positionalArguments();
    TMainForm form(files.isEmpty() ? QString() : files.first());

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
