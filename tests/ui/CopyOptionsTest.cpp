// Copying between the tabs and from another file, the file name as title, and the Option
// menu: font, Explorer-menu entry, code page; the Jump button and the UR&L check box.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QUrl>

#include <cstdlib>

#include "FormFixture.h"
#include "ID3v2Reader.h"
#include "ID3v2Text.h"

namespace quenfold {
namespace {

// Extends MainFormTest with a file holding ID3v1, ID3v2 and LYRICS3 tags. Each value names the tag
// it came from, so a copied field shows its source.
class CopyTest : public MainFormTest {
protected:
    // One file with all three tags, each tab's fields filled differently.
    void OpenAllKinds(const char* name = "doc.mp3")
    {
        ID3v1Tag v1;
        SetID3v1Field("v1 title", "TIT2", v1);
        SetID3v1Field("v1 artist", "TPE1", v1);
        SetID3v1Field("v1 album", "TALB", v1);
        SetID3v1Field("1999", "TYER", v1);
        SetID3v1Field("v1 comment", "COMM", v1);
        SetID3v1Field(17, "TCON", v1);  // Rock
        SetID3v1Field(4, "TRCK", v1);
        ID3v2Tag v2;
        // The title starts with a byte-order mark and runs past ID3v1's 30 bytes. The copy tests
        // see the mark dropped, and the save test sees the cut.
        SetID3v2Frame(v2, "TIT2", u"\uFEFF東京の歌 — a title of more than thirty bytes");
        SetID3v2Frame(v2, "TPE1", u"v2 artist");
        SetID3v2Frame(v2, "TALB", u"v2 album");
        SetID3v2Frame(v2, "TRCK", u"7");
        SetID3v2Frame(v2, "TYER", u"2024");
        SetID3v2Frame(v2, "TCON", u"Jazz");
        SetID3v2Frame(v2, "TCOM", u"v2 composer");
        SetID3v2Frame(v2, "COMM", u"v2 comment", u"");
        LYRICS3Tag l3;
        SetLYRICS3Field("l3 title", "ETT", l3);
        SetLYRICS3Field("l3 artist", "EAR", l3);
        SetLYRICS3Field("l3 album", "EAL", l3);
        SetLYRICS3Field("l3 info", "INF", l3);
        SetLYRICS3Field("l3 author", "AUT", l3);
        SetLYRICS3Field("words", "LYR", l3);
        // Going by the calls here, MakeFile takes the ID3v2, ID3v1 and LYRICS3 tags in that order.
        Open(MakeFile(name, &v2, &v1, &l3));
    }

