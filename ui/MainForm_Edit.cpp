// The Edit menu, the picture area's pop-up menu and the six edit commands: on the focused
// edit box, memo or genre box they edit text; on the picture type box they cut, copy, paste,
// delete and undo whole picture slots.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTabWidget>

#include "ComboBox.h"
#include "ID3v2Text.h"
#include "Jpeg2bmp.h"
#include "MainForm.h"
#include "MenuIcons.h"
#include "Png2bmp.h"

namespace quenfold {

namespace {

// Data and Size adapt a QByteArray to the pointer-and-length form that IsJpegData and IsPngData
// take.
const std::uint8_t* Data(const QByteArray& b) { return reinterpret_cast<const std::uint8_t*>(b.constData()); }
std::size_t Size(const QByteArray& b) { return static_cast<std::size_t>(b.size()); }

// The focused control as the edit commands see it: an edit box (the genre box's edit part
// counts as one), a memo, or a combo box.
struct Focused {
    // FocusOf sets at most one of the three pointers; all three null means the commands have
    // nothing to act on.
    QLineEdit* line = nullptr;
    QPlainTextEdit* memo = nullptr;
    QComboBox* combo = nullptr;

    // A combo box never counts as having a selection here; the picture box's filled slot is judged
    // separately in SetEditStates.
    bool HasSelection() const
    {
        return (line != nullptr && line->hasSelectedText()) || (memo != nullptr && memo->textCursor().hasSelection());
    }
    bool CanUndo() const
    {
        return (line != nullptr && line->isUndoAvailable()) || (memo != nullptr && memo->document()->isUndoAvailable());
    }
    bool HasText() const
    {
        return (line != nullptr && !line->text().isEmpty()) || (memo != nullptr && !memo->document()->isEmpty());
    }
    // True for an edit box or a memo, false for a combo box or no focus.
    bool IsText() const { return line != nullptr || memo != nullptr; }
};

Focused FocusOf(QWidget* w, QComboBox* genre)
{
    Focused f;
    if (w == nullptr) {
        return f;
    }
    // The genre box is matched before the general combo test, so its typed text is edited like an
    // edit box instead of being treated as a combo.
    if (w == genre || w == genre->lineEdit()) {
        f.line = genre->lineEdit();
        return f;
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        f.combo = combo;
    } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
        f.line = line;
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
        f.memo = memo;
    } else if (auto* viewport = qobject_cast<QPlainTextEdit*>(w->parentWidget())) {
        f.memo = viewport;
    }
    return f;
}

bool ClipboardHasText()
{
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    return mime != nullptr && mime->hasText();
}

// A picture from the desktop's clipboard, as the bytes a slot holds: JPEG or PNG bytes as
// they came, any other image as PNG.
QByteArray ClipboardPicture()
{
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (mime == nullptr) {
        return {};
    }
    // JPEG is tried before PNG; bytes whose signature does not match their format are skipped in
    // favour of the next choice.
    for (const char* format : {"image/jpeg", "image/png"}) {
        if (mime->hasFormat(format)) {
            QByteArray bytes = mime->data(format);
            if (IsJpegData(Data(bytes), Size(bytes)) || IsPngData(Data(bytes), Size(bytes))) {
                return bytes;
            }
        }
    }
    if (!mime->hasImage()) {
        return {};
    }
    // Any other image the clipboard holds is encoded as PNG; a failed save leaves the result
    // empty, and Paste then changes nothing.
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    if (image.isNull()) {
        return {};
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Whether the desktop's clipboard holds a picture; nothing is decoded.
bool ClipboardHasPicture()
{
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    // Nothing is decoded, so this can be true while ClipboardPicture still returns empty bytes.
    return mime != nullptr && (mime->hasFormat("image/jpeg") || mime->hasFormat("image/png") || mime->hasImage());
}

// Puts a picture slot's content on the desktop's clipboard too, so that image programs can
// paste it: the picture's own bytes and the decoded image, or a link's text.
void PutOnDesktopClipboard(const PictureData& record, const QString& linkText)
{
    // QClipboard::setMimeData takes ownership of this object, so it is not deleted here.
    auto* mime = new QMimeData;
    if (record.IsLink == 1) {
        mime->setText(linkText);
    } else {
        const QByteArray& bytes = record.PictureStream;
        // Bytes that are neither JPEG nor PNG get no raw format, yet still go out as a decoded
        // image when Qt can read them.
        if (IsJpegData(Data(bytes), Size(bytes))) {
            mime->setData("image/jpeg", bytes);
        } else if (IsPngData(Data(bytes), Size(bytes))) {
            mime->setData("image/png", bytes);
        }
        const QImage image = QImage::fromData(bytes);
        if (!image.isNull()) {
            mime->setImageData(image);
        }
    }
    QApplication::clipboard()->setMimeData(mime);
}

}  // namespace

// Uses PageCtrl, the picture controls and the two picture file actions, so they must exist before
// this runs.
void TMainForm::BuildEditActions()
{
    auto action = [this](const char* name, const QString& caption, const char* shortcut, const QString& hint) {
        auto* a = new QAction(caption, this);
        a->setObjectName(name);
        SetHint(a, hint);
        if (shortcut != nullptr) {
            a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
        }
        addAction(a);  // shortcuts work wherever the focus is in the window
        return a;
    };
    const auto u = [](const char* s) { return QString::fromUtf8(s); };
    ActionEditUndo = action("ActionEditUndo", u("元に戻す(&U)"), "Ctrl+Z", u("元に戻す|直前の操作を元に戻します"));
    ActionEditCut = action("ActionEditCut", u("切り取り(&T)"), "Ctrl+X", u("切り取り|選択部分を切り取り，クリップボードに送る"));
    ActionEditCopy = action("ActionEditCopy", u("コピー(&C)"), "Ctrl+C", u("コピー|選択範囲をクリップボードにコピー"));
    ActionEditPaste = action("ActionEditPaste", u("貼り付け(&P)"), "Ctrl+V", u("貼り付け|クリップボードの内容を貼り付ける"));
    ActionEditDelete = action("ActionEditDelete", u("削除(&D)"), "Ctrl+Del", u("削除|選択部分を消去します"));
    ActionEditSelectAll = action("ActionEditSelectAll", u("すべて選択(&A)"), "Ctrl+A", u("すべて選択|ドキュメント全体を選択します"));
    ActionEditv1to = action("ActionEditv1to", u("ID3v&1からコピー"), "Ctrl+1", u("ID3v1からコピー|ID3v1から対応するすべての情報をコピー"));
    ActionEditv2to = action("ActionEditv2to", u("ID3v&2からコピー"), "Ctrl+2", u("ID3v2からコピー|ID3v2から対応するすべての情報をコピー"));
    ActionEditLYRICS3to = action("ActionEditLYRICS3to", u("LYRICS&3からコピー"), "Ctrl+3",
                                 u("LYRICS3からコピー|LYRICS3から対応する情報すべてをコピー"));
    ActionEditFileto = action("ActionEditFileto", u("ファイルからコピー(&F)"), "Ctrl+F", u("ファイルからコピー|別ファイルからタグ情報をコピー"));
    ActionEditFilename = action("ActionEditFilename", u("ファイル名からタイトルへコピー(&N)"), "Ctrl+N",
                                u("ファイル名からタイトルへコピー|ファイル名から表示しているタグのタイトルへコピー"));
    ActionEditUndo->setIcon(MenuIcon(MenuImage::Undo));
    ActionEditCut->setIcon(MenuIcon(MenuImage::Cut));
    ActionEditCopy->setIcon(MenuIcon(MenuImage::Copy));
    ActionEditPaste->setIcon(MenuIcon(MenuImage::Paste));
    ActionEditDelete->setIcon(MenuIcon(MenuImage::Delete));

    connect(ActionEditUndo, &QAction::triggered, this, [this] { ActionEditUndoExecute(); });
    connect(ActionEditCut, &QAction::triggered, this, [this] { ActionEditCutExecute(); });
    connect(ActionEditCopy, &QAction::triggered, this, [this] { ActionEditCopyExecute(); });
    connect(ActionEditPaste, &QAction::triggered, this, [this] { ActionEditPasteExecute(); });
    connect(ActionEditDelete, &QAction::triggered, this, [this] { ActionEditDeleteExecute(); });
    connect(ActionEditSelectAll, &QAction::triggered, this, [this] { ActionEditSelectAllExecute(); });
    connect(ActionEditv1to, &QAction::triggered, this, [this] { ActionEditv1toExecute(); });
    connect(ActionEditv2to, &QAction::triggered, this, [this] { ActionEditv2toExecute(); });
    connect(ActionEditLYRICS3to, &QAction::triggered, this, [this] { ActionEditLYRICS3toExecute(); });
    connect(ActionEditFileto, &QAction::triggered, this, [this] { ActionEditFiletoExecute(); });
    connect(ActionEditFilename, &QAction::triggered, this, [this] { ActionEditFilenameExecute(); });

    Edit1 = menuBar()->addMenu(u("編集(&E)"));
    Edit1->setObjectName("Edit1");
    Edit1->menuAction()->setStatusTip(u("コマンドの編集"));
    connect(Edit1, &QMenu::aboutToShow, this, [this] { ActionEditExecute(); });
    // The menu and the pop-up share these QAction objects, so one enabled state serves both menus
    // and the shortcuts.
    Edit1->addActions({ActionEditUndo, ActionEditCut, ActionEditCopy, ActionEditPaste, ActionEditDelete});
    Edit1->addSeparator();
    Edit1->addAction(ActionEditSelectAll);
    Edit1->addSeparator();
    Edit1->addActions({ActionEditv1to, ActionEditv2to, ActionEditLYRICS3to, ActionEditFileto, ActionEditFilename});

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    PopupMenu1->addActions({ActionEditUndo, ActionEditCut, ActionEditCopy, ActionEditPaste, ActionEditDelete});
    PopupMenu1->addSeparator();
    PopupMenu1->addActions({ActionFileLoadPicture, ActionFileSavePicture});
    // All three picture widgets open the same pop-up; ActionOnPopupExecute moves the focus to the
    // picture type box first, so the commands act on picture slots.
    for (QWidget* w : {static_cast<QWidget*>(v2PictureType), static_cast<QWidget*>(v2Picture),
                       static_cast<QWidget*>(v2PicturePanel)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint& at) {
            ActionOnPopupExecute();
            PopupMenu1->popup(w->mapToGlobal(at));
        });
    }

    // The states follow the focus and the tab as well as the menus, so that a shortcut
    // does what the menu would offer at that moment.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // Focus changes inside dialogs and other windows leave the states alone.
        if (now != nullptr && now->window() == this) {
            SetEditStates(false, false);
        }
    });
    connect(PageCtrl, &QTabWidget::currentChanged, this, [this] { SetEditStates(false, false); });

    // The limit of eight rows is what ComboBoxOnDropDownActionExecute compares against when it
    // adds room for a scroll bar; only TComboBox boxes receive the drop-down hook.
    for (QComboBox* box : {v2Genre, v2PictureType, v2ID3VerComboBox, v2TagEncodingComboBox}) {
        box->setMaxVisibleItems(8);
        if (auto* dropDown = dynamic_cast<TComboBox*>(box)) {
            dropDown->OnDropDown = [this](TComboBox* b) { ComboBoxOnDropDownActionExecute(b); };
        }
    }
}

