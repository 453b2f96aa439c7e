// The Edit menu and pop-up, the edit commands on text controls and on picture slots, the
// drop-down widths, and files dropped on the window.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTest>
#include <QUrl>

#include "FormFixture.h"
#include "ID3v2Text.h"

namespace quenfold {
namespace {

using test::WriteAll;

// Copies the bytes of a Bytes buffer into a QByteArray so they can be compared with a slot's
// PictureStream or put on the clipboard; an empty buffer gives an empty array.
QByteArray Q(const Bytes& b) { return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size())); }

// Helpers shared by the Edit tests. Each opens or focuses through the MainFormTest fixture's
// form_, so every call assumes the fixture has built the form.
class EditCommandsTest : public MainFormTest {
protected:
    // The enabled states of the Edit commands as a string of the letters U X C P D A 1 2 3
    // F N (Undo, Cut, Copy, Paste, Delete, Select all, the four copies, file name), each
    // letter when enabled and '-' when not.
    std::string States()
    {
        // Runs the Edit menu's handler before any flag is read, so the flags below are the ones it
        // sets for the present focus, tab and clipboard, not the ones left from an earlier call.
        form_->ActionEditExecute();
        // The order of this array fixes each letter's place in the result. In "-XCPDA-2-FN", for
        // example, Undo, Copy from ID3v1 and Copy from LYRICS3 are off and the rest are on.
        const std::pair<QAction*, char> actions[] = {
            {form_->ActionEditUndo, 'U'},   {form_->ActionEditCut, 'X'},      {form_->ActionEditCopy, 'C'},
            {form_->ActionEditPaste, 'P'},  {form_->ActionEditDelete, 'D'},   {form_->ActionEditSelectAll, 'A'},
            {form_->ActionEditv1to, '1'},   {form_->ActionEditv2to, '2'},     {form_->ActionEditLYRICS3to, '3'},
            {form_->ActionEditFileto, 'F'}, {form_->ActionEditFilename, 'N'},
        };
        std::string s;
        for (auto [a, letter] : actions) {
            // A disabled action gives '-' instead of its letter, so the string always has eleven
            // characters.
            s += a->isEnabled() ? letter : '-';
        }
        return s;
    }

    // A file with an ID3v1 and an ID3v2 tag (no LYRICS3), a picture of type 3 described.
    void OpenTagged()
    {
        // One picture, in slot 3 with description "front", so tests can copy from a filled slot
        // and paste into an empty one.
        ID3v2Tag v2;
        SetID3v2Frame(v2, "TIT2", u"Song");
        SetID3v2Frame(v2, "APIC", 3, u"front", ImageBytes(8, 8, "PNG"), false);
        ID3v1Tag v1;
        SetID3v1Field("One", "TIT2", v1);
        // No LYRICS3 tag is written, which is why '3' stays off in most rows of the state table.
        Open(MakeFile("a.mp3", &v2, &v1));
    }

    // Focus only counts if the form really took it. Because the ASSERT sits in a helper, a failure
    // ends the helper, not the calling test.
    void Focus(QWidget* w)
    {
        w->setFocus();
        ASSERT_EQ(form_->focusWidget(), w);
    }
};

