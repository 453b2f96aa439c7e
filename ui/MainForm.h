// The main window: one document (the tags of one file), four tabs that show and edit it,
// and the commands. The definitions are spread over MainForm_*.cpp by tab and command group.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QMainWindow>
#include <QString>

#include <array>
#include <functional>
#include <optional>

#include "ID3v1.h"
#include "ID3v2Model.h"
#include "Lyrics3.h"
#include "MpegInfo.h"
#include "TagImport.h"

class QAction;
class QUrl;
class QCheckBox;
class QCloseEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QWidget;

namespace quenfold {

// One picture slot of the ID3v2 tab: the picture bytes as the APIC frame carries them, or a
// link (UTF-16LE text and two zero bytes).
struct PictureData {
    QByteArray PictureStream;
    QByteArray LinkStream;
    QString Description;
    int IsLink = 0;  // 1: the slot's content is LinkStream; -1: an empty clipboard or undo record
    int Type = 0;    // picture type 0-20; -1: empty record

    const QByteArray& Current() const { return IsLink == 1 ? LinkStream : PictureStream; }
    QByteArray& Current() { return IsLink == 1 ? LinkStream : PictureStream; }
};

class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    // Loads the file named by `commandLineFile` when it is not empty.
    explicit TMainForm(const QString& commandLineFile = QString(), QWidget* parent = nullptr);
    ~TMainForm() override;

    // --- document (MainForm.cpp) ---
    void LoadFile(const QString& path);
    void ShowAll();
    void UpdateTitle();
    // Takes the tags of another file into the document; tells which kinds it held.
    ImportedKinds ImportTags(const QString& path);

    // --- tabs ---
    void ShowGeneral();  // MainForm_General.cpp
    void ShowID3v1();    // MainForm_ID3v1.cpp
    void ShowID3v2();    // MainForm_ID3v2.cpp
    void StoreID3v2();
    void ShowLYRICS3();  // MainForm_Lyrics3.cpp
    void ShowPicture();  // MainForm_Picture.cpp
    void LoadPicture(const QString& path, int isLink, int type);

    // The document, open to the window's own commands and to tests.
    MpegInfo Mpeg;
    LYRICS3Tag Lyrics3;
    ID3v1Tag ID3v1;
    ID3v2Tag ID3v2;
    bool GeneralShowing = false;
    bool LYRICS3Showing = false;
    bool ID3v1Showing = false;
    bool ID3v2Showing = false;
    bool GeneralModified = false;
    bool LYRICS3Modified = false;
    bool ID3v1Modified = false;
    bool ID3v2Modified = false;
    QString FilePath;
    QString PictureFileName;
    std::array<PictureData, kPictureTypes> Pictures;
    PictureData PictureClipboard;
    PictureData PictureUndo;
    QString TPE2Text;

    // --- controls, under the names the rest of the program uses ---
    QTabWidget* PageCtrl = nullptr;
    QWidget* GeneralTabSheet = nullptr;
    QWidget* v1TabSheet = nullptr;
    QWidget* v2TabSheet = nullptr;
    QWidget* v2LyricsTabSheet = nullptr;
    QWidget* LYRICSTabSheet = nullptr;
    QStatusBar* StatusBar = nullptr;

    QLabel* gen_FileIcon = nullptr;
    QLineEdit* gen_FileName = nullptr;
    QLineEdit* gen_Folder = nullptr;
    QLineEdit* gen_FileType = nullptr;
    QLineEdit* gen_FileSize = nullptr;
    QLineEdit* gen_CreateTime = nullptr;
    QLineEdit* gen_ModifyTime = nullptr;
    QLineEdit* gen_AccessTime = nullptr;
    QLineEdit* gen_v1Version = nullptr;
    QLineEdit* gen_v2Version = nullptr;
    QLineEdit* gen_v2Size = nullptr;
    QLineEdit* gen_v2Flags = nullptr;
    QLineEdit* gen_v2ExtFlags = nullptr;
    QLineEdit* gen_v2PaddingSize = nullptr;
    QLineEdit* gen_v2CRC = nullptr;
    QLineEdit* gen_v2Frames = nullptr;
    QLineEdit* gen_lyrVersion = nullptr;
    QLineEdit* gen_lyrSize = nullptr;
    QGroupBox* MPEGGroupBox = nullptr;
    QLineEdit* gen_MpegVersion = nullptr;
    QLineEdit* gen_Bitrate = nullptr;
    QLineEdit* gen_Freq = nullptr;
    QLineEdit* gen_Channel = nullptr;
    QLineEdit* gen_Padding = nullptr;
    QLineEdit* gen_Extension = nullptr;
    QLineEdit* gen_ErrorProtect = nullptr;
    QLineEdit* gen_Copyright = nullptr;
    QLineEdit* gen_Original = nullptr;
    QLineEdit* gen_Emphasis = nullptr;
    QLineEdit* gen_DataSize = nullptr;
    QLineEdit* gen_Frame = nullptr;
    QLineEdit* gen_PlayTime = nullptr;