void TMainForm::SetEditStates(bool popup, bool askClipboard)
{
    Focused f;
    // From the pop-up, the picture box counts as focused whatever widget holds the focus.
    if (popup) {
        f.combo = v2PictureType;
    } else {
        f = FocusOf(focusWidget(), v2Genre);
    }
    const bool pictures = f.combo == v2PictureType;
    const int i = SelectedPictureType();
    // Current looks at LinkStream for a link slot and at PictureStream otherwise, so a link slot
    // counts as filled by its link text alone.
    const bool slotFilled = !Pictures[static_cast<std::size_t>(i)].Current().isEmpty();

    // An undo record with IsLink -1 is empty, so Undo is offered on the picture box only after a
    // slot command has filled the record.
    ActionEditUndo->setEnabled(f.CanUndo() || (pictures && PictureUndo.IsLink != -1));
    // On the picture box a filled slot stands in for a selection, which enables Cut, Copy and
    // Delete.
    const bool selection = f.HasSelection() || (pictures && slotFilled);
    ActionEditCut->setEnabled(selection);
    ActionEditCopy->setEnabled(selection);
    ActionEditDelete->setEnabled(selection);
    // Asking the desktop's clipboard may wait on the program that owns it: done when a menu
    // opens, not at every focus change, where Paste stays offered and checks when run.
    ActionEditPaste->setEnabled(askClipboard ? (f.IsText() && ClipboardHasText()) ||
                                                   (pictures && (PictureClipboard.IsLink != -1 || ClipboardHasPicture()))
                                             : f.IsText() || pictures);
    ActionEditSelectAll->setEnabled(f.HasText());

    QWidget* page = PageCtrl->currentWidget();
    const bool general = page == GeneralTabSheet;
    // Copying from a tag is offered only on the other tag tabs, and only when that tag exists in
    // the file or has been edited; the General tab offers none.
    ActionEditv1to->setEnabled(!general && page != v1TabSheet && (ID3v1.present || ID3v1Modified));
    ActionEditv2to->setEnabled(!general && page != v2TabSheet && (ID3v2.present || ID3v2Modified));
    ActionEditLYRICS3to->setEnabled(!general && page != LYRICSTabSheet && (Lyrics3.present || LYRICS3Modified));
    ActionEditFilename->setEnabled(!general && !FilePath.isEmpty());
    ActionEditFileto->setEnabled(true);
}