// Table of focus and tab situations, each with the Edit states it must produce.
TEST_F(EditCommandsTest, EnabledStatesFollowFocusTabAndTags)
{
    OpenTagged();
    // Puts text on the clipboard so that Paste is available for text controls. Picture rows show
    // that text alone does not enable Paste for a picture slot.
    QApplication::clipboard()->setText("clip");
    struct Row {
        const char* what;
        std::function<void(TMainForm&)> setUp;
        const char* states;
    };
    const Row rows[] = {
        {"General tab, nothing focused", [](TMainForm&) {}, "---------F-"},
        {"ID3v1 title with all selected",
         [](TMainForm& f) {
             // ID3v1 tab: Copy from ID3v1 ('1') is off because it would copy onto itself, and '3'
             // is off because there is no LYRICS3 tag.
             f.PageCtrl->setCurrentWidget(f.v1TabSheet);
             f.v1Title->setFocus();
             f.v1Title->selectAll();
         },
         "-XCPDA-2-FN"},
        {"ID3v1 title, caret only, after an edit",
         [](TMainForm& f) {
             f.PageCtrl->setCurrentWidget(f.v1TabSheet);
             f.v1Title->setFocus();
             // The insert gives the edit an undo step, so 'U' is on. With no selection left, Cut,
             // Copy and Delete are off.
             f.v1Title->insert("x");
             f.v1Title->deselect();
         },
         "U--P-A-2-FN"},
        {"empty memo on the LYRICS3 tab",
         [](TMainForm& f) {
             // An empty memo offers Paste but not Select all, since there is nothing to select.
             f.PageCtrl->setCurrentWidget(f.LYRICSTabSheet);
             f.lyrLyrics->setFocus();
         },
         "---P--12-FN"},
        {"genre edit part with a selection",
         [](TMainForm& f) {
             f.PageCtrl->setCurrentWidget(f.v2TabSheet);
             f.v2Genre->setEditText("Rock");
             f.v2Genre->lineEdit()->setFocus();
             f.v2Genre->lineEdit()->selectAll();
         },
         "-XCPDA1--FN"},
        {"picture type on a filled slot",
         [](TMainForm& f) {
             f.PageCtrl->setCurrentWidget(f.v2TabSheet);
             // A filled slot allows Cut, Copy and Delete. Paste stays off while the clipboard
             // holds only text.
             f.v2PictureType->setFocus();
         },
         "-XC-D-1--FN"},
        {"picture type on an empty slot",
         [](TMainForm& f) {
             f.PageCtrl->setCurrentWidget(f.v2TabSheet);
             // Slot 4 has no picture, so nothing can be cut, copied or deleted.
             f.v2PictureType->setCurrentIndex(4);
             f.v2PictureType->setFocus();
         },
         "------1--FN"},
        {"LYRICS3 tab once its tab is modified",
         [](TMainForm& f) {
             f.PageCtrl->setCurrentWidget(f.v1TabSheet);
             // The LYRICS3 field gets text while the ID3v1 tab is shown. That is enough to enable
             // Copy from LYRICS3 ('3') with no focused control.
             f.lyrTitle->setText("typed");
         },
         "-------23FN"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Every row starts from the General tab with no focus, so one row's focus or tab never
        // leaks into the next. Field contents set by earlier rows do remain.
        form_->PageCtrl->setCurrentWidget(form_->GeneralTabSheet);
        if (QWidget* w = form_->focusWidget()) {
            w->clearFocus();
        }
        row.setUp(*form_);
        EXPECT_EQ(States(), row.states);
    }
}

// Runs one sequence of text commands against an edit box, a memo and the genre combo's edit part.
// All access goes through the Target lambdas, so the loop body is the same for all three.
TEST_F(EditCommandsTest, TextCommandsOnEditMemoAndGenre)
{
    OpenTagged();
    struct Target {
        const char* what;
        QWidget* focus;
        std::function<void(const QString&)> set;
        std::function<QString()> get;
        std::function<void()> selectAll;
    };
    TMainForm& f = *form_;
    // The lambdas capture f by reference. They are used only inside this test, while the form is
    // alive.
    const Target targets[] = {
        {"edit box", f.v2Title, [&](const QString& s) { f.v2Title->setText(s); }, [&] { return f.v2Title->text(); },
         [&] { f.v2Title->selectAll(); }},
        {"memo", f.v2Comments, [&](const QString& s) { f.v2Comments->setPlainText(s); },
         [&] { return f.v2Comments->toPlainText(); }, [&] { f.v2Comments->selectAll(); }},
        {"genre box", f.v2Genre, [&](const QString& s) { f.v2Genre->setEditText(s); },
         [&] { return f.v2Genre->currentText(); }, [&] { f.v2Genre->lineEdit()->selectAll(); }},
    };
    f.PageCtrl->setCurrentWidget(f.v2TabSheet);
    for (const Target& t : targets) {
        SCOPED_TRACE(t.what);
        t.set("hello");
        Focus(t.focus);
        f.ActionEditSelectAllExecute();
        f.ActionEditCopyExecute();
        EXPECT_EQ(QApplication::clipboard()->text(), "hello");
        EXPECT_EQ(t.get(), "hello");
        // Cut empties the control because Select all came before it.
        f.ActionEditCutExecute();
        EXPECT_EQ(t.get(), "");
        // One Undo brings back the whole text removed by Cut.
        f.ActionEditUndoExecute();
        EXPECT_EQ(t.get(), "hello");
        f.ActionEditSelectAllExecute();
        f.ActionEditDeleteExecute();
        EXPECT_EQ(t.get(), "");
        QApplication::clipboard()->setText("pasted");
        // Delete has just emptied the control, so Paste writes into an empty field.
        f.ActionEditPasteExecute();
        EXPECT_EQ(t.get(), "pasted");
        // Delete without a selection deletes nothing.
        f.ActionEditDeleteExecute();
        EXPECT_EQ(t.get(), "pasted");
    }
    // None of this touched the picture clipboard.
    EXPECT_EQ(f.PictureClipboard.IsLink, -1);
}

TEST_F(EditCommandsTest, PictureCopyPasteUndoAlternates)
{
    OpenTagged();
    TMainForm& f = *form_;
    // The stream of slot 3, which OpenTagged filled, is kept by value for comparisons after the
    // slots change.
    const QByteArray picture = f.Pictures[3].PictureStream;
    ASSERT_FALSE(picture.isEmpty());
    f.PageCtrl->setCurrentWidget(f.v2TabSheet);
    Focus(f.v2PictureType);

    f.ActionEditCopyExecute();
    EXPECT_EQ(f.PictureClipboard.PictureStream, picture);
    EXPECT_EQ(f.PictureClipboard.Description, "front");
    // Copying must not set the ID3v2 modified flag.
    EXPECT_FALSE(f.ID3v2Modified);  // a copy changes nothing

    f.v2PictureType->setCurrentIndex(4);
    f.ActionEditPasteExecute();
    EXPECT_EQ(f.Pictures[4].PictureStream, picture);
    // Compares what the two slots point to. The pasted tag data must match the source picture's
    // data.
    EXPECT_EQ(*f.ID3v2.pictures[4].data, *f.ID3v2.pictures[3].data);
    EXPECT_TRUE(f.ID3v2Modified);
    // PictureUndo.Type records the slot the last picture edit changed, here the slot pasted into.
    EXPECT_EQ(f.PictureUndo.Type, 4);

    // Undo empties type 4 and selects it, from wherever the selection is; Undo again redoes.
    f.v2PictureType->setCurrentIndex(0);
    // Undo acts on the recorded slot 4 even though slot 0 is selected, and it moves the selection
    // there.
    f.ActionEditUndoExecute();
    EXPECT_EQ(f.v2PictureType->currentIndex(), 4);
    EXPECT_TRUE(f.Pictures[4].PictureStream.isEmpty());
    EXPECT_FALSE(f.ID3v2.pictures[4].data);
    // A second Undo puts the paste back. Undo toggles between the two states instead of stepping
    // further back.
    f.ActionEditUndoExecute();
    EXPECT_EQ(f.Pictures[4].PictureStream, picture);
    EXPECT_TRUE(f.ID3v2.pictures[4].data);

    // Delete keeps the clipboard and can be undone, description and all.
    f.v2PictureType->setCurrentIndex(3);
    f.PictureClipboard = PictureData{};
    // Type and IsLink set to -1 mark the picture clipboard as holding nothing, the same state the
    // text-command test checks is left untouched.
    f.PictureClipboard.IsLink = f.PictureClipboard.Type = -1;
    // Unlike Cut, Delete leaves the picture clipboard empty; the undo record alone keeps the
    // removed picture.
    f.ActionEditDeleteExecute();
    EXPECT_FALSE(f.ID3v2.pictures[3].data);
    EXPECT_EQ(f.v2PictureMIME->text(), "");
    EXPECT_EQ(f.PictureClipboard.IsLink, -1);
    f.ActionEditUndoExecute();
    EXPECT_EQ(f.Pictures[3].PictureStream, picture);
    EXPECT_EQ(f.Pictures[3].Description, "front");
    EXPECT_EQ(f.v2PictureDesc->text(), "front");
}

TEST_F(EditCommandsTest, CutLinkPastesAsLinkAndEmptySlotsDoNothing)
{
    ID3v2Tag v2;
    // A linked picture in slot 5: the frame's data is the link text "cover.jpg", not image bytes.
    SetID3v2Frame(v2, "APIC", 5, u"", test::Utf16Le(u"cover.jpg", false), true);
    Open(MakeFile("a.mp3", &v2));
    TMainForm& f = *form_;
    f.PageCtrl->setCurrentWidget(f.v2TabSheet);
    ASSERT_EQ(f.v2PictureType->currentIndex(), 5);
    Focus(f.v2PictureType);
    // Cutting a link clears the URL check box and puts the link's text, not an image, on the
    // desktop clipboard.
    f.ActionEditCutExecute();
    EXPECT_FALSE(f.ID3v2.pictures[5].data);
    EXPECT_FALSE(f.v2URLCheck->isChecked());
    EXPECT_EQ(QApplication::clipboard()->text(), "cover.jpg");

    f.v2PictureType->setCurrentIndex(8);
    // Pasting the cut link into slot 8 keeps it a link, in the form state (IsLink 1) and in the
    // tag.
    f.ActionEditPasteExecute();
    EXPECT_EQ(f.Pictures[8].IsLink, 1);
    EXPECT_TRUE(f.v2URLCheck->isChecked());
    EXPECT_TRUE(f.ID3v2.pictures[8].IsLink());
    EXPECT_EQ(LinkText(f.ID3v2.pictures[8]), u"cover.jpg");

    // Cut and Delete of an empty slot leave the undo record alone.
    f.v2PictureType->setCurrentIndex(9);
    // Remember the undo record before acting on the empty slot 9.
    const int undoType = f.PictureUndo.Type;
    f.ActionEditCutExecute();
    // Neither command has anything to remove in an empty slot, so the undo record must keep its
    // type.
    f.ActionEditDeleteExecute();
    EXPECT_EQ(f.PictureUndo.Type, undoType);
}

TEST_F(EditCommandsTest, PicturesGoToAndComeFromTheDesktopClipboard)
{
    OpenTagged();
    TMainForm& f = *form_;
    f.PageCtrl->setCurrentWidget(f.v2TabSheet);
    Focus(f.v2PictureType);
    f.ActionEditCopyExecute();
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    // A picture copy reaches other programs twice: the raw bytes under image/png and a decoded
    // image of 8x8.
    EXPECT_EQ(mime->data("image/png"), f.Pictures[3].PictureStream);
    EXPECT_EQ(qvariant_cast<QImage>(mime->imageData()).size(), QSize(8, 8));

    // With nothing copied here, Paste takes what another program put there: JPEG bytes as
    // they are, any other image as PNG.
    f.PictureClipboard = PictureData{};
    // Empties the internal picture clipboard, so Paste must read the desktop clipboard instead.
    f.PictureClipboard.IsLink = f.PictureClipboard.Type = -1;
    const QByteArray jpeg = Q(ImageBytes(5, 7, "JPEG"));
    // Built on the heap because setMimeData hands ownership to the clipboard.
    auto* jpegMime = new QMimeData;
    jpegMime->setData("image/jpeg", jpeg);
    QApplication::clipboard()->setMimeData(jpegMime);
    // States() also reruns the enable handler, so this checks that JPEG data alone enables Paste.
    EXPECT_NE(States().find('P'), std::string::npos);
    f.v2PictureType->setCurrentIndex(6);
    f.ActionEditPasteExecute();
    // JPEG bytes are stored exactly as they were, and the tag records image/jpeg.
    EXPECT_EQ(f.Pictures[6].PictureStream, jpeg);
    EXPECT_EQ(f.ID3v2.pictures[6].mimeType, "image/jpeg");

    QImage image(3, 4, QImage::Format_RGB32);
    image.fill(Qt::green);
    // A plain image, not encoded bytes, is stored as PNG. Decoding the stream as PNG must give
    // back 3x4.
    QApplication::clipboard()->setImage(image);
    f.v2PictureType->setCurrentIndex(7);
    f.ActionEditPasteExecute();
    EXPECT_EQ(QImage::fromData(f.Pictures[7].PictureStream, "PNG").size(), QSize(3, 4));

    // Text is not a picture, so slot 8 stays empty.
    QApplication::clipboard()->setText("just text");
    f.v2PictureType->setCurrentIndex(8);
    f.ActionEditPasteExecute();
    EXPECT_TRUE(f.Pictures[8].PictureStream.isEmpty());
}

TEST_F(EditCommandsTest, MenusPopupAndDropDownWidths)
{
    TMainForm& f = *form_;
    QStringList menus;
    for (QAction* a : f.menuBar()->actions()) {
        menus << a->text();
    }
    // The menu bar titles, in order, with their mnemonics.
    EXPECT_EQ(menus, QStringList({QString::fromUtf8("ファイル(&F)"), QString::fromUtf8("編集(&E)"),
                                  QString::fromUtf8("設定(&O)"), QString::fromUtf8("ヘルプ(&H)")}));
    QStringList edit;
    for (QAction* a : f.Edit1->actions()) {
        // Each Edit item becomes "text, tab, shortcut", with "-" for a separator. The joined
        // string checks labels, shortcuts and separator places in one comparison.
        edit << (a->isSeparator() ? "-" : a->text() + "\t" + a->shortcut().toString());
    }
    EXPECT_EQ(edit.join("|"), QString::fromUtf8("元に戻す(&U)\tCtrl+Z|切り取り(&T)\tCtrl+X|コピー(&C)\tCtrl+C|"
                                                "貼り付け(&P)\tCtrl+V|削除(&D)\tCtrl+Del|-|すべて選択(&A)\tCtrl+A|-|"
                                                "ID3v&1からコピー\tCtrl+1|ID3v&2からコピー\tCtrl+2|LYRICS&3からコピー\tCtrl+3|"
                                                "ファイルからコピー(&F)\tCtrl+F|ファイル名からタイトルへコピー(&N)\tCtrl+N"));
    EXPECT_EQ(f.ActionEditCut->statusTip(), QString::fromUtf8("選択部分を切り取り，クリップボードに送る"));
    EXPECT_FALSE(f.ActionEditCut->icon().isNull());
    // Only the number of pop-up items is checked, not which ones.
    EXPECT_EQ(f.PopupMenu1->actions().size(), 8);

    // The pop-up moves the focus to the picture type, whatever had it.
    f.PageCtrl->setCurrentWidget(f.v2TabSheet);
    f.v2Title->setFocus();
    // The pop-up handler moves focus to the picture type combo even when another control was
    // focused.
    f.ActionOnPopupExecute();
    EXPECT_EQ(f.focusWidget(), f.v2PictureType);

    // The genre list is as wide as its longest name in the window's font, plus a scroll bar;
    // the version list (two rows) needs none.
    const int scrollBar = f.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, f.v2Genre);
    // Measures with the window's font, not the combo's, as the handler under test does.
    auto widest = [&](QComboBox* box) {
        int w = 0;
        for (int i = 0; i < box->count(); ++i) {
            w = std::max(w, QFontMetrics(f.font()).horizontalAdvance(box->itemText(i)));
        }
        return w;
    };
    f.ComboBoxOnDropDownActionExecute(f.v2Genre);
    // Width = widest genre name + 6 + scroll bar width. With only two rows, the version list gets
    // no scroll-bar allowance.
    EXPECT_EQ(f.v2Genre->view()->minimumWidth(), widest(f.v2Genre) + 6 + scrollBar);
    f.ComboBoxOnDropDownActionExecute(f.v2ID3VerComboBox);
    EXPECT_EQ(f.v2ID3VerComboBox->view()->minimumWidth(), widest(f.v2ID3VerComboBox) + 6);
    const int before = f.v2Genre->view()->minimumWidth();
    QFont big = f.font();
    big.setPointSize(big.pointSize() * 2);
    f.setFont(big);
    // The width is measured again at each drop-down, so a larger window font gives a wider list.
    f.ComboBoxOnDropDownActionExecute(f.v2Genre);
    EXPECT_GT(f.v2Genre->view()->minimumWidth(), before);
}