    QLineEdit* v1Title = nullptr;
    QLineEdit* v1AlbumTrack = nullptr;
    QLineEdit* v1Artist = nullptr;
    QLineEdit* v1Album = nullptr;
    QLineEdit* v1Year = nullptr;
    QComboBox* v1Genre = nullptr;
    QLineEdit* v1Comments = nullptr;
    QLabel* v1HintLabel = nullptr;

    QLineEdit* v2Title = nullptr;
    QLineEdit* v2AlbumTrack = nullptr;
    QLineEdit* v2Artist = nullptr;
    QLineEdit* v2Album = nullptr;
    QLineEdit* v2Year = nullptr;
    QComboBox* v2Genre = nullptr;
    QPlainTextEdit* v2Comments = nullptr;
    QLineEdit* v2CommentsDesc = nullptr;
    QLineEdit* v2Composer = nullptr;
    QLineEdit* v2OrgArtist = nullptr;
    QLineEdit* v2Copyright = nullptr;
    QLineEdit* v2URL = nullptr;
    QLineEdit* v2URLDesc = nullptr;
    QCheckBox* v2URLCheck = nullptr;
    QLineEdit* v2Encoder = nullptr;
    QLineEdit* v2Encodedby = nullptr;
    QComboBox* v2ID3VerComboBox = nullptr;
    QComboBox* v2TagEncodingComboBox = nullptr;
    QCheckBox* v2UnSyncCheckBox = nullptr;
    QFrame* v2PicturePanel = nullptr;
    QLabel* v2PicturePanelCaption = nullptr;  // the panel's caption: the no-image text
    QLabel* v2Picture = nullptr;
    QLineEdit* v2PictureData = nullptr;
    QComboBox* v2PictureType = nullptr;
    QLineEdit* v2PictureMIME = nullptr;
    QLineEdit* v2PictureDesc = nullptr;
    QLineEdit* v2PictureSize = nullptr;

    QLineEdit* lyrTitle = nullptr;
    QLineEdit* lyrArtist = nullptr;
    QLineEdit* lyrAlbum = nullptr;
    QLineEdit* lyrAuthor = nullptr;
    QPlainTextEdit* lyrInfomation = nullptr;
    QLabel* lyrfLyrics = nullptr;
    QLabel* lyrfTimeStamp = nullptr;
    QPlainTextEdit* lyrImage = nullptr;
    QPlainTextEdit* lyrLyrics = nullptr;

    QAction* ActionFileOpen = nullptr;
    QAction* ActionFileSave = nullptr;
    QAction* ActionFileSaveTag = nullptr;
    QAction* ActionFileRemoveID3v1 = nullptr;
    QAction* ActionFileRemoveID3v2 = nullptr;
    QAction* ActionFileRemoveLYRICS3 = nullptr;
    QAction* ActionFileLoadPicture = nullptr;
    QAction* ActionFileSavePicture = nullptr;
    QAction* ActionFileLoadLyrics = nullptr;
    QAction* ActionFileSaveLyrics = nullptr;
    QAction* ActionOptionKeepTimestamp = nullptr;
    QAction* ActionFileExit = nullptr;
    QAction* ActionHelpAbout = nullptr;
    QAction* ActionURLCheck = nullptr;
    QAction* ActionURLJump = nullptr;
    QPushButton* URLJumpBtn = nullptr;
    QAction* ActionEditUndo = nullptr;
    QAction* ActionEditCut = nullptr;
    QAction* ActionEditCopy = nullptr;
    QAction* ActionEditPaste = nullptr;
    QAction* ActionEditDelete = nullptr;
    QAction* ActionEditSelectAll = nullptr;
    QAction* ActionEditv1to = nullptr;
    QAction* ActionEditv2to = nullptr;
    QAction* ActionEditLYRICS3to = nullptr;
    QAction* ActionEditFileto = nullptr;
    QAction* ActionEditFilename = nullptr;
    QAction* ActionOptionFont = nullptr;
    QAction* ActionOptionFormats = nullptr;
    QAction* ActionOptionAddMenu = nullptr;
    QMenu* File1 = nullptr;
    QMenu* Edit1 = nullptr;
    QMenu* N9 = nullptr;
    QMenu* Help1 = nullptr;
    QMenu* CodePageMenu = nullptr;
    QMenu* PopupMenu1 = nullptr;

    // --- saving and the other file commands (MainForm_File.cpp) ---
    bool SaveFile(const QString& target, bool force, bool keep);
    void ActionFileExecute();  // the File menu drops down: enabled states
    void ActionFileSaveExecute();
    void ActionFileSaveTagExecute();
    void ActionFileRemoveID3v1Execute();
    void ActionFileRemoveID3v2Execute();
    void ActionFileRemoveLYRICS3Execute();
    void ActionFileLoadPictureExecute();
    void ActionFileSavePictureExecute();
    void ActionFileLoadLyricsExecute();
    void ActionFileSaveLyricsExecute();
    QString ProposedPictureName(int type) const;
    // Asks whether to save unsaved edits; false when the user cancels (or the save fails).
    bool AskToSaveChanges();
    // The encoding of the last lyrics file loaded, kept for saving the lyrics again.
    enum class LyricsFileEncoding { Ansi, Utf8, Utf16LE, Utf16BE };
    LyricsFileEncoding LyricsEncoding = LyricsFileEncoding::Ansi;

