// Opens the files named in the main window, one after the other, offscreen, and shows each
// tab of each: what a user waits for between choosing a file and seeing it.
#include <QApplication>
#include <QTabWidget>

#include "MainForm.h"
#include "Userlib.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    quenfold::AnswerBoxesAtOnce(true);
    quenfold::TMainForm form;
    form.show();
    for (int f = 1; f < argc; ++f) {
        const QString path = QString::fromLocal8Bit(argv[f]);
        form.FilePath = path;
        form.LoadFile(path);
        for (int i = 0; i < form.PageCtrl->count(); ++i) {
            form.PageCtrl->setCurrentIndex(i);
            QApplication::processEvents();
        }
    }
    return 0;
}