TEST_F(EditCommandsTest, GenreListClosedWithoutAChoiceKeepsTheText)
{
    ID3v2Tag v2;
    SetID3v2Frame(v2, "TCON", u"rock");
    Open(MakeFile("a.mp3", &v2));
    TMainForm& f = *form_;
    f.show();
    f.PageCtrl->setCurrentWidget(f.v2TabSheet);
    ASSERT_EQ(f.v2Genre->currentText(), "rock");
    // The popup is opened by a real mouse click, so the window must be active first.
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));  // the fault shows only in an active window
    // Opened with the mouse on its arrow, closed with Escape.
    QTest::mouseClick(f.v2Genre, Qt::LeftButton, {}, QPoint(f.v2Genre->width() - 6, f.v2Genre->height() / 2));
    ASSERT_TRUE(f.v2Genre->view()->isVisible());
    EXPECT_EQ(f.v2Genre->currentText(), "rock");
    QTest::keyClick(f.v2Genre->view(), Qt::Key_Escape);
    EXPECT_FALSE(f.v2Genre->view()->isVisible());
    EXPECT_EQ(f.v2Genre->currentText(), "rock");
    // Closing with Escape must neither change the genre text nor mark the tag modified.
    EXPECT_FALSE(f.ID3v2Modified);
    // A row chosen in the list does change it.
    f.v2Genre->showPopup();
    f.v2Genre->view()->setCurrentIndex(f.v2Genre->model()->index(f.v2Genre->findText("Jazz"), 0));
    // Return commits the row made current in the view. Only then do the text and the modified flag
    // change.
    QTest::keyClick(f.v2Genre->view(), Qt::Key_Return);
    EXPECT_EQ(f.v2Genre->currentText(), "Jazz");
    EXPECT_TRUE(f.ID3v2Modified);
}