    // --- menus and edit commands (MainForm_Edit.cpp) ---
    void ActionEditExecute();     // the Edit menu drops down: enabled states
    void ActionOnPopupExecute();  // the picture area's pop-up opens
    void ActionEditUndoExecute();
    void ActionEditCutExecute();
    void ActionEditCopyExecute();
    void ActionEditPasteExecute();
    void ActionEditDeleteExecute();
    void ActionEditSelectAllExecute();
    void ComboBoxOnDropDownActionExecute(QComboBox* box);

    // --- copying between tags and from another file (MainForm_Copy.cpp) ---
    void ActionEditv1toExecute();
    void ActionEditv2toExecute();
    void ActionEditLYRICS3toExecute();
    void ActionEditFiletoExecute();
    void ActionEditFilenameExecute();

    // --- options and the URL commands (MainForm_Option.cpp) ---
    void ActionOptionExecute();  // the Option menu drops down
    void ActionOptionFontExecute();
    void ActionOptionFormatsExecute() {}
    void ActionOptionAddMenuExecute();
    void ActionURLJumpExecute();
    void ActionURLCheckExecute();
    // Chooses the code page of single-byte text, keeps the choice and shows the file again.
    void ChooseCodePage(const QString& name);
    // The font dialog; tests replace it. Returns false when the user cancels.
    std::function<bool(QFont& font)> ChooseFont;
    // Opens a URL or file with the desktop's handler; tests replace it.
    std::function<bool(const QUrl& url)> OpenUrl;

    // --- dropped files (MainForm_Drop.cpp) ---
    enum class DropTarget { Window, PicturePanel, Lyrics };
    // Acts on a dropped file as its target and extension say.
    void DropFile(const QString& path, DropTarget target);

    // --- handlers ---
    void ActionFileOpenExecute();
    void ActionFileExitExecute();
    void ActionHelpAboutExecute();
    void gen_FileNameChange();
    void v1Change(QObject* sender);
    void v2Change();
    void LYRICS3Change();
    void v1Enter(QObject* sender);
    void v1AlbumTrackEnter(QObject* sender);
    void v2ID3VerComboBoxChange();
    void v2TagEncodingComboBoxChange();
    void v2UnSyncCheckBoxClick();
    void v2PictureTypeChange();
    void v2PictureDataExit();

    // The "Tag" limit of an ID3v1 field.
    static int LimitOf(const QObject* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // MainForm_Widgets.cpp
    void BuildWidgets();
    void BuildActions();
    void BuildGeneralTab();
    void BuildID3v1Tab();
    void BuildID3v2Tab();
    void BuildLyrics3Tab();
    void FormCreate();
    void FormDestroy();
    // Fills the slots from the tag's pictures and selects the first type present.
    void FillPictureSlots();
    void FinishInterruptedSave(const std::filesystem::path& file);
    void RemoveTag(int kind);  // 0 ID3v1, 1 ID3v2, 2 LYRICS3
    void BuildEditActions();
    void FixClientSize();
    void FitCommentsMemo();
    // The enabled states of the Edit commands, for the Edit menu or for the pop-up; without
    // `askClipboard` Paste is offered wherever it can apply.
    void SetEditStates(bool popup, bool askClipboard = true);
    void BuildOptionActions();
    void SetUpDropTargets();
    // The picture type selected in v2PictureType, always a valid slot index.
    int SelectedPictureType() const;
    // The selected slot as the clipboard and undo record take it: IsLink as the check box
    // shows, Type its index.
    PictureData SelectedSlotRecord() const;
    // Save picture is offered for an embedded picture only.
    bool CanSavePicture() const;
    // Where a drag over `watched` lands; nullopt for places that take no files.
    std::optional<DropTarget> DropTargetOf(QObject* watched) const;
    // Handles drag and drop events of file URLs for the window and its children.
    bool HandleDragEvent(QObject* watched, QEvent* event);
    void LoadLyricsFile(const QString& path);
    // The picture slot commands: put a slot into the undo record (and clipboard), empty it.
    void TakePictureSlot(bool toClipboard);
    void FinishPictureCommand();
    // The font chosen last in this run; the font dialog opens with it.
    QFont FontDlgFont;
};

// Sets a memo's text and, as an edit control would, raises its change event only when the
// text changes. CR LF in the tag becomes a line break in the memo.
void SetMemoText(QPlainTextEdit* memo, const QString& text);
// A hint "short|long": the short part is the action's tooltip, the long part its status bar
// text.
void SetHint(QAction* action, const QString& hint);
// Shows the beginning of every one-line field in `area` that the user is not editing: a
// filled field would otherwise show the end of a long text.
void ShowFieldStarts(QWidget* area);
// A memo's text with CR LF line breaks, as the tags hold them.
QString MemoText(const QPlainTextEdit* memo);

}  // namespace quenfold
