// The File menu's commands that write: Save, Save tag only, the removal commands, the picture
// and lyrics file commands, Keep time stamps, and the question about unsaved edits.
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTabWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "FileChange.h"
#include "ID3v2Reader.h"
#include "ID3v2Text.h"
#include "ID3v2Writer.h"
#include "MainForm.h"
#include "Userlib.h"

namespace quenfold {

namespace {

// Headings for a failed save, indexed by failedKind in SaveFile (0 ID3v1, 1 ID3v2, 2 LYRICS3); the
// heading goes on the first line, above the error text.
const char* const kSaveFailed[3] = {"ID3 Version 1 の書き込みに失敗しました。", "ID3 Version 2 の書き込みに失敗しました。",
                                    "LYRICS3 v2.00 の書き込みに失敗しました。"};

// Views the bytes as characters without copying them, so the view is only valid while b lives.
std::string_view Chars(const Bytes& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

// The bytes an ID3v1 or LYRICS3 field gets from its control: the stored bytes when the text
// is what they show, else the text in ISO-8859-1 (when the field was shown so and it fits)
// or the code page, where a character it cannot hold becomes "?".
std::string FieldBytes(const QString& text, std::string_view stored)
{
    const std::u16string wide = text.toStdU16String();
    // When the control still shows what the stored bytes decode to, the field keeps those bytes
    // unchanged, even where converting the text back would give other bytes.
    if (AnsiToWide(stored, false) == wide) {
        return std::string(stored);
    }
    if (auto bytes = WideToAnsiLike(wide, stored)) {
        return *bytes;
    }
    return WideToAnsiReplacing(wide);
}

// A LYRICS3 field without data counts as no stored bytes; the bytes are copied, so setting the
// field afterwards cannot change what FieldBytes compared against.
std::string Lyrics3Stored(const LYRICS3Field& f) { return f.data ? std::string(Chars(*f.data)) : std::string(); }

}  // namespace

// Writes to target; force also writes each present tag kind that has no edits, and keep puts back
// the access and write times read before anything changed. Returns true only when every step
// worked; any failure shows one message box.
bool TMainForm::SaveFile(const QString& target, bool force, bool keep)
{
    QString path = target;
    // Access test: a file that cannot be opened for writing (read-only, a folder, not a
    // regular file) stops the save before anything is done.
    {
        int fd = ::open(PathOf(path).c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
        int code = fd < 0 ? errno : 0;
        struct stat st {};
        // A file whose mode grants nobody a write is read-only here too, even for root.
        if (fd >= 0 && ::fstat(fd, &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
            code = EACCES;
        }
        if (fd >= 0) {
            ::close(fd);
        }
        // ENOENT is let through, so a target that does not exist yet, such as a new tag file, is
        // not rejected here.
        if (code != 0 && code != ENOENT) {
            CentredMessageBox(this, SystemErrorText(code), QString::fromUtf8("ファイル セーブ"), MB_ICONERROR | MB_SETFOREGROUND);
            return false;
        }
    }
    bool ok = true;
    QString error;
    FileFacts facts;
    // The times are read before the rename and the writes, so keep restores the times from before
    // the save; hadTimes is false when they cannot be read, and then keep is ignored.
    const bool hadTimes = GetFileFacts(PathOf(path), facts);

    // The rename of the document's file comes first; a save into it follows it.
    if (GeneralModified) {
        // The typed name in the old file's folder: for FilePath "/m/a.mp3" and the name "b.mp3"
        // this is "/m/b.mp3".
        const QString renamed = ExtractFilePath(FilePath) + gen_FileName->text();
        if (renamed != FilePath) {
            const std::filesystem::path from = PathOf(FilePath);
            const std::filesystem::path to = PathOf(renamed);
            // An existing file of the new name is never replaced.
            if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
                ok = false;
                error = SystemErrorText(errno);
            } else {
                // Only a save into the document's own file follows the rename; a save to another
                // target still writes there.
                if (path == FilePath) {
                    path = renamed;
                }
                FilePath = renamed;
            }
        }
        // After a failed rename the General tab keeps its caption and flag, and because ok is
        // false the tag steps below are skipped.
        if (ok) {
            PageCtrl->setTabText(PageCtrl->indexOf(GeneralTabSheet), "General");
            GeneralModified = false;
            UpdateTitle();
        }
    }

    // Save passes force false, so only edited kinds are written; Save tag only passes true, so
    // every present kind is copied.
    const bool v1 = ID3v1Modified || (ID3v1.present && force);
    const bool v2 = ID3v2Modified || (ID3v2.present && force);
    const bool l3 = LYRICS3Modified || (Lyrics3.present && force);
    int failedKind = -1;  // 0 ID3v1, 1 ID3v2, 2 LYRICS3
    if (ok && (v1 || v2 || l3)) {
        FileChange change;
        // An open failure is charged to the first kind to be written, in the order ID3v1, ID3v2,
        // LYRICS3.
        if (!change.Open(PathOf(path), true)) {
            ok = false;
            failedKind = v1 ? 0 : v2 ? 1 : 2;
            error = QString::fromStdString(change.Error());
        }
        std::optional<int> track;
        // An empty track field stores 0 through value_or; text that is not a number stops the save
        // before anything is staged, with no heading because failedKind stays -1.
        if (ok && v1 && !v1AlbumTrack->text().isEmpty()) {
            bool number = false;
            track = v1AlbumTrack->text().toInt(&number);
            if (!number) {
                ok = false;
                error = QString("'%1' is not a valid integer value").arg(v1AlbumTrack->text());
            }
        }
        if (ok && v1) {
            const std::pair<QLineEdit*, const char*> fields[] = {
                {v1Title, "TIT2"}, {v1Artist, "TPE1"}, {v1Album, "TALB"}, {v1Year, "TYER"}, {v1Comments, "COMM"}};
            const std::string_view stored[] = {FieldText(ID3v1.title), FieldText(ID3v1.artist), FieldText(ID3v1.album),
                                               FieldText(ID3v1.year), FieldText(ID3v1.comment)};
            // stored holds views into ID3v1, so all five conversions finish before SetID3v1Field
            // changes the fields those views read.
            std::string bytes[5];
            for (int i = 0; i < 5; ++i) {
                bytes[i] = FieldBytes(fields[i].first->text(), stored[i]);
            }
            for (int i = 0; i < 5; ++i) {
                SetID3v1Field(bytes[i].c_str(), fields[i].second, ID3v1);
            }
            const int row = v1Genre->currentIndex();
            // A row outside GenreTable, including -1 when nothing is selected, stores genre code
            // 255.
            SetID3v1Field(row >= 0 && row < static_cast<int>(GenreTable.size()) ? GenreTable[static_cast<std::size_t>(row)].code : 255,
                          "TCON", ID3v1);
            SetID3v1Field(track.value_or(0), "TRCK", ID3v1);
            StageID3v1(change, ID3v1);
        }
        std::vector<std::string> dropped;
        if (ok && v2) {
            const int row = v2TagEncodingComboBox->currentIndex();
            // Combo rows map to encoding bytes 0, 1 and 3: row 2 becomes 3, and -1 (no selection)
            // becomes 0.
            ID3v2.encodingChoice = static_cast<std::uint8_t>(row == 2 ? 3 : std::max(row, 0));
            StoreID3v2();  // also takes the version and unsynchronisation choices
            if (!StageID3v2(change, ID3v2, &dropped)) {
                ok = false;
                failedKind = 1;
                error = QString::fromStdString(LastChangeError());
            }
        }
        if (ok && l3) {
            // Each control is paired with its field; ids below must keep the same order.
            const std::pair<QString, LYRICS3Field*> fields[] = {
                {MemoText(lyrLyrics), &Lyrics3.lyr},    {MemoText(lyrInfomation), &Lyrics3.inf}, {lyrAuthor->text(), &Lyrics3.aut},
                {lyrArtist->text(), &Lyrics3.ear}, {lyrAlbum->text(), &Lyrics3.eal},       {lyrTitle->text(), &Lyrics3.ett}};
            const char* ids[] = {"LYR", "INF", "AUT", "EAR", "EAL", "ETT"};
            for (int i = 0; i < 6; ++i) {
                const std::string bytes = FieldBytes(fields[i].first, Lyrics3Stored(*fields[i].second));
                SetLYRICS3Field(bytes.c_str(), ids[i], Lyrics3);
            }
            if (!StageLYRICS3(change, Lyrics3)) {
                ok = false;
                failedKind = 2;
                error = QString::fromStdString(LastChangeError());
            }
        }
        // Every kind goes in one change of the file: all of them or none.
        if (ok && !change.Commit()) {
            ok = false;
            // A commit failure is charged to the first kind written, just as an open failure is.
            failedKind = v1 ? 0 : v2 ? 1 : 2;
            error = QString::fromStdString(change.Error());
        }
        // Modified flags and tab marks are cleared only after a successful commit; after a failure
        // they stay set, so the edits can be saved again.
        if (ok) {
            if (v1) {
                ID3v1Modified = false;
                PageCtrl->setTabText(PageCtrl->indexOf(v1TabSheet), "ID3v1");
            }
            if (v2) {
                ID3v2Modified = false;
                PageCtrl->setTabText(PageCtrl->indexOf(v2TabSheet), "ID3v2");
            }
            if (l3) {
                LYRICS3Modified = false;
                PageCtrl->setTabText(PageCtrl->indexOf(LYRICSTabSheet), "LYRICS3");
            }
        }
        if (failedKind >= 0) {
            error = QString::fromUtf8(kSaveFailed[failedKind]) + "\n" + error;
        }
    }

    // Times are restored after the commit because writing changes them; if this fails, the save
    // reports failure even though the tags were written.
    if (ok && keep && hadTimes && !SetFileTimes(PathOf(path), facts.access, facts.write)) {
        ok = false;
        error = SystemErrorText(errno);
    }
    if (!ok) {
        CentredMessageBox(this, error, QString::fromUtf8("ファイル書き込み"), MB_ICONERROR | MB_SETFOREGROUND);
    }
    // Save is disabled after a failure as well; ActionFileExecute enables it again from the
    // modified flags.
    ActionFileSave->setEnabled(false);
    UpdateTitle();
    return ok;
}

// After a successful save the file is read again, so the form shows what was written; the picture
// type selection is kept across LoadFile and applied again.
void TMainForm::ActionFileSaveExecute()
{
    if (!SaveFile(FilePath, false, ActionOptionKeepTimestamp->isChecked())) {
        return;
    }
    const int type = v2PictureType->currentIndex();
    LoadFile(FilePath);
    v2PictureType->setCurrentIndex(type);
    v2PictureTypeChange();
}

void TMainForm::ActionFileSaveTagExecute()
{
    // Proposes the typed name with the extension .Tag, next to the document's file.
    QString name = ChangeFileExt(ExtractFilePath(FilePath) + gen_FileName->text(), ".Tag");
    if (!ShowSaveDialog(this, name, TagFileFilterList)) {
        return;
    }
    // Writing to another file must not mark the document as saved, so the four flags and tab
    // captions are put back after SaveFile clears them; SaveFile reports its own errors.
    const bool flags[4] = {GeneralModified, ID3v1Modified, ID3v2Modified, LYRICS3Modified};
    QWidget* const tabs[4] = {GeneralTabSheet, v1TabSheet, v2TabSheet, LYRICSTabSheet};
    QString captions[4];
    for (int i = 0; i < 4; ++i) {
        captions[i] = PageCtrl->tabText(PageCtrl->indexOf(tabs[i]));
    }
    SaveFile(name, true, true);
    GeneralModified = flags[0];
    ID3v1Modified = flags[1];
    ID3v2Modified = flags[2];
    LYRICS3Modified = flags[3];
    for (int i = 0; i < 4; ++i) {
        PageCtrl->setTabText(PageCtrl->indexOf(tabs[i]), captions[i]);
    }
    UpdateTitle();
}

// kind selects the tag and both text tables: the three actions below pass 0 for ID3v1, 1 for ID3v2
// and 2 for LYRICS3.
void TMainForm::RemoveTag(int kind)
{
    static const char* const kQuestions[3] = {"ID3v1を削除します。よろしいですか？", "ID3v2を削除します。よろしいですか？",
                                              "LYRICS3v2.00を削除します。よろしいですか？"};
    static const char* const kCaptions[3] = {"ID3v1 削除", "ID3v2 削除", "LYRICS3v2.00 削除"};
    if (CentredMessageBox(this, QString::fromUtf8(kQuestions[kind]), QString::fromUtf8(kCaptions[kind]),
                          MB_OKCANCEL | MB_ICONQUESTION | MB_SETFOREGROUND) != IDOK) {
        return;
    }
    const bool keep = ActionOptionKeepTimestamp->isChecked();
    const std::filesystem::path file = PathOf(FilePath);
    FileFacts facts;
    // Times are read before the removal, so keep can restore them afterwards.
    const bool hadTimes = GetFileFacts(file, facts);
    if (kind == 1) {
        // For ID3v2 the shown picture and every picture slot are emptied, and each slot keeps its
        // index as its Type.
        v2Picture->clear();
        v2PicturePanelCaption->clear();
        v2PicturePanel->setToolTip(QString());
        for (int i = 0; i < kPictureTypes; ++i) {
            PictureData& slot = Pictures[static_cast<std::size_t>(i)];
            slot = PictureData{};
            slot.Type = i;
        }
    }
    // A failed removal takes its text from LastChangeError; a failed time restore takes its text
    // from errno.
    bool ok = kind == 0 ? RemoveID3v1(file, ID3v1) : kind == 1 ? RemoveID3v2(file, ID3v2) : RemoveLYRICS3(file, Lyrics3);
    QString error = ok ? QString() : QString::fromStdString(LastChangeError());
    if (ok && keep && hadTimes && !SetFileTimes(file, facts.access, facts.write)) {
        ok = false;
        error = SystemErrorText(errno);
    }
    if (!ok) {
        CentredMessageBox(this, error, QString::fromUtf8("タイムスタンプ 設定"), MB_ICONERROR | MB_SETFOREGROUND);
    }
    // Whether or not the removal worked, the kind is cleared and read back from the file, so the
    // tab shows what the file now holds.
    if (kind == 0) {
        ClearID3v1(ID3v1);
        ReadID3v1(file, ID3v1);
        ShowID3v1();
    } else if (kind == 1) {
        FreeID3v2(ID3v2);
        ReadID3v2(file, ID3v2);
        ShowID3v2();
    } else {
        FreeLYRICS3(Lyrics3);
        ReadLYRICS3(file, Lyrics3);
        ShowLYRICS3();
    }
    ShowGeneral();
    UpdateTitle();
}

void TMainForm::ActionFileRemoveID3v1Execute() { RemoveTag(0); }
void TMainForm::ActionFileRemoveID3v2Execute() { RemoveTag(1); }
void TMainForm::ActionFileRemoveLYRICS3Execute() { RemoveTag(2); }

void TMainForm::ActionFileLoadPictureExecute()
{
    QString name;
    if (!ShowOpenDialog(this, name, PictureFilterList)) {
        return;
    }
    const int i = v2PictureType->currentIndex();
    if (i < 0 || i >= kPictureTypes) {
        return;
    }
    // The picture goes into the slot of the selected type; a slot that already has data asks
    // before it is overwritten.
    if (ID3v2.pictures[static_cast<std::size_t>(i)].data) {
        const QString question = QString::fromUtf8("画像タイプ \"%1\" は既に画像が設定されてます。\n上書きしてよろしいですか？")
                                     .arg(QString::fromUtf8(PictureTypeNames[static_cast<std::size_t>(i)]));
        if (CentredMessageBox(this, question, QString::fromUtf8("画像設定の確認"), MB_OKCANCEL) != IDOK) {
            return;
        }
    }
    v2Change();
    LoadPicture(name, Pictures[static_cast<std::size_t>(i)].IsLink, i);
}

QString TMainForm::ProposedPictureName(int type) const
{
    QString typeName = QString::fromUtf8(PictureTypeNames[static_cast<std::size_t>(type)]);
    typeName.replace('/', ',');
    const bool png = ID3v2.pictures[static_cast<std::size_t>(type)].mimeType == "image/png";
    return QString("%1_[%2]%3").arg(ChangeFileExt(FilePath, QString()), typeName, png ? ".png" : ".jpg");
}

void TMainForm::ActionFileSavePictureExecute()
{
    const int i = v2PictureType->currentIndex();
    if (i < 0 || i >= kPictureTypes) {
        return;
    }
    // An empty slot saves nothing and shows no message.
    const QByteArray& stream = Pictures[static_cast<std::size_t>(i)].PictureStream;
    if (stream.isEmpty()) {
        return;
    }
    // PictureFileName keeps the proposed name, not the name chosen in the dialog.
    PictureFileName = ProposedPictureName(i);
    QString name = PictureFileName;
    if (!ShowSaveDialog(this, name, PictureFilterList)) {
        return;
    }
    // The bytes as the frame carries them; a failure leaves no half-written file.
    QSaveFile out(name);
    if (!out.open(QIODevice::WriteOnly) || out.write(stream) != stream.size() || !out.commit()) {
        CentredMessageBox(this, QString::fromUtf8("ファイルセーブエラー\n") + out.errorString(), QString::fromUtf8("ファイルセーブ"),
                          MB_ICONERROR | MB_SETFOREGROUND);
    }
}

void TMainForm::ActionFileLoadLyricsExecute()
{
    QString name = ChangeFileExt(FilePath, ".txt");
    if (!ShowOpenDialog(this, name, LyricsFilterList)) {
        return;
    }
    LYRICS3Change();
    LoadLyricsFile(name);
}

// The encoding is chosen by the leading byte order mark: EF BB BF means UTF-8, FF FE UTF-16 LE, FE
// FF UTF-16 BE, and anything else the code page. LyricsEncoding remembers it, so saving writes the
// same encoding back.
void TMainForm::LoadLyricsFile(const QString& name)
{
    QFile in(name);
    if (!in.open(QIODevice::ReadOnly)) {
        CentredMessageBox(this, in.errorString(), QString::fromUtf8("歌詞の読み込み"), MB_ICONERROR | MB_SETFOREGROUND);
        return;
    }
    const QByteArray bytes = in.readAll();
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        LyricsEncoding = LyricsFileEncoding::Utf8;
        text = QString::fromUtf8(bytes.mid(3));
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool big = bytes.startsWith("\xFE\xFF");
        LyricsEncoding = big ? LyricsFileEncoding::Utf16BE : LyricsFileEncoding::Utf16LE;
        // The two mark bytes are skipped; the rest is decoded in the order the mark gave.
        std::u16string wide = Utf16FromBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()) + 2,
                                                       static_cast<std::size_t>(bytes.size() - 2)),
                                             big);
        text = QString::fromStdU16String(wide);
    } else {
        LyricsEncoding = LyricsFileEncoding::Ansi;
        text = QString::fromStdU16String(AnsiToWide(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), false));
    }
    // CR LF becomes LF in the memo; the save converts it back.
    SetMemoText(lyrLyrics, text.replace("\r\n", "\n"));
}

