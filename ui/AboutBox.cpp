#include "AboutBox.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "AppIcon.h"
#include "VersionInfo.h"

namespace quenfold {

TAboutBox::TAboutBox(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QString::fromUtf8("バージョン情報"));
    setFixedSize(322, 255);
    setFont(QFont("MS Sans Serif", 8));

    Panel1 = new QFrame(this);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setGeometry(8, 8, 305, 197);
    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setGeometry(8, 8, 96, 96);
    ProgramIcon->setAlignment(Qt::AlignCenter);
    ProgramIcon->setScaledContents(true);
    ProductName = new QLabel("Quenfold", Panel1);
    ProductName->setGeometry(118, 17, 180, 23);
    QFont nameFont("Tahoma");
    nameFont.setPixelSize(15);
    nameFont.setBold(true);
    ProductName->setFont(nameFont);
    Version = new QLabel(QString::fromUtf8("バージョン"), Panel1);
    Version->setGeometry(118, 44, 180, 13);
    Copyright = new QLabel("Copyright", Panel1);
    // Two lines: the whole notice fits beside the icon.
    Copyright->setGeometry(118, 66, 180, 40);
    Copyright->setWordWrap(true);
    Copyright->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont serif("MS Serif");
    serif.setPixelSize(11);
    Copyright->setFont(serif);
    Comments = new QLabel(QString::fromUtf8("コメント"), Panel1);
    Comments->setGeometry(8, 120, 290, 65);
    Comments->setWordWrap(true);
    Comments->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    OKButton = new QPushButton("OK", this);
    OKButton->setGeometry(118, 216, 80, 32);
    OKButton->setDefault(true);
    OKButton->setFocus();
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    VersionInfo info;
    if (ReadVersionInfo(info)) {
        Version->setText(QString::asprintf("Version %d.%d.%d.%d", info.version[0], info.version[1], info.version[2], info.version[3]));
        Copyright->setText(info.LegalCopyright().value_or(QString()));
        Comments->setText(info.Comments().value_or(QString()));
        QPixmap icon = QuenfoldIcon().pixmap(96, 96);
        ProgramIcon->setPixmap(icon);
        // The tooltip gives the size of the pixmap actually returned, which can be smaller than 96
        // x 96 when the icon has no larger image.
        ProgramIcon->setToolTip(QString::asprintf("%dpx x %dpx", icon.width(), icon.height()));
        FreeVersionInfo(info);
    }
    if (owner != nullptr) {
        // Centred on the main window.
        QRect r = owner->window()->frameGeometry();
        // For a window at x 100 that is 800 wide, the 322-wide box goes to 100 + (800 - 322) / 2 =
        // 339.
        move(r.left() + (r.width() - width()) / 2, r.top() + (r.height() - height()) / 2);
    }
}

}  // namespace quenfold