// The Edit menu asks the clipboard, because askClipboard defaults to true.
void TMainForm::ActionEditExecute() { SetEditStates(false); }

void TMainForm::ActionOnPopupExecute()
{
    // The focus moves first so that SetEditStates and any command run from the pop-up find the
    // picture box.
    v2PictureType->setFocus(Qt::PopupFocusReason);
    SetEditStates(true);
    ActionFileSavePicture->setEnabled(CanSavePicture());
}

void TMainForm::FinishPictureCommand()
{
    // Every slot command ends the same way: StoreID3v2, v2Change and ShowID3v2 in that order, then
    // the Edit states are refreshed so Undo and Paste match the new records.
    StoreID3v2();
    v2Change();
    ShowID3v2();
    ActionEditExecute();
}

void TMainForm::TakePictureSlot(bool toClipboard)
{
    PictureData& slot = Pictures[static_cast<std::size_t>(SelectedPictureType())];
    const PictureData record = SelectedSlotRecord();
    // An empty slot leaves the undo record, the clipboard and the slot untouched.
    if (record.Current().isEmpty()) {
        return;  // an empty slot: nothing to take
    }
    PictureUndo = record;
    if (toClipboard) {
        // Cut fills both records; Delete fills only the undo record, so a later Paste still brings
        // back what was cut or copied before.
        PictureClipboard = record;
        PutOnDesktopClipboard(record, v2PictureData->text());
    }
    // The slot is emptied and set back to a plain picture; its place in the array stays its type.
    slot.PictureStream.clear();
    slot.LinkStream.clear();
    slot.Description.clear();
    slot.IsLink = 0;
    v2Picture->clear();
    ActionURLCheck->setChecked(false);
    v2Picture->update();
    FinishPictureCommand();
}

