// The window as a new user meets it on a Linux desktop: fields show their beginnings, the
// client area has its size, Qt's own texts are Japanese, the command line takes any file
// name, and a screenshot run never waits for an answer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextBlock>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

#include <sys/wait.h>

#include "AboutBox.h"
#include "CommandLine.h"
#include "FormFixture.h"
#include "ID3v2Text.h"
#include "Japanese.h"

namespace quenfold {
namespace {

TEST_F(MainFormTest, FilledFieldsShowTheirBeginning)
{
    ID3v2Tag v2;
    v2.versionChoice = 2;
    const std::u16string longText = u"東京の歌 — " + std::u16string(80, u'x') + u" the end";
    SetID3v2Frame(v2, "TIT2", longText);
    SetID3v2Frame(v2, "TDRC", u"2024-05-06");
    SetID3v2Frame(v2, "WXXX", u"https://example.org/" + std::u16string(100, u'p'), u"");
    SetID3v2Frame(v2, "APIC", 3, u"", ImageBytes(1000, 1000, "PNG"), false);
    ID3v1Tag v1;
    SetID3v1Field("A title of thirty bytes ......", "TIT2", v1);
    LYRICS3Tag l3;
    SetLYRICS3Field(std::string(200, 'L').c_str(), "ETT", l3);
    const std::string folder = "a folder with a long name " + std::string(60, 'f');
    std::filesystem::create_directories(dir_ / folder);
    auto file = dir_ / folder / (std::string(120, 'n') + ".mp3");
    test::WriteAll(file, test::MpegFrames(10));
    ASSERT_TRUE(WriteID3v2(file, v2));
    ASSERT_TRUE(WriteLYRICS3(file, l3));
    ASSERT_TRUE(WriteID3v1(file, v1));
    Open(QString::fromStdString(file.string()));
    ASSERT_TRUE(form_->v2PictureSize->text().startsWith("[1,000x1,000]"));
    int filled = 0;
    for (QLineEdit* edit : form_->findChildren<QLineEdit*>()) {
        if (!edit->text().isEmpty()) {
            ++filled;
            EXPECT_EQ(edit->cursorPosition(), 0) << edit->objectName().toStdString() << ": " << edit->text().toStdString();
        }
    }
    EXPECT_GT(filled, 20);
}

TEST_F(MainFormTest, WindowSizeTitlesAndLayout)
{
    TMainForm& f = *form_;
    f.show();
    // Below the menu bar: 647 x 423, the status bar included, and no size grip.
    EXPECT_EQ(f.width(), 647);
    EXPECT_EQ(f.height() - f.menuBar()->height(), 423);
    EXPECT_EQ(f.centralWidget()->height() + f.statusBar()->height(), 423);
    EXPECT_FALSE(f.statusBar()->isSizeGripEnabled());

    // The comments memo shows whole lines: below the document's top margin its viewport
    // holds two laid-out lines and no part of a third; the genre label keeps its distance.
    f.v2Comments->setPlainText("one\ntwo\nthree");
    QApplication::processEvents();
    const double line = f.v2Comments->document()->documentLayout()->blockBoundingRect(f.v2Comments->document()->firstBlock()).height();
    const double shown = f.v2Comments->viewport()->height() - f.v2Comments->document()->documentMargin();
    EXPECT_GE(shown, 2 * line);
    EXPECT_LT(shown, 2 * line + 1);
    f.PageCtrl->setCurrentWidget(f.v2TabSheet);
    QApplication::processEvents();
    for (QLabel* label : f.v2TabSheet->findChildren<QLabel*>()) {
        if (label->buddy() == f.v2Genre) {
            EXPECT_GE(f.v2Genre->geometry().left() - label->geometry().right(), 4);
        }
    }

    // The About box: its title exactly, and the copyright notice whole.
    TAboutBox box(&f);
    EXPECT_EQ(box.windowTitle(), QString::fromUtf8("バージョン情報"));
    const QRect needed = box.Copyright->fontMetrics().boundingRect(box.Copyright->geometry(), Qt::TextWordWrap,
                                                                   box.Copyright->text());
    EXPECT_LE(needed.height(), box.Copyright->height());
}

TEST(Desktop, QtTextsAreJapaneseAndTheFontIsAJapaneseGothic)
{
    ASSERT_TRUE(InstallJapaneseTranslations());
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes").remove("(&Y)").remove('&'), QString::fromUtf8("はい"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").remove("(&C)").remove('&'), QString::fromUtf8("キャンセル"));
    TMainForm form;
    if (!QFontDatabase::families().contains("IPAPGothic")) {
        GTEST_SKIP() << "IPAPGothic is not installed";
    }
    EXPECT_EQ(QFontInfo(form.v1Title->font()).family(), "IPAPGothic");
}