void TMainForm::ActionFileSaveLyricsExecute()
{
    const QString text = MemoText(lyrLyrics);
    if (text.isEmpty()) {
        return;
    }
    QString name = ChangeFileExt(FilePath, ".txt");
    if (!ShowSaveDialog(this, name, LyricsFilterList)) {
        return;
    }
    // CR LF line ends, in the encoding the last loaded lyrics file had.
    QString lines = text;
    // Folding CR LF to LF first keeps line ends from doubling: "a\r\nb\nc" becomes "a\r\nb\r\nc".
    lines.replace("\r\n", "\n").replace("\n", "\r\n");
    QByteArray bytes;
    switch (LyricsEncoding) {
    case LyricsFileEncoding::Utf8: bytes = "\xEF\xBB\xBF" + lines.toUtf8(); break;
    case LyricsFileEncoding::Utf16LE:
    case LyricsFileEncoding::Utf16BE: {
        const bool big = LyricsEncoding == LyricsFileEncoding::Utf16BE;
        bytes = big ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
        // Each UTF-16 unit is written as two bytes, so U+3042 gives 42 30 in LE and 30 42 in BE;
        // surrogate pairs pass as two units.
        for (QChar c : lines) {
            const char hi = static_cast<char>(c.unicode() >> 8);
            const char lo = static_cast<char>(c.unicode() & 0xFF);
            bytes.append(big ? hi : lo);
            bytes.append(big ? lo : hi);
        }
        break;
    }
    case LyricsFileEncoding::Ansi: {
        // Characters the code page cannot hold become "?".
        const std::string ansi = WideToAnsiReplacing(lines.toStdU16String());
        bytes = QByteArray(ansi.data(), static_cast<qsizetype>(ansi.size()));
        break;
    }
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit.
    QSaveFile out(name);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        CentredMessageBox(this, out.errorString(), QString::fromUtf8("歌詞の保存"), MB_ICONERROR | MB_SETFOREGROUND);
    }
}