void TMainForm::ActionEditUndoExecute()
{
    const Focused f = FocusOf(focusWidget(), v2Genre);
    if (f.line != nullptr) {
        f.line->undo();
    } else if (f.memo != nullptr) {
        f.memo->undo();
    } else if (f.combo == v2PictureType && PictureUndo.IsLink != -1) {
        // The record and the slot change places, so a second Undo redoes.
        const int t = std::clamp(PictureUndo.Type, 0, kPictureTypes - 1);
        // Example: after Cut on the type-3 slot, the record holds the picture and the slot is
        // empty; the swap restores the picture and leaves the record empty with IsLink 0, so a
        // second Undo empties the slot again.
        PictureData& slot = Pictures[static_cast<std::size_t>(t)];
        std::swap(slot.PictureStream, PictureUndo.PictureStream);
        std::swap(slot.LinkStream, PictureUndo.LinkStream);
        std::swap(slot.IsLink, PictureUndo.IsLink);
        std::swap(slot.Description, PictureUndo.Description);
        // Type is rewritten with the clamped index, so the next Undo targets the same slot.
        PictureUndo.Type = t;
        // When another slot is showing, the view switches to the restored one so its content is
        // shown.
        if (v2PictureType->currentIndex() != t) {
            StoreID3v2();  // the shown slot's pending edits first
            v2PictureType->setCurrentIndex(t);
        }
        ActionURLCheck->setChecked(slot.IsLink == 1);
        FinishPictureCommand();
    }
}

void TMainForm::ActionEditCutExecute()
{
    const Focused f = FocusOf(focusWidget(), v2Genre);
    if (f.line != nullptr) {
        // In a read-only edit box Cut only copies and leaves the text as it was.
        f.line->isReadOnly() ? f.line->copy() : f.line->cut();
    } else if (f.memo != nullptr) {
        f.memo->cut();
    } else if (f.combo == v2PictureType) {
        TakePictureSlot(true);
    }
}