// The About box and the icon theme show one drawing: the theme's PNG, rendered from the SVG
// at build time, matches the window's own picture.
TEST(Desktop, AboutBoxIconIsTheThemeIcon)
{
    const QImage theme = QImage(QUENFOLD_THEME_ICON).convertToFormat(QImage::Format_ARGB32);
    const QImage own = QIcon(":/Icon_1.png").pixmap(256, 256).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(theme.size(), QSize(256, 256));
    ASSERT_EQ(own.size(), QSize(256, 256));
    int worst = 0;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const QRgb a = theme.pixel(x, y);
            const QRgb b = own.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        }
    }
    EXPECT_LE(worst, 8);
}

TEST(Desktop, AllFilesMeansEveryFile)
{
    for (const FilterList* list : {&MediaFilterList, &PictureFilterList, &LyricsFilterList, &TagFileFilterList}) {
        EXPECT_TRUE(FilterAccepts(list->back(), "README"));
        EXPECT_TRUE(FilterAccepts(list->back(), "song.mp3"));
    }
}

TEST(Desktop, CommandLineTakesAnyFileName)
{
    test::TempDir dir;
    test::WriteAll(dir / "-dash.mp3", test::MpegFrames(2));
    test::WriteAll(dir / "plain.mp3", test::MpegFrames(2));
    const QString folder = QString::fromStdString(dir.path().string());
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder));
    struct Row {
        QStringList arguments;
        QString file;
        QStringList options;
    };
    const Row rows[] = {
        {{"quenfold", "plain.mp3"}, folder + "/plain.mp3", {"quenfold"}},
        {{"quenfold", "./sub/../plain.mp3"}, folder + "/plain.mp3", {"quenfold"}},
        {{"quenfold", "-dash.mp3"}, folder + "/-dash.mp3", {"quenfold"}},
        {{"quenfold", "--", "-missing.mp3"}, folder + "/-missing.mp3", {"quenfold"}},
        {{"quenfold", "--screenshot", "out.png", "--tab", "ID3v2", "plain.mp3", "other.mp3"}, folder + "/plain.mp3",
         {"quenfold", "--screenshot", "out.png", "--tab", "ID3v2"}},
        {{"quenfold", "-x"}, "", {"quenfold", "-x"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.join(' ').toStdString());
        const CommandLine line = SplitCommandLine(row.arguments, {"--screenshot", "--tab"});
        EXPECT_EQ(line.file, row.file);
        EXPECT_EQ(line.options, row.options);
    }
    QDir::setCurrent(before);
}

// The program itself, run as scripts/run.sh runs it without a display: a broken picture's
// box is answered at once and its text goes to standard error.
TEST(Desktop, ScreenshotOfABrokenPictureFinishes)
{
    test::TempDir dir;
    ID3v2Tag v2;
    Bytes broken = ImageBytes(30, 30, "PNG");
    broken.resize(40);
    SetID3v2Frame(v2, "APIC", 3, u"", broken, false);
    test::WriteAll(dir / "a.mp3", test::MpegFrames(4));
    ASSERT_TRUE(WriteID3v2(dir / "a.mp3", v2));
    const std::string command = "cd " + test::ShellQuote(dir.path().string()) + " && timeout 60 " +
                                test::ShellQuote(QUENFOLD_APP) + " --screenshot shot.png --tab ID3v2 a.mp3 2>err.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);  // 124 would be the timeout
    EXPECT_TRUE(std::filesystem::file_size(dir / "shot.png") > 0);
    const Bytes err = test::ReadAll(dir / "err.txt");
    EXPECT_NE(std::string(err.begin(), err.end()).find("画像を表示できません。"), std::string::npos);
}

}  // namespace
}  // namespace quenfold