    // The fields of one tab, in a fixed order, for comparison.
    QStringList Fields(QWidget* tab) const
    {
        // The expected lists in the tests below follow this order exactly.
        TMainForm& f = *form_;
        if (tab == f.v1TabSheet) {
            return {f.v1Title->text(), f.v1Artist->text(), f.v1Album->text(), f.v1AlbumTrack->text(),
                    f.v1Year->text(), f.v1Genre->currentText(), f.v1Comments->text()};
        }
        if (tab == f.v2TabSheet) {
            return {f.v2Title->text(), f.v2Artist->text(), f.v2Album->text(), f.v2AlbumTrack->text(),
                    f.v2Year->text(), f.v2Genre->currentText(), f.v2Comments->toPlainText(), f.v2Composer->text()};
        }
        // Any tab other than the ID3v1 and ID3v2 tabs is read as the LYRICS3 tab.
        return {f.lyrTitle->text(), f.lyrArtist->text(), f.lyrAlbum->text(), f.lyrAuthor->text(),
                f.lyrInfomation->toPlainText()};
    }
};

TEST_F(CopyTest, EachCommandIntoEachTab)
{
    const QString title = QString::fromUtf8("東京の歌 — a title of more than thirty bytes");
    struct Row {
        const char* what;
        void (TMainForm::*command)();
        int target;  // 1 ID3v1, 2 ID3v2, 3 LYRICS3
        QStringList expected;
    };
    // Fields the source tag lacks keep the target's value: the composer in ID3v2 from ID3v1, the
    // author in LYRICS3, and track, year and genre in ID3v1 from LYRICS3. The ID3v2 composer fills
    // the LYRICS3 author, and the ID3v2 comment fills its information field.
    const Row rows[] = {
        {"ID3v1 to ID3v2", &TMainForm::ActionEditv1toExecute, 2,
         {"v1 title", "v1 artist", "v1 album", "4", "1999", "Rock", "v1 comment", "v2 composer"}},
        {"ID3v1 to LYRICS3", &TMainForm::ActionEditv1toExecute, 3,
         {"v1 title", "v1 artist", "v1 album", "l3 author", "v1 comment"}},
        // The mark before the title goes; the text goes whole, longer than ID3v1 holds.
        {"ID3v2 to ID3v1", &TMainForm::ActionEditv2toExecute, 1,
         {title, "v2 artist", "v2 album", "7", "2024", "Jazz", "v2 comment"}},
        {"ID3v2 to LYRICS3", &TMainForm::ActionEditv2toExecute, 3,
         {title, "v2 artist", "v2 album", "v2 composer", "v2 comment"}},
        {"LYRICS3 to ID3v1", &TMainForm::ActionEditLYRICS3toExecute, 1,
         {"l3 title", "l3 artist", "l3 album", "4", "1999", "Rock", "l3 info"}},
        // Track, year and genre stay.
        {"LYRICS3 to ID3v2", &TMainForm::ActionEditLYRICS3toExecute, 2,
         {"l3 title", "l3 artist", "l3 album", "7", "2024", "Jazz", "l3 info", "v2 composer"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh form for each row, so copies and modified flags from the row before don't carry
        // over.
        form_ = std::make_unique<TMainForm>();
        OpenAllKinds();
        TMainForm& f = *form_;
        // Indexed by row.target, which runs from 1 to 3, so index 0 is never used.
        QWidget* tabs[] = {nullptr, f.v1TabSheet, f.v2TabSheet, f.LYRICSTabSheet};
        QWidget* target = tabs[row.target];
        f.PageCtrl->setCurrentWidget(target);
        (f.*row.command)();
        EXPECT_EQ(Fields(target), row.expected);
        // Only the target tab is marked; nothing reached the file.
        EXPECT_EQ(f.ID3v1Modified, row.target == 1);
        EXPECT_EQ(f.ID3v2Modified, row.target == 2);
        EXPECT_EQ(f.LYRICS3Modified, row.target == 3);
        // A modified tab's text starts with '*'.
        EXPECT_EQ(TabText(target).front(), QChar('*'));
    }
}

TEST_F(CopyTest, OtherTabsAndEqualTextsChangeNothing)
{
    OpenAllKinds();
    TMainForm& f = *form_;
    const QStringList v1 = Fields(f.v1TabSheet), v2 = Fields(f.v2TabSheet), l3 = Fields(f.LYRICSTabSheet);
    // The General tab is no copy target, and copying ID3v1 into itself is a no-op. Neither may
    // change a field or set a flag.
    for (QWidget* tab : {f.GeneralTabSheet, f.v1TabSheet}) {
        f.PageCtrl->setCurrentWidget(tab);
        f.ActionEditv1toExecute();
        if (tab == f.GeneralTabSheet) {
            f.ActionEditv2toExecute();
            f.ActionEditLYRICS3toExecute();
            f.ActionEditFilenameExecute();
        }
    }
    EXPECT_EQ(Fields(f.v1TabSheet), v1);
    EXPECT_EQ(Fields(f.v2TabSheet), v2);
    EXPECT_EQ(Fields(f.LYRICSTabSheet), l3);
    EXPECT_FALSE(f.ID3v1Modified || f.ID3v2Modified || f.LYRICS3Modified);

    // Copying texts that are already equal marks nothing.
    f.PageCtrl->setCurrentWidget(f.v2TabSheet);
    f.ActionEditLYRICS3toExecute();
    f.ActionEditLYRICS3toExecute();
    // The first copy already made the texts equal. The flag is cleared so that the third copy,
    // with nothing left to change, has to leave it false.
    f.ID3v2Modified = false;
    f.ActionEditLYRICS3toExecute();
    EXPECT_FALSE(f.ID3v2Modified);
}

TEST_F(CopyTest, GenreIntoID3v1)
{
    OpenAllKinds();
    TMainForm& f = *form_;
    f.PageCtrl->setCurrentWidget(f.v1TabSheet);
    struct Row {
        QString v2Genre;
        QString v1Genre;  // empty: no selection
    };
    const Row rows[] = {
        {"Rock", "Rock"},          // not "Rock & Roll"
        {"rock", "Rock"},          // as the tag spells it, found without regard to case
        {"My own genre", ""},      // typed freely: no selection
        {"Hard Rock", "Hard Rock"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.v2Genre.toStdString());
        ID3v2Tag v2;
        SetID3v2Frame(v2, "TCON", row.v2Genre.toStdU16String());
        // Each row writes a new ID3v2 tag to the file and reloads it, so the copy starts from that
        // row's genre.
        form_->ID3v2 = ID3v2Tag{};
        ASSERT_TRUE(WriteID3v2(PathOf(f.FilePath), v2));
        f.LoadFile(f.FilePath);
        f.ActionEditv2toExecute();
        if (row.v1Genre.isEmpty()) {
            // -1 is Qt's index for a combo box with no current item.
            EXPECT_EQ(f.v1Genre->currentIndex(), -1);
        } else {
            EXPECT_EQ(f.v1Genre->currentText(), row.v1Genre);
        }
        EXPECT_TRUE(f.ID3v1Modified);  // the selection moved, which no change event tells
    }
}

TEST_F(CopyTest, LongTitleIsShownWholeAndSavedCut)
{
    OpenAllKinds();
    TMainForm& f = *form_;
    f.PageCtrl->setCurrentWidget(f.v1TabSheet);
    f.ActionEditv2toExecute();
    EXPECT_EQ(f.v1Title->text(), QString::fromUtf8("東京の歌 — a title of more than thirty bytes"));
    ASSERT_TRUE(f.SaveFile(f.FilePath, false, true));
    ID3v1Tag saved;
    ASSERT_TRUE(ReadID3v1(PathOf(f.FilePath), saved));
    // Thirty bytes of the code page's text; the dash has no place in CP932 and becomes "?".
    const std::string expected = WideToAnsiReplacing(u"東京の歌 — a title of more than thirty bytes").substr(0, 30);
    EXPECT_EQ(FieldText(saved.title), expected);
}

// The title is the file name without the text after its last dot, and a name with no dot stays
// whole: "01 Song.name.mp3" gives "01 Song.name".
TEST_F(CopyTest, FileNameToTitle)
{
    struct Row {
        const char* file;
        const char* title;
    };
    for (const Row& row : {Row{"01 Song.name.mp3", "01 Song.name"}, Row{"NoDot", "NoDot"}}) {
        SCOPED_TRACE(row.file);
        form_ = std::make_unique<TMainForm>();
        OpenAllKinds(row.file);
        TMainForm& f = *form_;
        // The command fills the title of whichever tab is current.
        for (auto [tab, edit] : {std::pair<QWidget*, QLineEdit*>{f.v1TabSheet, f.v1Title}, {f.v2TabSheet, f.v2Title},
                                 {f.LYRICSTabSheet, f.lyrTitle}}) {
            f.PageCtrl->setCurrentWidget(tab);
            f.ActionEditFilenameExecute();
            EXPECT_EQ(edit->text(), row.title);
        }
    }
}

TEST_F(CopyTest, CopyFromFileSelectsTheImportedGenre)
{
    // 17 must select its entry by name. 255 is ID3v1's value for no genre, and it must select
    // index 0.
    for (int genre : {17, 255}) {
        SCOPED_TRACE(genre);
        form_ = std::make_unique<TMainForm>();
        // Removes answers queued by an earlier row, so the dialog answer queued below is the next
        // one used.
        TestAnswers::Clear();
        Open(MakeFile("doc.mp3", nullptr));
        ID3v1Tag v1;
        SetID3v1Field("From elsewhere", "TIT2", v1);
        SetID3v1Field(genre, "TCON", v1);
        const QString other = MakeFile("other.mp3", nullptr, &v1);
        TestAnswers::QueueDialog(other);
        form_->ActionEditFiletoExecute();
        // The document is still doc.mp3; only its fields were taken from other.mp3.
        EXPECT_EQ(form_->FilePath, Path("doc.mp3"));
        EXPECT_EQ(form_->v1Title->text(), "From elsewhere");
        EXPECT_EQ(form_->v1Genre->currentIndex(), genre == 17 ? form_->v1Genre->findText("Rock") : 0);
        EXPECT_TRUE(form_->ID3v1Modified);
    }
    // Cancelled: nothing happens.
    TestAnswers::QueueDialog(QString());
    form_->ID3v1Modified = false;
    form_->ActionEditFiletoExecute();
    EXPECT_FALSE(form_->ID3v1Modified);
}

TEST_F(MainFormTest, FontDialogStartsWithItsOwnFontAndTheWindowFollows)
{
    TMainForm& f = *form_;
    std::vector<QString> offered;
    bool confirm = true;
    // Stands in for the font dialog: it records the family offered and, when confirm is set,
    // returns a 20-point font.
    f.ChooseFont = [&](QFont& font) {
        offered.push_back(font.family());
        if (confirm) {
            font = QFont("DejaVu Serif", 20);
        }
        return confirm;
    };
    const QFont before = f.v1Title->font();
    confirm = false;
    f.ActionOptionFontExecute();
    EXPECT_EQ(f.v1Title->font(), before);
    confirm = true;
    f.ActionOptionFontExecute();
    EXPECT_EQ(f.v1Title->font().pointSize(), 20);
    EXPECT_EQ(f.lyrLyrics->font().pointSize(), 20);
    EXPECT_EQ(f.v2Genre->font().pointSize(), 20);
    // A third call shows which font the dialog starts from after a confirmed choice.
    f.ActionOptionFontExecute();
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_EQ(offered[0], "Tahoma");
    EXPECT_EQ(offered[1], "Tahoma");       // the cancelled choice was not kept
    EXPECT_EQ(offered[2], "DejaVu Serif");  // the last choice, not the window's font
}

TEST_F(MainFormTest, OptionMenuAndTheExplorerEntry)
{
    TMainForm& f = *form_;
    // The settings go to a folder inside the test's folder and are reset at the end, so no later
    // test sees them.
    SetSettingsFolder(dir_ / "config");
    QStringList shown;
    f.ActionOptionExecute();
    // Only visible items that are not separators are collected, in menu order.
    for (QAction* a : f.N9->actions()) {
        if (a->isVisible() && !a->isSeparator()) {
            shown << a->text();
        }
    }
    EXPECT_EQ(shown, QStringList({QString::fromUtf8("フォント(&F)..."), QString::fromUtf8("タイムスタンプを保持する(&K)"),
                                  QString::fromUtf8("文字コード(&C)")}));
    EXPECT_FALSE(f.ActionOptionFormats->isVisible());
    EXPECT_FALSE(f.ActionOptionAddMenu->isChecked());

    f.ActionOptionAddMenuExecute();
    EXPECT_TRUE(f.ActionOptionAddMenu->isChecked());
    EXPECT_TRUE(HasShellMenu(".mp3", "Quenfold"));
    // Only the action is unchecked here; the stored setting still says the entry is on.
    f.ActionOptionAddMenu->setChecked(false);
    f.ActionOptionExecute();  // the check mark is read from the store at each opening
    EXPECT_TRUE(f.ActionOptionAddMenu->isChecked());
    f.ActionOptionAddMenuExecute();
    EXPECT_FALSE(f.ActionOptionAddMenu->isChecked());
    EXPECT_FALSE(HasShellMenu(".mp3", "Quenfold"));
    SetSettingsFolder({});
}

TEST_F(MainFormTest, JumpOpensTheLinkOrAFileBesideTheDocument)
{
    Open(MakeFile("doc.mp3", nullptr));
    TMainForm& f = *form_;
    std::vector<QUrl> opened;
    // Records each URL opened. The empty text opens nothing, so the six texts give five calls.
    f.OpenUrl = [&](const QUrl& url) {
        opened.push_back(url);
        return false;  // a failure shows nothing
    };
    const QString longUrl = "https://example.org/" + QString(300, 'a');
    for (const QString& text : {QString("https://example.org/band?x=1"), QString("mailto:band@example.org"),
                                QString("notes.txt"), QString("/tmp/abs.txt"), QString(""), longUrl}) {
        f.v2URL->setText(text);
        f.ActionURLJumpExecute();
    }
    ASSERT_EQ(opened.size(), 5u);
    EXPECT_EQ(opened[0], QUrl("https://example.org/band?x=1"));
    EXPECT_EQ(opened[1], QUrl("mailto:band@example.org"));
    // A relative name is resolved in the document's folder.
    EXPECT_EQ(opened[2], QUrl::fromLocalFile(Path("notes.txt")));
    EXPECT_EQ(opened[3], QUrl::fromLocalFile("/tmp/abs.txt"));
    EXPECT_EQ(opened[4].toString(), longUrl);  // not cut
    // No message was shown, although each OpenUrl call reported failure.
    EXPECT_TRUE(TestAnswers::Asked().empty());
}

TEST_F(MainFormTest, UrlCheckSwitchesBetweenPictureAndLinkKeepingBoth)
{
    ID3v2Tag v2;
    const Bytes jpeg = ImageBytes(6, 6, "JPEG");
    SetID3v2Frame(v2, "APIC", 3, u"", jpeg, false);
    Open(MakeFile("doc.mp3", &v2));
    TMainForm& f = *form_;
    f.PageCtrl->setCurrentWidget(f.v2TabSheet);
    // Checking the box turns picture slot 3 into a link and shows the field for its text.
    // Pictures[3].IsLink holds 1 for a link and 0 for embedded data.
    f.v2URLCheck->click();
    EXPECT_TRUE(f.v2URLCheck->isChecked());
    EXPECT_FALSE(f.v2PictureData->isHidden());
    EXPECT_EQ(f.Pictures[3].IsLink, 1);
    EXPECT_TRUE(f.ID3v2Modified);
    f.v2PictureData->setText("cover.jpg");
    // Leaving the field commits the typed text into ID3v2.pictures[3] as the link.
    f.v2PictureDataExit();
    EXPECT_TRUE(f.ID3v2.pictures[3].IsLink());

    f.v2URLCheck->click();
    EXPECT_FALSE(f.v2URLCheck->isChecked());
    EXPECT_EQ(f.Pictures[3].IsLink, 0);
    // Clearing the box brings back the embedded JPEG and its MIME type, and checking it again
    // restores the typed link.
    EXPECT_EQ(*f.ID3v2.pictures[3].data, jpeg);
    EXPECT_EQ(f.v2PictureMIME->text(), "image/jpeg");
    f.v2URLCheck->click();
    EXPECT_EQ(LinkText(f.ID3v2.pictures[3]), u"cover.jpg");

    // While the tab is being filled a change is ignored.
    f.ID3v2Showing = true;
    // With ID3v2Showing set, the click changes the box, but the slot keeps the state it had.
    f.v2URLCheck->click();
    EXPECT_TRUE(f.v2URLCheck->isChecked());
    EXPECT_EQ(f.Pictures[3].IsLink, 1);
    f.ID3v2Showing = false;
}

// The code page chosen in the window: kept in the settings, used by the next read and by
// quenfold-tag, and overridden by the environment variable.
class CodePageTest : public MainFormTest {
protected:
    // Each test gets its own settings folder and drops the cached code page, so the next lookup
    // reads the store again.
    void SetUp() override
    {
        MainFormTest::SetUp();
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        ForgetLoadedAnsiCodePage();
    }
    void TearDown() override
    {
        ::unsetenv("QUENFOLD_ANSI_CODEPAGE");
        StoreAnsiCodePage("");
        ::setenv("XDG_CONFIG_HOME", "/nonexistent/quenfold-tests/config", 1);
        // The environment is put back to the pinned state from TestSupport.cpp, and the cache is
        // dropped again so later tests don't see this test's choice.
        ForgetLoadedAnsiCodePage();
        MainFormTest::TearDown();
    }
    QAction* Item(const char* name)
    {
        // The Option menu is opened each time, so the code page items reflect the current state.
        // Returns the action whose data equals name, or null.
        form_->ActionOptionExecute();
        for (QAction* a : form_->CodePageMenu->actions()) {
            if (a->data().toString() == name) {
                return a;
            }
        }
        return nullptr;
    }
};

TEST_F(CodePageTest, ChoiceRereadsTheFileAndIsKept)
{
    // "東京" in CP932 is "“Œ‹ž" in CP1252.
    ID3v1Tag v1;
    SetID3v1Field("\x93\x8C\x8B\x9E", "TIT2", v1);
    Open(MakeFile("doc.mp3", nullptr, &v1));
    TMainForm& f = *form_;
    EXPECT_EQ(f.v1Title->text(), QString::fromUtf8("東京"));
    // ASSERT stops the test before a missing item could be dereferenced below.
    ASSERT_NE(Item("CP932"), nullptr);
    EXPECT_TRUE(Item("CP932")->isChecked());

    // Choosing another code page rereads the file with it and writes the name, with a newline, to
    // the settings folder.
    Item("CP1252")->trigger();
    EXPECT_EQ(f.v1Title->text(), QString::fromUtf8("“Œ‹ž"));
    EXPECT_TRUE(Item("CP1252")->isChecked());
    EXPECT_EQ(test::ReadAll(dir_ / "config" / "quenfold" / "codepage"), test::B("CP1252\n"));
    ForgetLoadedAnsiCodePage();
    EXPECT_EQ(AnsiCodePage(), "CP1252");  // as the next run reads it

    // Unsaved edits are not lost to the re-read: Cancel keeps everything as it was.
    f.v1Artist->setText("typed");
    // The queued Cancel answers the question about unsaved edits, which stops both the switch and
    // the reread.
    TestAnswers::QueueBox(IDCANCEL);
    Item("CP932")->trigger();
    EXPECT_EQ(AnsiCodePage(), "CP1252");
    EXPECT_EQ(f.v1Artist->text(), "typed");
    EXPECT_TRUE(Item("CP1252")->isChecked());

    // The environment variable wins; the menu shows it and offers no choice.
    ::setenv("QUENFOLD_ANSI_CODEPAGE", "CP932", 1);
    EXPECT_TRUE(Item("CP932")->isChecked());
    // While the environment variable is set, the other code pages are disabled.
    EXPECT_FALSE(Item("CP1251")->isEnabled());
}

}  // namespace
}  // namespace quenfold