void TMainForm::ActionEditCopyExecute()
{
    const Focused f = FocusOf(focusWidget(), v2Genre);
    if (f.line != nullptr) {
        f.line->copy();
    } else if (f.memo != nullptr) {
        f.memo->copy();
    } else if (f.combo == v2PictureType) {
        // Copy leaves the slot and the undo record as they were; it fills only the program's
        // clipboard record and the desktop's clipboard.
        const PictureData record = SelectedSlotRecord();
        if (record.Current().isEmpty()) {
            return;
        }
        PictureClipboard = record;
        PutOnDesktopClipboard(record, v2PictureData->text());
        // Refreshing the states makes Paste available straight after the copy.
        ActionEditExecute();
    }
}

void TMainForm::ActionEditPasteExecute()
{
    const Focused f = FocusOf(focusWidget(), v2Genre);
    if (f.line != nullptr) {
        // The clipboard is checked here because Paste stays enabled at focus changes without
        // asking the clipboard.
        if (ClipboardHasText() && !f.line->isReadOnly()) {
            f.line->paste();
        }
        return;
    }
    if (f.memo != nullptr) {
        if (ClipboardHasText() && !f.memo->isReadOnly()) {
            f.memo->paste();
        }
        return;
    }
    if (f.combo != v2PictureType) {
        return;
    }
    // A picture copied in this program is preferred over whatever the desktop's clipboard now
    // holds.
    PictureData source = PictureClipboard;
    if (source.IsLink == -1) {
        // Nothing copied here: a picture another program put on the desktop's clipboard.
        source = PictureData{};
        // A picture from another program always becomes an embedded picture with no description,
        // since IsLink stays 0.
        source.PictureStream = ClipboardPicture();
        if (source.PictureStream.isEmpty()) {
            return;
        }
    }
    const int i = SelectedPictureType();
    PictureData& slot = Pictures[static_cast<std::size_t>(i)];
    // The record takes the slot's old content with Type set to its index; pasting into an empty
    // slot gives a record with IsLink 0, so Undo empties the slot again.
    PictureUndo = slot;
    PictureUndo.Type = i;
    slot.PictureStream = source.PictureStream;
    slot.LinkStream = source.LinkStream;
    slot.Description = source.Description;
    slot.IsLink = source.IsLink;
    ActionURLCheck->setChecked(slot.IsLink == 1);
    FinishPictureCommand();
}

void TMainForm::ActionEditDeleteExecute()
{
    const Focused f = FocusOf(focusWidget(), v2Genre);
    if (f.line != nullptr) {
        // Delete acts only on a selection; without one, an edit box keeps its text.
        if (f.line->hasSelectedText() && !f.line->isReadOnly()) {
            f.line->del();
        }
    } else if (f.memo != nullptr) {
        if (!f.memo->isReadOnly()) {
            // The cursor is edited as a copy and set back, so the deletion takes effect in the
            // memo and can be undone there.
            QTextCursor cursor = f.memo->textCursor();
            cursor.removeSelectedText();
            f.memo->setTextCursor(cursor);
        }
    } else if (f.combo == v2PictureType) {
        TakePictureSlot(false);
    }
}

void TMainForm::ActionEditSelectAllExecute()
{
    const Focused f = FocusOf(focusWidget(), v2Genre);
    if (f.line != nullptr) {
        f.line->selectAll();
    } else if (f.memo != nullptr) {
        f.memo->selectAll();
    }
}

void TMainForm::ComboBoxOnDropDownActionExecute(QComboBox* box)
{
    // Wide enough for the longest item in the window's font, plus a scroll bar when the
    // list scrolls; never narrower than the box itself.
    const QFontMetrics metrics(font());
    // Example: a widest item of 120 px gives a width of 126; a box with more than eight items adds
    // the scroll bar's width on top.
    int widest = 0;
    for (int row = 0; row < box->count(); ++row) {
        widest = std::max(widest, metrics.horizontalAdvance(box->itemText(row)));
    }
    int width = widest + 6;
    if (box->count() > box->maxVisibleItems()) {
        width += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, box);
    }
    box->view()->setMinimumWidth(width);
}

}  // namespace quenfold