// Drops, as the desktop delivers them: a file URL list dropped on a control.
class DropTest : public MainFormTest {
protected:
    // Sends a drag-enter and then a drop to the widget directly, the way a desktop drag arrives.
    // The QMimeData on the stack lasts long enough because sendEvent delivers at once.
    void Drop(QWidget* on, const QList<QUrl>& urls)
    {
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(on, &enter);
        // Only the drag-enter's acceptance is recorded; whether the drop event itself was accepted
        // is not checked.
        accepted_ = enter.isAccepted();
        QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(on, &drop);
    }
    void Drop(QWidget* on, const QString& path) { Drop(on, {QUrl::fromLocalFile(path)}); }

    // Result of the last Drop's drag-enter, read by the tests right after each Drop.
    bool accepted_ = false;
};

// Each row drops one file on one target, answers at most one question, and checks which of five
// outcomes followed.
TEST_F(DropTest, WhatEachTargetDoesWithEachExtension)
{
    enum Outcome { Loaded, Imported, Picture, Lyrics, Nothing };
    struct Row {
        const char* target;  // window, edit, panel, lyrics
        const char* name;
        // With a non-zero answer, that answer is queued and exactly one question with the row's
        // caption must be asked. With 0, no question may appear.
        int answer;  // 0: no question expected
        const char* caption;
        Outcome outcome;
    };
    const Row rows[] = {
        {"window", "SONG.MP3", 0, "", Loaded},
        {"window", "a.Mp3", 0, "", Loaded},
        {"edit", "x.RMP", 0, "", Loaded},
        {"window", "x.TAG", IDYES, "タグファイル 読み込み", Imported},
        {"window", "x.tag", IDNO, "タグファイル 読み込み", Loaded},
        {"window", "x.tag", IDCANCEL, "タグファイル 読み込み", Nothing},
        {"window", "cover.png", 0, "", Picture},
        {"edit", "cover.jpg", 0, "", Picture},
        {"window", "notes.txt", IDOK, "ファイル 読み込み", Loaded},
        {"window", "notes.txt", IDCANCEL, "ファイル 読み込み", Nothing},
        {"panel", "cover.jpg", 0, "", Picture},
        {"panel", "b.mp3", 0, "", Loaded},
        {"panel", "c.tag", IDOK, "画像設定", Picture},
        {"panel", "c.tag", IDCANCEL, "画像設定", Nothing},
        {"lyrics", "a.lyr", 0, "", Lyrics},
        {"lyrics", "A.TXT", 0, "", Lyrics},
        {"lyrics", "b.mp3", IDOK, "歌詞ファイル 読み込み", Lyrics},
        {"lyrics", "b.mp3", IDCANCEL, "歌詞ファイル 読み込み", Nothing},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.target) + " " + row.name);
        // A fresh form and empty answer queue for every row, so no row sees modified flags or
        // questions left by another.
        form_ = std::make_unique<TMainForm>();
        TestAnswers::Clear();
        ID3v2Tag doc;
        SetID3v2Frame(doc, "TIT2", u"Document");
        const QString document = MakeFile("doc.mp3", &doc);
        Open(document);
        // The dropped file: tags that tell it apart, whatever its extension.
        ID3v2Tag dropped;
        SetID3v2Frame(dropped, "TIT2", u"Dropped");
        // The dropped file always carries the title "Dropped", so loading and importing can be
        // told apart. For "x.TAG" with IDYES, FilePath stays doc.mp3 while the title becomes
        // "Dropped". With IDNO, FilePath becomes the dropped file.
        const QString path = MakeFile(row.name, &dropped);

        QWidget* on = form_.get();
        if (std::string(row.target) == "edit") {
            on = form_->v1Title;
        } else if (std::string(row.target) == "panel") {
            on = form_->v2PicturePanel;
        } else if (std::string(row.target) == "lyrics") {
            // Drops go to the viewport, the widget that receives drag events in a scroll area like
            // the memo.
            on = form_->lyrLyrics->viewport();
        }
        if (row.answer != 0) {
            TestAnswers::QueueBox(row.answer);
        }
        Drop(on, path);
        EXPECT_TRUE(accepted_);
        if (row.answer != 0) {
            ASSERT_EQ(TestAnswers::Asked().size(), 1u);
            EXPECT_EQ(TestAnswers::Asked()[0].caption, QString::fromUtf8(row.caption));
        } else {
            EXPECT_TRUE(TestAnswers::Asked().empty());
        }
        // The slot selected after the drop is where a picture outcome is looked for.
        const int type = form_->v2PictureType->currentIndex();
        switch (row.outcome) {
        case Loaded:
            EXPECT_EQ(form_->FilePath, path);
            EXPECT_EQ(form_->v2Title->text(), "Dropped");
            break;
        case Imported:
            EXPECT_EQ(form_->FilePath, document);
            EXPECT_EQ(form_->v2Title->text(), "Dropped");
            EXPECT_TRUE(form_->ID3v2Modified);
            EXPECT_EQ(form_->windowTitle(), "doc.mp3 (*Modified)");
            break;
        case Picture:
            EXPECT_EQ(form_->FilePath, document);
            // The slot's stream must be as long as the dropped file, so the file's bytes are taken
            // whole.
            EXPECT_EQ(form_->Pictures[static_cast<std::size_t>(type)].PictureStream.size(),
                      static_cast<qsizetype>(test::ReadAll(PathOf(path)).size()));
            EXPECT_TRUE(form_->ID3v2Modified);
            break;
        case Lyrics:
            EXPECT_EQ(form_->FilePath, document);
            EXPECT_FALSE(form_->lyrLyrics->toPlainText().isEmpty());
            EXPECT_TRUE(form_->LYRICS3Modified);
            break;
        case Nothing:
            EXPECT_EQ(form_->FilePath, document);
            EXPECT_EQ(form_->v2Title->text(), "Document");
            EXPECT_FALSE(form_->ID3v2Modified || form_->LYRICS3Modified);
            break;
        }
    }
}

