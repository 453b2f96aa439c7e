// Construction, the document, the load pipeline and the change handlers.
#include "MainForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTabWidget>

#include "AboutBox.h"
#include "FileChange.h"
#include "ID3v2Reader.h"
#include "ID3v2Text.h"
#include "TagImport.h"
#include "Userlib.h"

namespace quenfold {

void SetMemoText(QPlainTextEdit* memo, const QString& text)
{
    // Memos show lines ending in \n only; the tag text keeps \r\n, which MemoText puts back.
    QString lines = text;
    lines.replace("\r\n", "\n");
    // Text is replaced only when it differs, so an unchanged memo keeps its cursor and sends no
    // change signal.
    if (memo->toPlainText() != lines) {
        memo->setPlainText(lines);
    }
}

QString MemoText(const QPlainTextEdit* memo)
{
    QString text = memo->toPlainText();
    text.replace('\n', "\r\n");
    return text;
}

void ShowFieldStarts(QWidget* area)
{
    // Scrolls each line edit that is not being typed in back to its first character, so long
    // values show their start.
    for (QLineEdit* edit : area->findChildren<QLineEdit*>()) {
        if (!edit->hasFocus()) {
            edit->setCursorPosition(0);
        }
    }
}

// The limit is the control's "Tag" property; a control without one gives 0.
int TMainForm::LimitOf(const QObject* control) { return control->property("Tag").toInt(); }

TMainForm::TMainForm(const QString& commandLineFile, QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle("Quenfold");
    BuildWidgets();
    BuildActions();
    FixClientSize();
    SetUpDropTargets();
    FormCreate();
    // Each picture slot's index is its picture type.
    for (int i = 0; i < kPictureTypes; ++i) {
        Pictures[static_cast<std::size_t>(i)].Type = i;
    }
    // -1 marks the picture clipboard and the undo slot as holding nothing.
    PictureClipboard.IsLink = PictureClipboard.Type = -1;
    PictureUndo.IsLink = PictureUndo.Type = -1;
    if (!commandLineFile.isEmpty()) {
        FilePath = commandLineFile;
        LoadFile(commandLineFile);
    }
    // The "ID3v2 Lyrics" tab holds nothing yet: it stays out of sight.
    PageCtrl->removeTab(PageCtrl->indexOf(v2LyricsTabSheet));
    v2LyricsTabSheet->hide();
    PageCtrl->setCurrentWidget(GeneralTabSheet);
}

TMainForm::~TMainForm() { FormDestroy(); }

void TMainForm::FormDestroy()
{
    // The controls are destroyed after this object's own members: nothing they signal on
    // the way may reach the handlers.
    disconnect(qApp, nullptr, this, nullptr);
    PageCtrl->disconnect(this);
    ClearID3v1(ID3v1);
    FreeID3v2(ID3v2);
    FreeLYRICS3(Lyrics3);
    delete v2LyricsTabSheet;  // detached from the page control, so no parent owns it
    v2LyricsTabSheet = nullptr;
}

void TMainForm::LoadFile(const QString& path)
{
    // The previous file's tags and picture display are cleared before anything is read.
    ClearID3v1(ID3v1);
    FreeID3v2(ID3v2);
    FreeLYRICS3(Lyrics3);
    v2PicturePanelCaption->clear();
    v2PicturePanel->setToolTip(QString());
    v2Picture->clear();

    const std::filesystem::path file = PathOf(path);
    // Runs before the file is opened for reading, so the readers see the completed save.
    FinishInterruptedSave(file);
    TagFile opened(file, TagFile::Mode::Read);  // one descriptor for every reader
    ReadMpegInfo(opened, Mpeg);
    ReadID3v1(opened, ID3v1);
    ReadID3v2(opened, ID3v2);
    ReadLYRICS3(opened, Lyrics3);
    // Needs the ID3v2 tag just read, because the slots are filled from its pictures.
    FillPictureSlots();

    // Resetting the captions drops the "*" marks that the change handlers add.
    PageCtrl->setTabText(PageCtrl->indexOf(v1TabSheet), "ID3v1");
    PageCtrl->setTabText(PageCtrl->indexOf(v2TabSheet), "ID3v2");
    PageCtrl->setTabText(PageCtrl->indexOf(LYRICSTabSheet), "LYRICS3");
    // Cleared before ShowAll, which builds the title from these flags.
    ID3v1Modified = ID3v2Modified = LYRICS3Modified = false;
    ShowAll();
}

void TMainForm::FinishInterruptedSave(const std::filesystem::path& file)
{
    // A save a crash interrupted is finished (or undone) before the file is shown, so that
    // what the window shows is a whole file.
    if (!PendingChangeNote(file)) {
        return;
    }
    FileChange change;
    // Success brings an information box; failure brings a warning with the error text.
    if (change.Open(file)) {
        change.Close();
        CentredMessageBox(this, QString::fromUtf8("前回中断された保存を完了しました。"), QString::fromUtf8("保存"),
                          MB_ICONINFORMATION | MB_SETFOREGROUND);
    } else {
        CentredMessageBox(this,
                          QString::fromUtf8("前回中断された保存を完了できませんでした。\n") + QString::fromStdString(change.Error()),
                          QString::fromUtf8("保存"), MB_ICONWARNING | MB_SETFOREGROUND);
    }
}

void TMainForm::FillPictureSlots()
{
    // The type shown first is the lowest one whose frame has data; otherwise type 3 is shown.
    int first = -1;
    for (int i = 0; i < kPictureTypes; ++i) {
        PictureData& slot = Pictures[static_cast<std::size_t>(i)];
        slot.PictureStream.clear();
        slot.LinkStream.clear();
        slot.IsLink = 0;
        slot.Type = i;
        slot.Description.clear();
        const ID3v2PictureFrame& entry = ID3v2.pictures[static_cast<std::size_t>(i)];
        // A frame counts as first once it has data, even empty data; only a frame with a positive
        // length fills its slot.
        if (entry.data && first < 0) {
            first = i;
        }
        if (entry.dataLength() > 0) {
            if (entry.IsLink()) {
                // The link as UTF-16LE (as read, with its mark) and its two-byte terminator.
                const Bytes link = Utf16Bytes(u"\uFEFF" + LinkText(entry));
                slot.IsLink = 1;
                slot.LinkStream = QByteArray(reinterpret_cast<const char*>(link.data()), static_cast<qsizetype>(link.size()));
                slot.LinkStream.append(2, '\0');
            } else {
                slot.PictureStream = QByteArray(reinterpret_cast<const char*>(entry.data->data()), static_cast<qsizetype>(entry.data->size()));
            }
            slot.Description = QString::fromStdU16String(SlotText(entry.description, entry.form, entry.encoding));
        }
    }
    // Blocked, so setting the index emits no change signal.
    const QSignalBlocker blocker(v2PictureType);
    v2PictureType->setCurrentIndex(first >= 0 ? first : 3);
}

void TMainForm::ShowAll()
{
    UpdateTitle();
    ShowGeneral();
    ShowID3v1();
    ShowID3v2();
    ShowLYRICS3();
}

void TMainForm::UpdateTitle()
{
    // A name that is not UTF-8 is shown readably (see ReadableFileName).
    QString caption = FilePath.isEmpty() ? QString() : QString::fromStdU16String(ReadableFileName(ExtractFileName(FilePath).toStdU16String()));
    // The mark shows while any of the four parts has unsaved changes. With no file, the caption is
    // the mark alone or empty.
    if (ID3v1Modified || ID3v2Modified || LYRICS3Modified || GeneralModified) {
        caption += " (*Modified)";
    }
    setWindowTitle(caption);
}

void TMainForm::gen_FileNameChange()
{
    // Changes made while the General page is being filled are not edits.
    if (GeneralShowing) {
        return;
    }
    // Unlike the tag pages, this runs on every change, not only the first.
    ActionFileSave->setEnabled(true);
    GeneralModified = true;
    PageCtrl->setTabText(PageCtrl->indexOf(GeneralTabSheet), "*General");
    UpdateTitle();
}

void TMainForm::v1Change(QObject* sender)
{
    if (ID3v1Showing) {
        return;
    }
    // The field's enter handler runs on every change, before the once-only marking below.
    if (sender == v1AlbumTrack) {
        v1AlbumTrackEnter(sender);
    } else {
        v1Enter(sender);
    }
    // Only the first change enables Save, marks the tab and updates the title.
    if (ID3v1Modified) {
        return;
    }
    ActionFileSave->setEnabled(true);
    ID3v1Modified = true;
    PageCtrl->setTabText(PageCtrl->indexOf(v1TabSheet), "*ID3v1");
    UpdateTitle();
}

void TMainForm::v2Change()
{
    if (ID3v2Showing || ID3v2Modified) {
        return;
    }
    ActionFileSave->setEnabled(true);
    ID3v2Modified = true;
    PageCtrl->setTabText(PageCtrl->indexOf(v2TabSheet), "*ID3v2");
    UpdateTitle();
}

void TMainForm::LYRICS3Change()
{
    if (LYRICS3Showing || LYRICS3Modified) {
        return;
    }
    ActionFileSave->setEnabled(true);
    LYRICS3Modified = true;
    PageCtrl->setTabText(PageCtrl->indexOf(LYRICSTabSheet), "*LYRICS3");
    UpdateTitle();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    // Drag events are handled first; a handled one goes no further.
    if (HandleDragEvent(watched, event)) {
        return true;
    }
    // Focus entering an ID3v1 field runs its enter handler, and the track field has its own.
    if (event->type() == QEvent::FocusIn) {
        if (watched == v1AlbumTrack) {
            v1AlbumTrackEnter(watched);
        } else if (watched == v1Title || watched == v1Artist || watched == v1Album || watched == v1Year ||
                   watched == v1Comments || watched == v1Genre) {
            v1Enter(watched);
        }
    } else if (event->type() == QEvent::FocusOut && (watched == v2PictureData || watched == v2PictureDesc)) {
        v2PictureDataExit();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::ActionFileOpenExecute()
{
    // The dialog proposes the current file.
    QString name = FilePath;
    if (!ShowOpenDialog(this, name, MediaFilterList)) {
        return;
    }
    // A .tag file picked while a file is open can be copied into that file's tags. Yes imports it,
    // No opens the .tag file itself, and any other answer stops.
    if (QFileInfo(name).suffix().compare("tag", Qt::CaseInsensitive) == 0 && !FilePath.isEmpty()) {
        int answer = CentredMessageBox(this, QString::fromUtf8("現在のファイルにタグをコピーしますか？"),
                                       QString::fromUtf8("タグファイル 読み込み"),
                                       MB_YESNOCANCEL | MB_ICONQUESTION | MB_SETFOREGROUND);
        if (answer == IDYES) {
            ImportTags(name);
            return;
        }
        if (answer != IDNO) {
            return;
        }
    }
    // Unsaved edits are not dropped without asking.
    if (!AskToSaveChanges()) {
        return;
    }
    FilePath = name;
    LoadFile(name);
}

ImportedKinds TMainForm::ImportTags(const QString& path)
{
    // The current tags are moved into the document the import works on, then moved back
    // afterwards.
    TagDocument doc{ID3v1, std::move(ID3v2), std::move(Lyrics3)};
    // The moved-from members are reset before they are assigned again.
    FreeID3v2(ID3v2);
    FreeLYRICS3(Lyrics3);
    ImportedKinds kinds = ImportTagsFrom(PathOf(path), doc);
    ID3v1 = doc.v1;
    ID3v2 = std::move(doc.v2);
    Lyrics3 = std::move(doc.lyrics3);
    // The focused widget is passed to v1Change as the sender.
    QObject* active = QApplication::focusWidget();
    if (kinds.id3v1) {
        v1Change(active);
    }
    if (kinds.id3v2) {
        // Imported ID3v2 pictures are copied into the slots before the pages are shown again.
        FillPictureSlots();
        v2Change();
    }
    if (kinds.lyrics3) {
        LYRICS3Change();
    }
    // Redraws every page and the title from the imported tags.
    ShowAll();
    return kinds;
}

void TMainForm::ActionFileExitExecute() { close(); }

void TMainForm::ActionHelpAboutExecute()
{
    // Modal; the box is destroyed when exec returns.
    TAboutBox box(this);
    box.exec();
}

}  // namespace quenfold
