// Opens one file in the main window, offscreen, and shows each of its tabs: what a user
// waits for between choosing a file and seeing it.
#include <QApplication>
#include <QTabWidget>

#include "MainForm.h"
#include "Userlib.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        return 2;
    }
    quenfold::AnswerBoxesAtOnce(true);
    quenfold::TMainForm form(QString::fromLocal8Bit(argv[1]));
    form.show();
    for (int i = 0; i < form.PageCtrl->count(); ++i) {
        form.PageCtrl->setCurrentIndex(i);
        QApplication::processEvents();
    }
    return 0;
}