TEST_F(DropTest, FirstOfSeveralAndNothingThatIsNotALocalFile)
{
    ID3v2Tag one;
    SetID3v2Frame(one, "TIT2", u"One");
    ID3v2Tag two;
    SetID3v2Frame(two, "TIT2", u"Two");
    const QString first = MakeFile("one.mp3", &one);
    const QString second = MakeFile("two.mp3", &two);
    // With two files dropped, only the first is opened.
    Drop(form_.get(), {QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
    EXPECT_EQ(form_->FilePath, first);

    // A web address, a folder and a file that is gone: refused, nothing changes, and an edit
    // box does not take the address as text.
    form_->PageCtrl->setCurrentWidget(form_->v2TabSheet);
    // A web address, a folder and a missing file, each dropped on the window and then on an edit
    // box.
    for (const QUrl& url : {QUrl("https://example.org/song.mp3"), QUrl::fromLocalFile(Path("")),
                            QUrl::fromLocalFile(Path("gone.mp3"))}) {
        SCOPED_TRACE(url.toString().toStdString());
        Drop(form_.get(), {url});
        EXPECT_FALSE(accepted_);
        Drop(form_->v2Artist, {url});
        EXPECT_FALSE(accepted_);
        EXPECT_EQ(form_->FilePath, first);
        // The artist edit stays empty, so the URL was not inserted as text.
        EXPECT_EQ(form_->v2Artist->text(), "");
        EXPECT_FALSE(form_->ID3v2Modified);
    }
}

TEST_F(DropTest, UnsavedEditsAreNotDroppedWithoutAQuestion)
{
    ID3v2Tag v2;
    SetID3v2Frame(v2, "TIT2", u"Old");
    const QString document = MakeFile("doc.mp3", &v2);
    Open(document);
    // Typing marks the document as modified before the drop.
    form_->v2Title->setText("typed");
    const QString other = MakeFile("other.mp3", &v2);
    // Cancel is queued for the one question the drop must ask. Afterwards the open file and the
    // typed text both remain.
    TestAnswers::QueueBox(IDCANCEL);
    Drop(form_.get(), other);
    ASSERT_EQ(TestAnswers::Asked().size(), 1u);
    EXPECT_EQ(form_->FilePath, document);
    EXPECT_EQ(form_->v2Title->text(), "typed");
}

}  // namespace
}  // namespace quenfold
