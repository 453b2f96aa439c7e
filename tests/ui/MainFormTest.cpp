// Tests of the real main window, headless: fixture files are loaded and the tabs checked.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>

#include "AboutBox.h"
#include "MutagenInterop.h"
#include "FileChange.h"
#include "ID3v1.h"
#include "ID3v2Reader.h"
#include "ID3v2Text.h"
#include "ID3v2Writer.h"
#include "Lyrics3.h"
#include "FormFixture.h"
#include "MainForm.h"
#include "TestSupport.h"
#include "Userlib.h"
#include "VersionInfo.h"

namespace quenfold {
namespace {

using test::B;
using test::Cat;
using test::TempDir;
using test::WriteAll;

// Checks the window as it is straight after construction, before any file is loaded: the title,
// the four tabs with General in front, the picture slots and undo record, and two menu shortcuts.
TEST_F(MainFormTest, StartsEmptyWithFourTabs)
{
    EXPECT_EQ(form_->windowTitle(), "Quenfold");
    ASSERT_EQ(form_->PageCtrl->count(), 4);
    EXPECT_EQ(form_->PageCtrl->tabText(3), "LYRICS3");
    EXPECT_EQ(form_->PageCtrl->currentWidget(), form_->GeneralTabSheet);
    // Each slot in Pictures carries its own index as its type, so slot 5 is picture type 5.
    EXPECT_EQ(form_->Pictures[5].Type, 5);
    // The undo record starts with IsLink at -1, unlike the 0 or 1 that LoadPicture later copies
    // into it.
    EXPECT_EQ(form_->PictureUndo.IsLink, -1);
    EXPECT_EQ(form_->ActionFileOpen->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_EQ(form_->ActionHelpAbout->shortcut(), QKeySequence("F12"));
}

// One file carrying all three tags and ten MPEG frames, then a bare file, to check every label on
// the General tab.
TEST_F(MainFormTest, GeneralTab)
{
    ID3v2Tag v2;
    // versionChoice 1 writes a 2.3 tag, which is why the version label reads 2.3.0.
    v2.versionChoice = 1;
    SetID3v2Frame(v2, "TIT2", u"t");
    ID3v1Tag v1;
    // A track number makes the ID3v1 tag version 1.1, since a 1.0 tag has no track field.
    SetID3v1Field(7, "TRCK", v1);
    LYRICS3Tag l3;
    SetLYRICS3Field("abc", "LYR", l3);
    Open(MakeFile("a.mp3", &v2, &v1, &l3));
    EXPECT_EQ(form_->gen_FileName->text(), "a.mp3");
    EXPECT_EQ(form_->gen_Folder->text(), QString::fromStdString(dir_.path().string()) + "/");
    auto size = std::filesystem::file_size(dir_ / "a.mp3");
    EXPECT_EQ(form_->gen_FileSize->text().toStdString(), FormatByteSize(static_cast<std::int64_t>(size)));
    EXPECT_EQ(form_->gen_v1Version->text(), "yes ( 1.1 )");
    EXPECT_EQ(form_->gen_v2Version->text(), "yes ( 2.3.0 )");
    // The tag size is read back from the file rather than written out, so the test does not depend
    // on how much padding the writer adds.
    EXPECT_EQ(form_->gen_v2Size->text(), QString::fromStdString(FormatThousands(GetID3v2Size(dir_ / "a.mp3"))) + " Bytes");
    EXPECT_EQ(form_->gen_v2Flags->text(), "0x00 ");
    EXPECT_EQ(form_->gen_v2Frames->text(), "1 Frames");
    EXPECT_EQ(form_->gen_lyrVersion->text(), "yes");
    EXPECT_EQ(form_->gen_lyrSize->text(), "47 Bytes");
    // The four header bytes are the first MPEG frame header that the fixture's MpegFrames writes.
    EXPECT_EQ(form_->MPEGGroupBox->title(), "MPEG Infomation (0xFFFB9064)");
    EXPECT_EQ(form_->gen_MpegVersion->text(), QString::fromUtf8("MPEG 1.0 Layer Ⅲ"));
    EXPECT_EQ(form_->gen_Bitrate->text(), "128 Kbits/s ");
    EXPECT_EQ(form_->gen_Freq->text(), "44100 Hz");
    EXPECT_EQ(form_->gen_Channel->text(), "joint stereo (12)");
    EXPECT_EQ(form_->gen_Extension->text(), "none");
    // 417 bytes is the integer part of 144 × 128000 / 44100 = 417.96, a frame without padding;
    // 1152 samples at 44100 Hz give 26.122 ms.
    EXPECT_EQ(form_->gen_Frame->text(), "417 bytes (26.122msecs)");
    // Ten frames last 10 × 26.122 ms = 0.26 s, which rounds down to 0 seconds.
    EXPECT_EQ(form_->gen_PlayTime->text(), "0:00 (0secs) 10frames");
    // The audio data is 10 × 417 = 4,170 bytes, shown as 4 KB and then in full bytes.
    EXPECT_EQ(form_->gen_DataSize->text(), "4 KB (4,170 Bytes)");
    EXPECT_EQ(form_->windowTitle(), "a.mp3");

    // A file without tags and without audio.
    WriteAll(dir_ / "plain.bin", Bytes(700, 0));
    // 700 zero bytes hold no frame sync, so the MPEG fields fall back to zero and every tag reads
    // as absent.
    Open(Path("plain.bin"));
    EXPECT_EQ(form_->gen_v1Version->text(), "none");
    EXPECT_EQ(form_->gen_v2Version->text(), "none");
    EXPECT_EQ(form_->gen_v2Size->text(), "0 Bytes");
    EXPECT_EQ(form_->gen_FileSize->text(), "700 Bytes");
    EXPECT_EQ(form_->gen_lyrSize->text(), "0 Bytes");
    EXPECT_EQ(form_->gen_Freq->text(), "0 Hz");
    // The caption has no leading star, so loading does not mark the General tab as edited.
    EXPECT_EQ(TabText(form_->GeneralTabSheet), "General");
}

// A single hand-built first frame carries a Xing header, so the frame count and play time come
// from that header and not from the four frames in the file.
TEST_F(MainFormTest, GeneralTabFlagsAndVbr)
{
    // A 2.3 tag with the unsync and extended-header flags, and a Xing header with quality.
    Bytes ext = {0, 0, 0, 6, 0, 0, 0, 0, 0, 7};
    // Flag byte 0xC0 sets the unsynchronisation bit (0x80) and the extended header bit (0x40) of a
    // 2.3 header; under ID3v2.3 the extended header's last four bytes give the padding size, shown
    // below as 7 Bytes.
    Bytes tag = test::Tag(3, Cat({ext, test::Frame(3, "TIT2", B(std::string_view("\0t", 2)))}), 0xC0);
    Bytes frame = {0xFF, 0xFB, 0x90, 0x54};  // joint stereo, mode extension 1
    // MPEG-1 stereo side information takes 32 bytes after the 4-byte header, so the Xing block
    // begins at offset 36, where a decoder looks for it.
    frame.resize(4 + 32, 0);
    for (std::uint8_t b : Bytes{'X', 'i', 'n', 'g', 0, 0, 0, 0x0F, 0, 0, 0x03, 0xE8, 0, 0x10, 0, 0}) {
        frame.push_back(b);
    }
    // Under the Xing layout these 100 bytes fill the seek table, so the four bytes pushed next
    // form the quality field that the bitrate label reports.
    frame.resize(frame.size() + 100, 1);
    for (std::uint8_t b : Bytes{0, 0, 0, 78}) {
        frame.push_back(b);
    }
    // The frame is padded to the full 417 bytes so the three MpegFrames after it line up on their
    // own frame boundaries.
    frame.resize(417, 0);
    WriteAll(dir_ / "x.mp3", Cat({tag, frame, test::MpegFrames(3)}));
    Open(Path("x.mp3"));
    EXPECT_EQ(form_->gen_v2Flags->text(), "0xC0 ( Unsync:ExtHead:)");
    EXPECT_EQ(form_->gen_v2PaddingSize->text(), "7 Bytes");
    EXPECT_TRUE(form_->gen_Bitrate->text().endsWith("(VBR Quality:78)")) << form_->gen_Bitrate->text().toStdString();
    EXPECT_EQ(form_->gen_Channel->text(), "joint stereo (8)");
    // 1000 frames × 26.122 ms = 26.1 s gives the 0:26 play time, far more than the four frames
    // actually present in the file.
    EXPECT_EQ(form_->gen_PlayTime->text(), "0:26 (26secs) 1000frames");
}

// Covers how ID3v1 fields are read and shown, the live byte-count hint under the edit fields, and
// how genre codes map to rows of the combo box.
TEST_F(MainFormTest, ID3v1TabFieldsGenreAndHints)
{
    ID3v1Tag v1;
    SetID3v1Field("Title", "TIT2", v1);
    SetID3v1Field("\x93\xFA\x96\x7B", "TPE1", v1);  // Japanese in the ANSI code page
    SetID3v1Field(17, "TCON", v1);
    SetID3v1Field(7, "TRCK", v1);
    Open(MakeFile("a.mp3", nullptr, &v1));
    EXPECT_EQ(form_->v1Title->text(), "Title");
    // The two stored bytes per character are decoded through the ANSI code page into two CJK
    // characters.
    EXPECT_EQ(form_->v1Artist->text(), QString::fromUtf16(u"\u65E5\u672C"));
    EXPECT_EQ(form_->v1AlbumTrack->text(), "7");
    EXPECT_EQ(form_->v1Genre->currentText(), "Rock");
    // Filling the fields during a load must not count as an edit.
    EXPECT_FALSE(form_->ID3v1Modified);

    struct Hint {
        QLineEdit* field;
        QString text;
        const char* hint;
        bool red;
    };
    // Each row edits one field and then checks the hint; the rows run in order and share state,
    // because the comment limit depends on the track field set by the rows before it.
    const Hint hints[] = {
        {form_->v1Title, "abc", "3 Byte(s) [Max 30 Byte(s)]", false},
        {form_->v1Artist, QString(10, QChar(0x65E5)), "20 Byte(s) [Max 30 Byte(s)]", false},
        {form_->v1Artist, QString(16, QChar(0x65E5)), "32 Byte(s) [Max 30 Byte(s)]", true},
        {form_->v1Year, "12345", "5 Byte(s) [Max 4 Byte(s)]", true},
        {form_->v1Comments, QString(29, 'c'), "29 Byte(s) [Max 28 Byte(s)]", true},
        {form_->v1AlbumTrack, "300", "Number 300 [Max Number 255]", true},
        {form_->v1AlbumTrack, "abc", "cannot input except a number. [Max Number 255]", true},
        {form_->v1AlbumTrack, "", "Number 0 [Max Number 255]", false},
        {form_->v1Comments, QString(29, 'd'), "29 Byte(s) [Max 30 Byte(s)]", false},  // the track is empty now
    };
    // setText fires the field's change handler, which rewrites the hint label and sets its red
    // style whenever the limit is passed.
    for (const Hint& h : hints) {
        h.field->setText(h.text);
        EXPECT_EQ(form_->v1HintLabel->text().toStdString(), h.hint);
        EXPECT_EQ(form_->v1HintLabel->styleSheet().contains("red"), h.red) << h.hint;
    }
    // The track still holds the empty text from the last row, so the hint for the comment field
    // should stay as it is.
    form_->v1AlbumTrack->setText("-5");
    EXPECT_EQ(form_->v1HintLabel->text(), "29 Byte(s) [Max 30 Byte(s)]");  // a negative number leaves it
    // Entering the genre combo, which has no byte limit, clears the hint.
    form_->v1Enter(form_->v1Genre);
    EXPECT_EQ(form_->v1HintLabel->text(), "");

    // Genre codes without a row, and the empty row.
    for (auto [code, row] : {std::pair{200, -1}, std::pair{255, 0}}) {
        ID3v1Tag g;
        SetID3v1Field(code, "TCON", g);
        Open(MakeFile("g.mp3", nullptr, &g));
        EXPECT_EQ(form_->v1Genre->currentIndex(), row) << code;
    }
    // With no ID3v1 tag at all, the genre selection and the track number are cleared as well.
    Open(MakeFile("none.mp3", nullptr));
    EXPECT_EQ(form_->v1Genre->currentIndex(), -1);
    EXPECT_EQ(form_->v1AlbumTrack->text(), "");
}

// Each edit puts a star on its own tab caption and on the window title, and enables Save.
TEST_F(MainFormTest, CaptionsFollowEdits)
{
    ID3v2Tag v2;
    SetID3v2Frame(v2, "TIT2", u"t");
    Open(MakeFile("a.mp3", &v2));
    EXPECT_FALSE(form_->ActionFileSave->isEnabled());
    form_->v1Title->setText("x");
    EXPECT_EQ(TabText(form_->v1TabSheet), "*ID3v1");
    EXPECT_EQ(form_->windowTitle(), "a.mp3 (*Modified)");
    EXPECT_TRUE(form_->ActionFileSave->isEnabled());
    form_->v2Artist->setText("y");
    EXPECT_EQ(TabText(form_->v2TabSheet), "*ID3v2");
    form_->lyrLyrics->setPlainText("la");
    EXPECT_EQ(TabText(form_->LYRICSTabSheet), "*LYRICS3");
    form_->gen_FileName->setText("b.mp3");
    EXPECT_EQ(TabText(form_->GeneralTabSheet), "*General");

    // Loading clears the tag tabs, but an edited file name stays marked.
    Open(form_->FilePath);
    EXPECT_EQ(TabText(form_->v1TabSheet), "ID3v1");
    EXPECT_EQ(TabText(form_->v2TabSheet), "ID3v2");
    EXPECT_EQ(TabText(form_->LYRICSTabSheet), "LYRICS3");
    EXPECT_EQ(TabText(form_->GeneralTabSheet), "*General");
    EXPECT_TRUE(form_->GeneralModified);
    EXPECT_EQ(form_->windowTitle(), "a.mp3 (*Modified)");
    EXPECT_FALSE(form_->ID3v1Modified || form_->ID3v2Modified || form_->LYRICS3Modified);
}

// Runs the Open command through queued answers: opening a tag file with no document loaded, then
// each branch of the import question, then the unsaved-changes question.
TEST_F(MainFormTest, OpenCommandAndTagFiles)
{
    ID3v2Tag doc;
    SetID3v2Frame(doc, "TIT2", u"Document");
    ID3v1Tag docV1;
    SetID3v1Field("keep", "TIT2", docV1);
    QString document = MakeFile("doc.mp3", &doc, &docV1);
    ID3v2Tag other;
    SetID3v2Frame(other, "TIT2", u"From tag file");
    SetID3v2Frame(other, "APIC", 4, u"back", ImageBytes(8, 8, "PNG"), false);
    // The ".Tag" file holds only an ID3v2 tag with a picture of type 4, and no audio.
    WriteID3v2(dir_ / "t.Tag", other);

    // No document yet: a tag file is opened as the document.
    TestAnswers::QueueDialog(Path("t.Tag"));
    form_->ActionFileOpenExecute();
    EXPECT_EQ(form_->FilePath, Path("t.Tag"));
    // Asked() records each dialog and box the form opened, so the test can check the kind and
    // filters it was called with.
    EXPECT_TRUE(TestAnswers::Asked().back().kind == TestAnswers::Request::Open);
    EXPECT_EQ(TestAnswers::Asked().back().filters, NameFilters(MediaFilterList));

    // Loading a real document changes how Open treats a tag file: it now asks whether to copy its
    // tags in.
    Open(document);
    // Cancel in the question leaves the document; Yes imports the tags.
    TestAnswers::QueueDialog(Path("t.Tag"));
    TestAnswers::QueueBox(IDCANCEL);
    form_->ActionFileOpenExecute();
    EXPECT_EQ(form_->v2Title->text(), "Document");
    const auto& question = TestAnswers::Asked().back();
    EXPECT_EQ(question.text, QString::fromUtf8("現在のファイルにタグをコピーしますか？"));
    EXPECT_EQ(question.caption, QString::fromUtf8("タグファイル 読み込み"));
    // Checks the Win32-style flag set passed to the message box, not just the text.
    EXPECT_EQ(question.flags, MB_YESNOCANCEL | MB_ICONQUESTION | MB_SETFOREGROUND);

    TestAnswers::QueueDialog(Path("t.Tag"));
    TestAnswers::QueueBox(IDYES);
    form_->ActionFileOpenExecute();
    // Importing keeps the document's path and marks the form as changed, rather than switching to
    // the tag file.
    EXPECT_EQ(form_->FilePath, document);
    EXPECT_EQ(form_->windowTitle(), "doc.mp3 (*Modified)");
    EXPECT_EQ(form_->v2Title->text(), "From tag file");
    EXPECT_EQ(form_->v1Title->text(), "keep");  // the tag file has no ID3v1 tag
    EXPECT_EQ(TabText(form_->v2TabSheet), "*ID3v2");
    EXPECT_EQ(TabText(form_->v1TabSheet), "ID3v1");
    // The picture type combo moves to the imported picture's type, and that slot now holds its
    // bytes.
    EXPECT_EQ(form_->v2PictureType->currentIndex(), 4);
    EXPECT_FALSE(form_->Pictures[4].PictureStream.isEmpty());

    // No, then the imported tags are unsaved: Cancel keeps the document, No drops them.
    TestAnswers::QueueDialog(Path("t.Tag"));
    TestAnswers::QueueBox(IDNO);
    TestAnswers::QueueBox(IDCANCEL);
    form_->ActionFileOpenExecute();
    EXPECT_EQ(form_->FilePath, document);
    EXPECT_EQ(TestAnswers::Asked().back().text, QString::fromUtf8("変更が保存されていません。保存しますか？"));
    TestAnswers::QueueDialog(Path("t.Tag"));
    TestAnswers::QueueBox(IDNO);
    TestAnswers::QueueBox(IDNO);
    form_->ActionFileOpenExecute();
    EXPECT_EQ(form_->FilePath, Path("t.Tag"));
    // An empty path from the dialog counts as a cancel and leaves the current document loaded.
    TestAnswers::QueueDialog("");
    form_->ActionFileOpenExecute();
    EXPECT_EQ(form_->FilePath, Path("t.Tag"));
}

// ImportTags copies ID3v1 and LYRICS3 tags from another file into the open document and marks
// those tabs as edited.
TEST_F(MainFormTest, ImportTagsTakesLyricsAndID3v1)
{
    Open(MakeFile("doc.mp3", nullptr));
    ID3v1Tag v1;
    SetID3v1Field("Imported", "TIT2", v1);
    SetID3v1Field(17, "TCON", v1);
    LYRICS3Tag l3;
    SetLYRICS3Field("[00:12]words", "LYR", l3);
    SetLYRICS3Field("img", "IMG", l3);
    // The source file is written with no ID3v2 tag, so the ID3v2 side must stay unmarked after the
    // import.
    MakeFile("src.mp3", nullptr, &v1, &l3);
    form_->ImportTags(Path("src.mp3"));
    EXPECT_EQ(form_->v1Title->text(), "Imported");
    EXPECT_EQ(form_->v1Genre->currentIndex(), -1);  // the record holds no tag of this file
    // The "[00:12]" prefix in the lyrics sets the time-stamp indicator to "yes".
    EXPECT_EQ(form_->lyrfTimeStamp->text(), "yes");
    EXPECT_EQ(form_->lyrImage->toPlainText(), "");  // IMG is not taken over
    EXPECT_EQ(TabText(form_->LYRICSTabSheet), "*LYRICS3");
    EXPECT_TRUE(form_->ID3v1Modified);
    EXPECT_FALSE(form_->ID3v2Modified);
}

// Reads LYRICS3 fields into the tab, checks the CR LF line ends, and then checks that a file with
// no LYRICS3 tag empties every field.
TEST_F(MainFormTest, Lyrics3Tab)
{
    LYRICS3Tag l3;
    SetLYRICS3Field("line one\r\nline two", "LYR", l3);
    SetLYRICS3Field("Title", "ETT", l3);
    SetLYRICS3Field("info", "INF", l3);
    Open(MakeFile("a.mp3", nullptr, nullptr, &l3));
    EXPECT_EQ(form_->lyrTitle->text(), "Title");
    // The CR LF pair becomes one line break in the editor, so there are two blocks; MemoText gives
    // back the original CR LF form.
    EXPECT_EQ(form_->lyrLyrics->document()->blockCount(), 2);
    EXPECT_EQ(MemoText(form_->lyrLyrics), "line one\r\nline two");
    EXPECT_EQ(form_->lyrfLyrics->text(), "yes");
    // No "[mm:ss]" stamp appears in these lyrics, unlike the import test.
    EXPECT_EQ(form_->lyrfTimeStamp->text(), "no");
    EXPECT_FALSE(form_->LYRICS3Modified);
    Open(MakeFile("b.mp3", nullptr));
    EXPECT_EQ(form_->lyrLyrics->toPlainText(), "");
    EXPECT_EQ(form_->lyrTitle->text(), "");
    EXPECT_EQ(form_->lyrfLyrics->text(), "no");
}

// Fills every text frame that the ID3v2 tab shows, then walks the version and encoding combos and
// one store and reshow cycle.
TEST_F(MainFormTest, ID3v2TabFields)
{
    ID3v2Tag v2;
    v2.versionChoice = 2;
    // encodingChoice 3 is shown as UTF-8; the combo changes below show that choice 1 is UTF-16 and
    // that index 2 of the 2.4 list maps to choice 3.
    v2.encodingChoice = 3;
    const std::pair<const char*, const char16_t*> texts[] = {
        {"TIT2", u"Title"}, {"TPE1", u"Artist"}, {"TPE2", u"Band"}, {"TALB", u"Album"}, {"TRCK", u"4"},
        {"TYER", u"2024"}, {"TCON", u"rock"}, {"TCOM", u"Composer"}, {"TOPE", u"Orig"}, {"TCOP", u"(C)"},
        {"TSSE", u"Enc"}, {"TENC", u"By"}};
    for (auto [id, text] : texts) {
        SetID3v2Frame(v2, id, text);
    }
    SetID3v2Frame(v2, "COMM", u"comment", u"cdesc");
    SetID3v2Frame(v2, "WXXX", u"http://x/", u"udesc");
    Open(MakeFile("a.mp3", &v2));
    EXPECT_EQ(form_->v2Title->text(), "Title");
    EXPECT_EQ(form_->v2Artist->text(), "Artist");
    // TPE2 has no edit field, so the form keeps its text in TPE2Text to write it back on store.
    EXPECT_EQ(form_->TPE2Text, "Band");
    EXPECT_EQ(form_->v2Album->text(), "Album");
    EXPECT_EQ(form_->v2AlbumTrack->text(), "4");
    EXPECT_EQ(form_->v2Year->text(), "2024");
    EXPECT_EQ(form_->v2Genre->currentIndex(), GenreRowForCode(17));  // "rock" selects "Rock"
    // The lower-case frame text selects the Rock row, yet the combo's edit text still shows the
    // text as stored.
    EXPECT_EQ(form_->v2Genre->currentText(), "rock");
    EXPECT_EQ(form_->v2Comments->toPlainText(), "comment");
    EXPECT_EQ(form_->v2CommentsDesc->text(), "cdesc");
    EXPECT_EQ(form_->v2Composer->text(), "Composer");
    EXPECT_EQ(form_->v2OrgArtist->text(), "Orig");
    EXPECT_EQ(form_->v2Copyright->text(), "(C)");
    EXPECT_EQ(form_->v2URL->text(), "http://x/");
    EXPECT_EQ(form_->v2URLDesc->text(), "udesc");
    EXPECT_EQ(form_->v2Encoder->text(), "Enc");
    EXPECT_EQ(form_->v2Encodedby->text(), "By");
    EXPECT_EQ(form_->v2ID3VerComboBox->currentText(), "v2.4.0");
    EXPECT_EQ(form_->v2TagEncodingComboBox->currentText(), "UTF-8");
    EXPECT_FALSE(form_->v2UnSyncCheckBox->isChecked());
    EXPECT_FALSE(form_->ID3v2Modified);

    // Version changes: UTF-8 becomes UTF-16 in 2.3 and stays so back in 2.4.
    form_->v2ID3VerComboBox->setCurrentIndex(0);
    form_->v2ID3VerComboBoxChange();
    EXPECT_EQ(form_->v2TagEncodingComboBox->count(), 2);
    EXPECT_EQ(form_->v2TagEncodingComboBox->currentText(), "UTF-16 (Unicode)");
    EXPECT_EQ(form_->ID3v2.encodingChoice, 1);
    EXPECT_EQ(form_->ID3v2.versionChoice, 1);
    EXPECT_TRUE(form_->ID3v2Modified);
    // Going back to 2.4 restores the three-entry list but keeps UTF-16 rather than returning to
    // UTF-8.
    form_->v2ID3VerComboBox->setCurrentIndex(1);
    form_->v2ID3VerComboBoxChange();
    EXPECT_EQ(form_->v2TagEncodingComboBox->count(), 3);
    EXPECT_EQ(form_->v2TagEncodingComboBox->currentText(), "UTF-16 (Unicode)");
    EXPECT_EQ(form_->ID3v2.versionChoice, 2);
    // Combo index 2 in the 2.4 list is UTF-8, which is stored as encodingChoice 3, not 2.
    form_->v2TagEncodingComboBox->setCurrentIndex(2);
    form_->v2TagEncodingComboBoxChange();
    EXPECT_EQ(form_->ID3v2.encodingChoice, 3);
    form_->v2UnSyncCheckBox->setChecked(true);
    EXPECT_TRUE(form_->ID3v2.unsyncChoice);

    // Storing: the year becomes TDRC in 2.4, an empty title empties its slot.
    form_->v2Title->setText("");
    form_->v2Genre->setEditText("My own genre");
    // StoreID3v2 moves the tab's fields into the form's ID3v2 record, which is what a save writes
    // out.
    form_->StoreID3v2();
    // An empty title leaves the slot's text pointer null, not an empty string.
    EXPECT_FALSE(form_->ID3v2.title.text);
    EXPECT_EQ(form_->ID3v2.year.header.Id(), "TDRC");
    EXPECT_EQ(SlotText(form_->ID3v2.genre.text, form_->ID3v2.genre.form, form_->ID3v2.genre.encoding), u"My own genre");
    // The band text kept in TPE2Text is written back into its slot, although no field shows it.
    EXPECT_EQ(SlotText(form_->ID3v2.band.text, form_->ID3v2.band.form, form_->ID3v2.band.encoding), u"Band");
    EXPECT_EQ(form_->ID3v2.encodingChoice, 3);  // put back after the store
    form_->ShowID3v2();
    // Reshowing a genre that matches no row leaves the index at -1 but keeps the typed text.
    EXPECT_EQ(form_->v2Genre->currentIndex(), -1);
    EXPECT_EQ(form_->v2Genre->currentText(), "My own genre");
}

// Covers how byte order marks in a UTF-16 title are handled, and the defaults the ID3v2 tab shows
// for a file without an ID3v2 tag.
TEST_F(MainFormTest, ID3v2TabMarksAndEmptyTag)
{
    // A UTF-16 title holding two marks loses only the first.
    Bytes title = Cat({Bytes{1}, test::Utf16Le(u"\uFEFFx")});
    // Encoding byte 1 marks the frame text as UTF-16 with a byte order mark.
    WriteAll(dir_ / "marks.mp3", Cat({test::Tag(3, test::Frame(3, "TIT2", title)), test::MpegFrames(2)}));
    Open(Path("marks.mp3"));
    EXPECT_EQ(form_->v2Title->text(), QString::fromUtf16(u"\uFEFFx"));

    // With no ID3v2 tag the tab shows 2.4, ISO-8859-1, and picture type 3 with an empty image.
    Open(MakeFile("none.mp3", nullptr));
    EXPECT_EQ(form_->v2Title->text(), "");
    EXPECT_EQ(form_->v2ID3VerComboBox->currentText(), "v2.4.0");
    EXPECT_EQ(form_->v2TagEncodingComboBox->currentText(), "ISO-8859-1");
    EXPECT_FALSE(form_->v2UnSyncCheckBox->isChecked());
    EXPECT_EQ(form_->v2PictureType->currentIndex(), 3);
    EXPECT_EQ(form_->v2PicturePanelCaption->text(), "no image \"Cover (front)\"");
    EXPECT_EQ(form_->v2PictureSize->text(), "[0x0] 0 Bytes");
    EXPECT_EQ(form_->v2PicturePanel->toolTip(), "[0x0] 0 Bytes");
    EXPECT_EQ(form_->v2PictureDesc->text(), "");
}

// Four picture types are filled, one of them a link, to check which type is chosen first, the size
// label, how the image is placed, and the GIF path.
TEST_F(MainFormTest, PicturesOfSeveralTypes)
{
    ID3v2Tag v2;
    const Bytes jpeg = ImageBytes(640, 480, "JPEG");
    const Bytes png = ImageBytes(1000, 1000, "PNG");
    const Bytes gif = B("GIF89a\x01\x00\x01\x00");
    SetID3v2Frame(v2, "APIC", 4, u"back", jpeg, false);
    SetID3v2Frame(v2, "APIC", 8, u"artist", png, false);
    SetID3v2Frame(v2, "APIC", 9, u"", gif, false, "image/gif");
    // Type 12 is written as a link, so its data is a file name that does not exist in the folder.
    SetID3v2Frame(v2, "APIC", 12, u"", test::Utf16Le(u"cover.png", false), true);
    Open(MakeFile("a.mp3", &v2));
    EXPECT_EQ(form_->v2PictureType->currentIndex(), 4);  // the lowest type present
    EXPECT_EQ(form_->v2PictureMIME->text(), "image/jpeg");
    EXPECT_EQ(form_->v2PictureDesc->text(), "back");
    EXPECT_EQ(form_->v2PictureSize->text().toStdString(), "[640x480] " + FormatByteSize(static_cast<std::int64_t>(jpeg.size())));
    // Placement of a landscape picture in the 220 x 220 client area.
    EXPECT_EQ(form_->v2PicturePanel->contentsRect().size(), QSize(220, 220));
    QRect r = form_->v2Picture->geometry().translated(-form_->v2PicturePanel->contentsRect().topLeft());
    EXPECT_EQ(r, QRect(2, 25, 216, 165));
    EXPECT_TRUE(form_->v2PictureData->isHidden());

    form_->v2PictureType->setCurrentIndex(8);
    form_->v2PictureTypeChange();
    EXPECT_EQ(form_->v2PictureMIME->text(), "image/png");
    EXPECT_TRUE(form_->v2PictureSize->text().startsWith("[1,000x1,000]"));
    // The 1000 × 1000 square picture takes up the whole client area.
    EXPECT_EQ(form_->v2Picture->geometry(), form_->v2PicturePanel->contentsRect());

    // Bytes that are neither JPEG nor PNG stay, with their MIME type, and show nothing.
    form_->v2PictureType->setCurrentIndex(9);
    form_->v2PictureTypeChange();
    EXPECT_EQ(form_->v2PictureMIME->text(), "image/gif");
    EXPECT_EQ(form_->v2PictureSize->text().toStdString(), "[0x0] " + FormatByteSize(static_cast<std::int64_t>(gif.size())));
    // Storing after a type switch copies the slot back; the bytes and MIME type must come through
    // unchanged.
    form_->StoreID3v2();
    EXPECT_EQ(*form_->ID3v2.pictures[9].data, gif);
    EXPECT_EQ(form_->ID3v2.pictures[9].mimeType, "image/gif");
    EXPECT_FALSE(form_->ID3v2Modified);  // choosing another type stores, but changes nothing
}

// Pictures stored as links load their image from the named file in the document's folder, and the
// link text is shown in place of the MIME type.
TEST_F(MainFormTest, LinkedPictures)
{
    QImage small(40, 80, QImage::Format_RGB32);
    small.fill(Qt::blue);
    // One small portrait image is saved under three extensions, so only the extension differs
    // between the three slots.
    small.save(Path("cover.png"), "PNG");
    small.save(Path("cover.jpeg"), "JPEG");
    small.save(Path("cover.jpg"), "JPEG");
    ID3v2Tag v2;
    SetID3v2Frame(v2, "APIC", 3, u"", test::Utf16Le(u"cover.png", false), true);
    SetID3v2Frame(v2, "APIC", 4, u"", test::Utf16Le(u"cover.jpeg", false), true);
    SetID3v2Frame(v2, "APIC", 5, u"", test::Utf16Le(u"cover.jpg", false), true);
    Open(MakeFile("a.mp3", &v2));
    // IsLink 1 marks a link slot: the picture bytes stay empty, and LinkStream holds the link as
    // read.
    ASSERT_EQ(form_->Pictures[3].IsLink, 1);
    EXPECT_TRUE(form_->Pictures[3].PictureStream.isEmpty());
    // The link as read (a mark, then the name) and its two-byte terminator.
    EXPECT_EQ(form_->Pictures[3].LinkStream.size(), (1 + 9) * 2 + 2);
    EXPECT_EQ(form_->v2PictureMIME->text(), "-->");
    EXPECT_EQ(form_->v2PictureData->text(), "cover.png");
    EXPECT_FALSE(form_->v2PictureData->isHidden());
    EXPECT_TRUE(form_->v2URLCheck->isChecked());
    EXPECT_TRUE(form_->v2PictureSize->text().startsWith("[40x80]"));
    // A portrait picture fills the height and is centred across.
    QRect r = form_->v2Picture->geometry().translated(-form_->v2PicturePanel->contentsRect().topLeft());
    // Height 216 fills the client area less the two 2-pixel margins, and the 110-pixel width is
    // centred in what is left.
    EXPECT_EQ(r, QRect((220 - 4 - 110) / 2, 2, 110, 216));

    form_->v2PictureType->setCurrentIndex(4);
    form_->v2PictureTypeChange();
    EXPECT_EQ(form_->v2PictureData->text(), "cover.jpeg");
    // The .jpeg file holds the same image, but only .jpg and .png names are loaded, so the size
    // shows 0x0.
    EXPECT_TRUE(form_->v2PictureSize->text().startsWith("[0x0]"));  // only .jpg and .png are shown
    form_->v2PictureType->setCurrentIndex(5);
    form_->v2PictureTypeChange();
    EXPECT_TRUE(form_->v2PictureSize->text().startsWith("[40x80]"));
}

// LoadPicture replaces a slot's bytes from a file, saves the old picture into the undo record, and
// redraws the tab without losing other edits.
TEST_F(MainFormTest, LoadPictureAndItsUndoRecord)
{
    ID3v2Tag v2;
    const Bytes first = ImageBytes(10, 10, "JPEG");
    SetID3v2Frame(v2, "APIC", 3, u"front", first, false);
    SetID3v2Frame(v2, "TIT2", u"Title");
    Open(MakeFile("a.mp3", &v2));
    form_->v2Artist->setText("edited");  // an unsaved edit that must survive the refill

    const Bytes second = ImageBytes(20, 10, "PNG");
    WriteAll(dir_ / "new.png", second);
    // The second argument is 0 for embedded bytes and 1 for a link; the third is the picture type
    // to fill.
    form_->LoadPicture(Path("new.png"), 0, 3);
    EXPECT_EQ(form_->Pictures[3].PictureStream.size(), static_cast<qsizetype>(second.size()));
    EXPECT_EQ(*form_->ID3v2.pictures[3].data, second);
    EXPECT_EQ(form_->ID3v2.pictures[3].mimeType, "image/png");
    // The undo record holds the old 10×10 JPEG together with its type, link flag and description,
    // so the replaced picture can be put back.
    EXPECT_EQ(form_->PictureUndo.PictureStream.size(), static_cast<qsizetype>(first.size()));
    EXPECT_EQ(form_->PictureUndo.Type, 3);
    EXPECT_EQ(form_->PictureUndo.IsLink, 0);
    EXPECT_EQ(form_->PictureUndo.Description, "front");
    // Only the file name is kept, not the folder.
    EXPECT_EQ(form_->PictureFileName, "new.png");
    EXPECT_TRUE(form_->ID3v2Modified);
    EXPECT_EQ(TabText(form_->v2TabSheet), "*ID3v2");
    EXPECT_EQ(form_->v2Artist->text(), "edited");
    EXPECT_EQ(form_->v2PictureMIME->text(), "image/png");

    // A link stores the file name only.
    form_->Pictures[6].IsLink = 1;
    form_->LoadPicture(Path("new.png"), 1, 6);
    EXPECT_TRUE(form_->ID3v2.pictures[6].IsLink());
    EXPECT_EQ(LinkText(form_->ID3v2.pictures[6]), u"new.png");

    // A GIF keeps its bytes in the slot and shows nothing.
    const Bytes gif = B("GIF89a\x02\x00\x02\x00");
    WriteAll(dir_ / "a.gif", gif);
    form_->LoadPicture(Path("a.gif"), 0, 7);
    EXPECT_EQ(form_->Pictures[7].PictureStream, QByteArray(reinterpret_cast<const char*>(gif.data()), static_cast<qsizetype>(gif.size())));
    EXPECT_EQ(form_->ID3v2.pictures[7].mimeType, "image/gif");
}

// A PNG cut short after its signature makes the decoder fail; the error is reported, and the rest
// of the load still runs.
TEST_F(MainFormTest, BrokenPictureReportsAndRefillGoesOn)
{
    ID3v2Tag v2;
    Bytes broken = ImageBytes(30, 30, "PNG");
    // 40 bytes keeps the PNG signature and the start of the header but none of the image data.
    broken.resize(40);  // the signature, then nothing usable
    SetID3v2Frame(v2, "APIC", 3, u"", broken, false);
    LYRICS3Tag l3;
    SetLYRICS3Field("after the picture", "LYR", l3);
    Open(MakeFile("a.mp3", &v2, nullptr, &l3));
    ASSERT_FALSE(TestAnswers::Asked().empty());
    EXPECT_EQ(TestAnswers::Asked().back().kind, TestAnswers::Request::Message);
    EXPECT_EQ(TestAnswers::Asked().back().flags & MB_ICONERROR, MB_ICONERROR);
    // A Japanese sentence before the decoder's own text.
    EXPECT_TRUE(TestAnswers::Asked().back().text.startsWith(QString::fromUtf8("画像を表示できません。")));
    // The lyrics come after the picture in the fill order, so their text shows that filling went
    // on past the failure.
    EXPECT_EQ(form_->lyrLyrics->toPlainText(), "after the picture");
    EXPECT_TRUE(form_->v2PictureSize->text().startsWith("[0x0]"));
}

// Checks version parsing for dotted strings of two and four parts, and the About box's fixed
// texts.
TEST(AboutBox, VersionAndIcon)
{
    VersionInfo info;
    ASSERT_TRUE(ReadVersionInfo(info, "2.1", {}));
    // Missing parts are padded with zeros, so "2.1" becomes 2.1.0.0.
    EXPECT_EQ(info.version, (std::array<int, 4>{2, 1, 0, 0}));
    ASSERT_TRUE(ReadVersionInfo(info, "1.2.3.4", {}));
    EXPECT_EQ(info.version, (std::array<int, 4>{1, 2, 3, 4}));
    FreeVersionInfo(info);
    // FreeVersionInfo resets all four parts to zero.
    EXPECT_EQ(info.version, (std::array<int, 4>{}));

    TAboutBox box(nullptr);
    EXPECT_EQ(box.windowTitle(), QString::fromUtf8("バージョン情報"));
    EXPECT_TRUE(box.Version->text().startsWith("Version "));
    // Three dots mean the box shows all four version parts.
    EXPECT_EQ(box.Version->text().count('.'), 3);
    EXPECT_EQ(box.ProgramIcon->toolTip(), "96px x 96px");
    EXPECT_FALSE(box.Copyright->text().isEmpty());
    EXPECT_TRUE(box.OKButton->isDefault());
}

// A save a crash interrupted is finished before the file is shown, and the user is told.
TEST_F(MainFormTest, OpeningFinishesAnInterruptedSave)
{
    // Writes a tag, then runs a save that stops part way, and checks that opening the file
    // completes it.
    ID3v2Tag v2;
    SetID3v2Frame(v2, "TIT2", u"Before");
    QString path = MakeFile("a.mp3", &v2);
    ID3v2Tag edit;
    ASSERT_TRUE(ReadID3v2(PathOf(path), edit));
    SetID3v2Frame(edit, "TIT2", u"After the crash");
    SetID3v2Frame(edit, "APIC", 3, u"", ImageBytes(200, 200, "PNG"), false);
    // The writer stops after the given number of steps, which fails the write and leaves a
    // pending-change note; -1 turns this off again.
    SetCrashAfterSteps(4);
    EXPECT_FALSE(WriteID3v2(PathOf(path), edit));
    SetCrashAfterSteps(-1);
    ASSERT_TRUE(PendingChangeNote(PathOf(path)));

    Open(path);
    // Exactly one box is shown: the notice that the save was finished, with no other question.
    ASSERT_EQ(TestAnswers::Asked().size(), 1u);
    EXPECT_EQ(TestAnswers::Asked()[0].text, QString::fromUtf8("前回中断された保存を完了しました。"));
    EXPECT_FALSE(PendingChangeNote(PathOf(path)));
    EXPECT_EQ(form_->v2Title->text(), "After the crash");
}

// ---------------------------------------------------------------------------------------
// Saving and the other file commands

// A save writes the kinds that were edited, alone: the others keep their bytes, and mutagen
// sees only the edited frame change.
TEST_F(MainFormTest, SaveWritesWhatWasEditedAndNothingElse)
{
    // Each case makes one edit; the check reads back the edited kind, and the loop then compares
    // the bytes of the kinds that were not edited.
    struct Case {
        const char* name;
        std::function<void(TMainForm&)> edit;
        std::function<void(const std::filesystem::path&)> check;
    };
    const Case cases[] = {
        {"ID3v1 title", [](TMainForm& f) { f.v1Title->setText("New v1"); },
         [](const std::filesystem::path& p) {
             ID3v1Tag v1;
             ASSERT_TRUE(ReadID3v1(p, v1));
             EXPECT_EQ(FieldText(v1.title), "New v1");
             EXPECT_EQ(FieldText(v1.artist), "v1 artist");
         }},
        {"ID3v2 title", [](TMainForm& f) { f.v2Title->setText("New v2"); },
         [](const std::filesystem::path& p) {
             ID3v2Tag v2;
             ASSERT_TRUE(ReadID3v2(p, v2));
             EXPECT_EQ(SlotText(v2.title.text, v2.title.form, v2.title.encoding), u"New v2");
         }},
        {"LYRICS3 lyrics", [](TMainForm& f) { SetMemoText(f.lyrLyrics, "[00:01]new words"); },
         [](const std::filesystem::path& p) {
             LYRICS3Tag l3;
             ASSERT_TRUE(ReadLYRICS3(p, l3));
             EXPECT_EQ(std::string(l3.lyr.data->begin(), l3.lyr.data->end()), "[00:01]new words");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ID3v2Tag v2;
        v2.versionChoice = 1;
        // encodingChoice 0 stores the artist with the accented é as ISO-8859-1, and its bytes must
        // come out unchanged when only the title is saved.
        v2.encodingChoice = 0;
        SetID3v2Frame(v2, "TIT2", u"Old v2");
        SetID3v2Frame(v2, "TPE1", u"Beyonc\u00E9");
        ID3v1Tag v1;
        SetID3v1Field("Old v1", "TIT2", v1);
        SetID3v1Field("v1 artist", "TPE1", v1);
        LYRICS3Tag l3;
        SetLYRICS3Field("[00:01]old words", "LYR", l3);
        const QString path = MakeFile("s.mp3", &v2, &v1, &l3);
        const auto file = PathOf(path);
        const Bytes before = test::ReadAll(file);
        // The ID3v2 size is taken before the save, to tell where the audio starts in the old
        // bytes.
        const std::int64_t head = GetID3v2Size(file);
        // MutagenDump may return nothing; each mutagen comparison below runs only when a dump
        // exists.
        auto mutagenBefore = test::MutagenDump(file);
        Open(path);
        c.edit(*form_);
        ASSERT_TRUE(form_->ActionFileSave->isEnabled());
        form_->ActionFileSaveExecute();
        // A save that works opens no box at all.
        EXPECT_TRUE(TestAnswers::Asked().empty()) << TestAnswers::Asked().back().text.toStdString();
        EXPECT_FALSE(form_->ActionFileSave->isEnabled());
        EXPECT_FALSE(form_->ID3v1Modified || form_->ID3v2Modified || form_->LYRICS3Modified);
        c.check(file);
        const Bytes after = test::ReadAll(file);
        if (std::string(c.name) != "ID3v2 title") {
            // The ID3v2 tag and the audio are the same bytes.
            EXPECT_TRUE(std::equal(before.begin(), before.begin() + head + 10 * 417, after.begin()));
            if (mutagenBefore) {
                EXPECT_EQ(test::MutagenDump(file), mutagenBefore);
            }
        } else {
            // ID3v1 and LYRICS3 at the end are the same bytes; mutagen sees the title alone change.
            EXPECT_TRUE(std::equal(before.end() - 128, before.end(), after.end() - 128));
            if (mutagenBefore) {
                auto was = test::MutagenFrames(*mutagenBefore);
                auto now = test::MutagenFrames(*test::MutagenDump(file));
                EXPECT_NE(now["TIT2"].find("New v2"), std::string::npos);
                was.erase("TIT2");
                now.erase("TIT2");
                EXPECT_EQ(now, was);  // the ISO-8859-1 artist keeps its encoding and bytes
            }
        }
        // The answer log is cleared and the file removed, so the next case starts with an empty
        // Asked() and a freshly written file.
        std::filesystem::remove(file);
        TestAnswers::Clear();
        TestAnswers::Enable(true);
    }
}

// Covers Save tag only, a save with a rename and kept time stamps, and a save with the time-stamp
// option off.
TEST_F(MainFormTest, SaveTagOnlyRenameAndTimeStamps)
{
    ID3v2Tag v2;
    SetID3v2Frame(v2, "TIT2", u"Title");
    ID3v1Tag v1;
    SetID3v1Field("v1", "TIT2", v1);
    const QString path = MakeFile("a.mp3", &v2, &v1);
    const Bytes audioFile = test::ReadAll(PathOf(path));
    Open(path);
    form_->v1Artist->setText("edited");
    // Save tag only: the tags alone, ID3v2 then ID3v1; the document stays marked.
    TestAnswers::QueueDialog(Path("a.Tag"));
    form_->ActionFileSaveTagExecute();
    // The proposed name is the document's name with the extension changed to .Tag.
    EXPECT_EQ(TestAnswers::Asked().back().proposedName, Path("a.Tag"));
    const Bytes tag = test::ReadAll(PathOf(Path("a.Tag")));
    // The tag file is exactly the ID3v2 tag followed by the 128-byte ID3v1 tag, with no audio in
    // between.
    ASSERT_EQ(tag.size(), static_cast<std::size_t>(GetID3v2Size(PathOf(Path("a.Tag"))) + 128));
    ID3v1Tag tagV1;
    ASSERT_TRUE(ReadID3v1(PathOf(Path("a.Tag")), tagV1));
    EXPECT_EQ(FieldText(tagV1.artist), "edited");
    EXPECT_EQ(test::ReadAll(PathOf(path)), audioFile);
    // Saving to a tag file does not count as saving the document, so its edit marks remain.
    EXPECT_TRUE(form_->ID3v1Modified);
    EXPECT_EQ(TabText(form_->v1TabSheet), "*ID3v1");

    // Rename and save, keeping the time stamps.
    struct timespec old[2] = {{1000000000, 5}, {1000000000, 7}};
    ::utimensat(AT_FDCWD, PathOf(path).c_str(), old, 0);
    form_->gen_FileName->setText("b.mp3");
    form_->ActionFileSaveExecute();
    EXPECT_FALSE(std::filesystem::exists(PathOf(path)));
    // The rename takes effect as part of the save, and the path and title follow the new name.
    EXPECT_EQ(form_->FilePath, Path("b.mp3"));
    EXPECT_EQ(form_->windowTitle(), "b.mp3");
    struct stat st {};
    ::stat(PathOf(Path("b.mp3")).c_str(), &st);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 7);
    ID3v1Tag saved;
    ASSERT_TRUE(ReadID3v1(PathOf(Path("b.mp3")), saved));
    EXPECT_EQ(FieldText(saved.artist), "edited");

    // Not kept: the file shows the time of the save.
    form_->ActionOptionKeepTimestamp->trigger();
    EXPECT_FALSE(form_->ActionOptionKeepTimestamp->isChecked());
    form_->v1Artist->setText("again");
    form_->ActionFileSaveExecute();
    ::stat(PathOf(Path("b.mp3")).c_str(), &st);
    EXPECT_GT(st.st_mtim.tv_sec, 1000000000);
}

// A save that fails on the rename or on writing must leave the file's bytes and the edit flag as
// they were.
TEST_F(MainFormTest, FailedSavesChangeNothing)
{
    ID3v1Tag v1;
    SetID3v1Field("v1", "TIT2", v1);
    const QString path = MakeFile("a.mp3", nullptr, &v1);
    // Creates a second file so that the rename has an existing name to run into.
    MakeFile("taken.mp3", nullptr);
    Open(path);
    const Bytes before = test::ReadAll(PathOf(path));
    // A rename onto an existing name: the system's reason, no tag written.
    form_->gen_FileName->setText("taken.mp3");
    form_->v1Title->setText("x");
    form_->ActionFileSaveExecute();
    ASSERT_FALSE(TestAnswers::Asked().empty());
    EXPECT_EQ(TestAnswers::Asked().back().caption, QString::fromUtf8("ファイル書き込み"));
    // The box shows the system's own text for the error code, under the write caption.
    EXPECT_EQ(TestAnswers::Asked().back().text, SystemErrorText(EEXIST));
    EXPECT_EQ(test::ReadAll(PathOf(path)), before);
    EXPECT_TRUE(form_->ID3v1Modified);
    // A read-only file.
    form_->gen_FileName->setText("a.mp3");
    // With the owner read-only, writing fails with EACCES under the save caption.
    std::filesystem::permissions(PathOf(path), std::filesystem::perms::owner_read);
    form_->ActionFileSaveExecute();
    EXPECT_EQ(TestAnswers::Asked().back().caption, QString::fromUtf8("ファイル セーブ"));
    EXPECT_EQ(TestAnswers::Asked().back().text, SystemErrorText(EACCES));
    EXPECT_EQ(test::ReadAll(PathOf(path)), before);
    // Gives the owner full rights back.
    std::filesystem::permissions(PathOf(path), std::filesystem::perms::owner_all);
}

// Each removal asks first; Cancel must leave the file's bytes as they are, OK removes the tag, and
// after all three only the bare audio is left.
TEST_F(MainFormTest, RemovalCommands)
{
    ID3v2Tag v2;
    SetID3v2Frame(v2, "TIT2", u"Title");
    SetID3v2Frame(v2, "APIC", 3, u"", ImageBytes(8, 8, "PNG"), false);
    ID3v1Tag v1;
    SetID3v1Field("v1", "TIT2", v1);
    LYRICS3Tag l3;
    SetLYRICS3Field("la", "LYR", l3);
    const QString path = MakeFile("a.mp3", &v2, &v1, &l3);
    const auto file = PathOf(path);
    Open(path);
    const Bytes before = test::ReadAll(file);
    struct Case {
        int kind;
        const char* question;
        std::function<bool()> present;
    };
    // Each case is a command (0 for ID3v1, 1 for ID3v2, 2 for LYRICS3), the question it must ask,
    // and a probe for the form's present flag.
    const Case cases[] = {
        {2, "LYRICS3v2.00を削除します。よろしいですか？", [&] { return form_->Lyrics3.present; }},
        {1, "ID3v2を削除します。よろしいですか？", [&] { return form_->ID3v2.present; }},
        {0, "ID3v1を削除します。よろしいですか？", [&] { return form_->ID3v1.present; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        auto run = [&] {
            c.kind == 0 ? form_->ActionFileRemoveID3v1Execute()
                        : c.kind == 1 ? form_->ActionFileRemoveID3v2Execute() : form_->ActionFileRemoveLYRICS3Execute();
        };
        // A fresh snapshot for each case, since earlier removals have already changed the file.
        const Bytes now = test::ReadAll(file);
        TestAnswers::QueueBox(IDCANCEL);
        run();
        EXPECT_EQ(TestAnswers::Asked().back().text, QString::fromUtf8(c.question));
        EXPECT_EQ(test::ReadAll(file), now);
        EXPECT_TRUE(c.present());
        TestAnswers::QueueBox(IDOK);
        run();
        EXPECT_FALSE(c.present());
    }
    // Removing ID3v2 also empties the picture slots the form holds.
    EXPECT_TRUE(form_->Pictures[3].PictureStream.isEmpty());
    // After all three removals the file equals the ten frames MakeFile wrote at the start.
    EXPECT_EQ(test::ReadAll(file), test::MpegFrames(10));
    EXPECT_NE(before, test::MpegFrames(10));
}

// Covers the picture and lyrics file commands: the proposed names, the overwrite question, and
// lyrics written back in the encoding they were read in.
TEST_F(MainFormTest, PictureAndLyricsFiles)
{
    ID3v2Tag v2;
    const Bytes png = ImageBytes(12, 9, "PNG");
    SetID3v2Frame(v2, "APIC", 10, u"", png, false);
    const QString path = MakeFile("song.mp3", &v2);
    Open(path);
    // Type 10 is chosen first, because Save picture writes the type shown in the combo.
    form_->v2PictureType->setCurrentIndex(10);
    form_->v2PictureTypeChange();
    // Save picture: the proposed name, the bytes as stored.
    TestAnswers::QueueDialog(Path("out.png"));
    form_->ActionFileSavePictureExecute();
    // The proposed name adds the picture type's label in brackets to the document's base name.
    EXPECT_EQ(TestAnswers::Asked().back().proposedName, Path("song_[Band,Orchestra].png"));
    EXPECT_EQ(test::ReadAll(PathOf(Path("out.png"))), png);
    // Load picture into a taken type asks first; Cancel changes nothing.
    const Bytes jpeg = ImageBytes(5, 5, "JPEG");
    WriteAll(PathOf(Path("in.jpg")), jpeg);
    TestAnswers::QueueDialog(Path("in.jpg"));
    // Type 10 already holds a picture, so the load asks first; Cancel must leave the form
    // unmarked.
    TestAnswers::QueueBox(IDCANCEL);
    form_->ActionFileLoadPictureExecute();
    EXPECT_FALSE(form_->ID3v2Modified);
    TestAnswers::QueueDialog(Path("in.jpg"));
    TestAnswers::QueueBox(IDOK);
    form_->ActionFileLoadPictureExecute();
    EXPECT_TRUE(form_->ID3v2Modified);
    EXPECT_EQ(Bytes(form_->Pictures[10].PictureStream.begin(), form_->Pictures[10].PictureStream.end()), jpeg);

    // Lyrics files come back in the encoding they were read in, with CR LF line ends.
    struct Lyrics {
        const char* name;
        QByteArray bytes;
    };
    const Lyrics files[] = {
        {"utf8.txt", QByteArray("\xEF\xBB\xBF") + QString::fromUtf8("一行目\r\n二行目").toUtf8()},
        {"utf16.txt", QByteArray("\xFF\xFE\x00\x4E\r\x00\n\x00\x8C\x4E", 10)},
        {"cp932.txt", QByteArray("\x88\xea\x8d\x73\x96\xda\r\n\x93\xf1", 10)},
    };
    for (const Lyrics& l : files) {
        SCOPED_TRACE(l.name);
        WriteAll(PathOf(Path(l.name)), Bytes(l.bytes.begin(), l.bytes.end()));
        TestAnswers::QueueDialog(Path(l.name));
        form_->ActionFileLoadLyricsExecute();
        EXPECT_TRUE(form_->LYRICS3Modified);
        // The CR LF pair reads as one line break in the editor.
        EXPECT_EQ(form_->lyrLyrics->toPlainText().count('\n'), 1);
        TestAnswers::QueueDialog(Path("back.txt"));
        form_->ActionFileSaveLyricsExecute();
        // The proposed lyrics file name is the document's base name with .txt.
        EXPECT_EQ(TestAnswers::Asked().back().proposedName, Path("song.txt"));
        const Bytes back = test::ReadAll(PathOf(Path("back.txt")));
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(back.data()), static_cast<qsizetype>(back.size())), l.bytes);
    }
}

// With no edits, close asks nothing; with edits, Cancel keeps the window open and Yes saves before
// closing.
TEST_F(MainFormTest, ClosingAsksOnlyWithUnsavedEdits)
{
    ID3v1Tag v1;
    SetID3v1Field("v1", "TIT2", v1);
    const QString path = MakeFile("a.mp3", nullptr, &v1);
    Open(path);
    EXPECT_TRUE(form_->close());
    EXPECT_TRUE(TestAnswers::Asked().empty());
    // The window is shown again after the first close, before the next edit and close.
    form_->show();
    form_->v1Title->setText("changed");
    TestAnswers::QueueBox(IDCANCEL);
    EXPECT_FALSE(form_->close());
    EXPECT_EQ(TestAnswers::Asked().back().text, QString::fromUtf8("変更が保存されていません。保存しますか？"));
    TestAnswers::QueueBox(IDYES);
    // IDYES saves the edit and then lets the close go ahead, so the title is read back from the
    // file.
    EXPECT_TRUE(form_->close());
    ID3v1Tag saved;
    ASSERT_TRUE(ReadID3v1(PathOf(path), saved));
    EXPECT_EQ(FieldText(saved.title), "changed");
}

}  // namespace
}  // namespace quenfold