// Returns true when the caller may go on: nothing was modified, the save worked, or the user chose
// No. Cancel or a failed save returns false.
bool TMainForm::AskToSaveChanges()
{
    if (!GeneralModified && !ID3v1Modified && !ID3v2Modified && !LYRICS3Modified) {
        return true;
    }
    const int answer = CentredMessageBox(this, QString::fromUtf8("変更が保存されていません。保存しますか？"),
                                         QString::fromUtf8("保存の確認"), MB_YESNOCANCEL | MB_ICONQUESTION | MB_SETFOREGROUND);
    if (answer == IDYES) {
        return SaveFile(FilePath, false, ActionOptionKeepTimestamp->isChecked());
    }
    return answer == IDNO;
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    if (AskToSaveChanges()) {
        event->accept();
    } else {
        event->ignore();
    }
}

void TMainForm::ActionFileExecute()
{
    const bool modified = GeneralModified || ID3v1Modified || ID3v2Modified || LYRICS3Modified;
    ActionFileSave->setEnabled(modified);
    // Save tag only is also offered with no edits, as long as any tag is present to copy.
    ActionFileSaveTag->setEnabled(modified || ID3v1.present || ID3v2.present || Lyrics3.present);
    ActionFileRemoveID3v1->setEnabled(ID3v1.present);
    ActionFileRemoveID3v2->setEnabled(ID3v2.present);
    ActionFileRemoveLYRICS3->setEnabled(Lyrics3.present);
    ActionFileSavePicture->setEnabled(CanSavePicture());
    ActionFileSaveLyrics->setEnabled(!lyrLyrics->toPlainText().isEmpty());
}

}  // namespace quenfold
