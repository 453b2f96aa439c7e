// Files dropped on the window, on the picture panel and on the lyrics memo.
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>

#include "MainForm.h"
#include "Userlib.h"

namespace quenfold {

namespace {

// The first dropped item, when it is a file of this machine that exists.
std::optional<QString> DroppedFile(const QMimeData* mime)
{
    // Only the first URL counts, so a drag of several files acts on the first alone; a null MIME
    // object, one without URLs or one with an empty URL list gives nullopt.
    if (mime == nullptr || !mime->hasUrls() || mime->urls().isEmpty()) {
        return std::nullopt;
    }
    const QUrl url = mime->urls().first();
    // A URL that is not a local file, such as a web address, is refused here before any path is
    // formed.
    if (!url.isLocalFile()) {
        return std::nullopt;
    }
    const QString path = url.toLocalFile();
    // isFile is false for folders and for paths that do not exist, so dropping a folder is refused
    // too.
    if (!QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    return path;
}

// True only when the user picks OK; Cancel or closing the box gives false, and the caller then
// does nothing.
bool Ask(QWidget* owner, const char* text, const char* caption)
{
    return CentredMessageBox(owner, QString::fromUtf8(text), QString::fromUtf8(caption),
                             MB_OKCANCEL | MB_ICONQUESTION | MB_SETFOREGROUND) == IDOK;
}

}  // namespace

// Must run after the widgets are built: findChildren sees only children that exist at the time of
// the call, and later controls get no filter.
void TMainForm::SetUpDropTargets()
{
    setAcceptDrops(true);
    v2PicturePanel->setAcceptDrops(true);
    v2PicturePanel->installEventFilter(this);
    // Controls that take dropped text of their own (edit boxes, memos) would paste a
    // dropped file's name: their drops of files are handled here instead.
    const QList<QWidget*> children = findChildren<QWidget*>();
    // Only children that already accept drops are filtered; the others receive no drag events to
    // intercept.
    for (QWidget* w : children) {
        if (w->acceptDrops()) {
            w->installEventFilter(this);
        }
    }
    // A memo's drag events arrive at its viewport widget, so both the memo and its viewport are
    // filtered; DropTargetOf maps the viewport back to its memo through the parent chain.
    for (QPlainTextEdit* memo : findChildren<QPlainTextEdit*>()) {
        memo->installEventFilter(this);
        memo->viewport()->installEventFilter(this);
    }
}

// Walks from the watched object up its parents and stops at the window, so the lyrics memo's
// viewport gives Lyrics, a child inside the picture panel gives PicturePanel, and the window or
// any other control gives Window.
std::optional<TMainForm::DropTarget> TMainForm::DropTargetOf(QObject* watched) const
{
    for (QObject* o = watched; o != nullptr && o != this; o = o->parent()) {
        if (o == lyrLyrics) {
            return DropTarget::Lyrics;
        }
        if (o == v2PicturePanel) {
            return DropTarget::PicturePanel;
        }
    }
    return DropTarget::Window;
}

bool TMainForm::HandleDragEvent(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) {
        return false;
    }
    // The cast holds for all three event types, because QDragEnterEvent and QDragMoveEvent derive
    // from QDropEvent.
    auto* drop = static_cast<QDropEvent*>(event);
    const QMimeData* mime = drop->mimeData();
    if (mime == nullptr || !mime->hasUrls()) {
        return false;  // dragged text goes to the control as usual
    }
    const std::optional<QString> file = DroppedFile(mime);
    if (!file) {
        drop->ignore();  // not a file of this machine: refused, nothing changes
        return true;
    }
    // Enter and move events are accepted as well, so the cursor shows that a drop is allowed; only
    // the Drop event acts on the file.
    drop->acceptProposedAction();
    if (type == QEvent::Drop) {
        DropFile(*file, DropTargetOf(watched).value_or(DropTarget::Window));
    }
    return true;
}

// The window's own handlers pass the window itself, which DropTargetOf maps to Window.
void TMainForm::dragEnterEvent(QDragEnterEvent* event) { HandleDragEvent(this, event); }
void TMainForm::dragMoveEvent(QDragMoveEvent* event) { HandleDragEvent(this, event); }
void TMainForm::dropEvent(QDropEvent* event) { HandleDragEvent(this, event); }

void TMainForm::DropFile(const QString& path, DropTarget target)
{
    // The suffix is lowered, so "Song.MP3" and "song.mp3" are treated alike; "rmp" counts as audio
    // as well.
    const QString extension = QFileInfo(path).suffix().toLower();
    const bool audio = extension == "mp3" || extension == "rmp";
    const bool picture = extension == "jpg" || extension == "png";

    // FilePath is set before LoadFile is called; a cancelled save question leaves the open
    // document as it was.
    auto load = [&] {
        if (!AskToSaveChanges()) {
            return;  // unsaved edits are not dropped without a question
        }
        FilePath = path;
        LoadFile(path);
        activateWindow();
        raise();
    };
    // The selected slot keeps its kind: its IsLink value is passed on to LoadPicture, and v2Change
    // is called before the load.
    auto setPicture = [&] {
        const int type = SelectedPictureType();
        v2Change();
        LoadPicture(path, Pictures[static_cast<std::size_t>(type)].IsLink, type);
        activateWindow();
        raise();
    };
    auto loadLyrics = [&] {
        LYRICS3Change();
        LoadLyricsFile(path);
        activateWindow();
        raise();
    };

    switch (target) {
    case DropTarget::Window:
        if (audio) {
            load();
        } else if (extension == "tag") {
            // With no file open, a tag file is opened as the document without a question.
            if (FilePath.isEmpty()) {
                load();
                return;
            }
            const int answer = CentredMessageBox(this, QString::fromUtf8("現在のファイルにタグをコピーしますか？"),
                                                 QString::fromUtf8("タグファイル 読み込み"),
                                                 MB_YESNOCANCEL | MB_ICONQUESTION | MB_SETFOREGROUND);
            // Yes merges the tag file into the open document, No opens it as the document instead,
            // and Cancel does nothing.
            if (answer == IDYES) {
                ImportTags(path);
            } else if (answer == IDNO) {
                load();
            }
        } else if (picture) {
            setPicture();
        } else if (Ask(this, "拡張子が'mp3'ではありません。読み込みますか？", "ファイル 読み込み")) {
            load();
        }
        break;
    // On the picture panel an audio file still opens as the document; any other extension becomes
    // the picture only after the user confirms.
    case DropTarget::PicturePanel:
        if (picture) {
            setPicture();
        } else if (audio) {
            load();
        } else if (Ask(this, "設定可能なファイル拡張子ではありません。読み込みますか？", "画像設定")) {
            setPicture();
        }
        break;
    // On the lyrics memo, "txt" and "lyr" files load straight away; every other extension asks
    // first.
    case DropTarget::Lyrics:
        if (extension == "txt" || extension == "lyr") {
            loadLyrics();
        } else if (Ask(this, "拡張子が'txt'ではありません。読み込みますか？", "歌詞ファイル 読み込み")) {
            loadLyrics();
        }
        break;
    }
}

}  // namespace quenfold
