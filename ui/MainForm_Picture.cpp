// The picture area of the ID3v2 tab: the 21 picture slots, the shown picture, its facts.
#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>

#include "BitmapImage.h"
#include "ID3v2Text.h"
#include "Jpeg2bmp.h"
#include "MainForm.h"
#include "Png2bmp.h"
#include "Userlib.h"

namespace quenfold {

namespace {

// Views the QByteArray's bytes as unsigned bytes for the tag helpers.
const std::uint8_t* Data(const QByteArray& b) { return reinterpret_cast<const std::uint8_t*>(b.constData()); }

// The link text of a link stream: UTF-16LE up to the first zero unit, without marks.
QString LinkText(const QByteArray& stream)
{
    std::u16string text = Utf16FromBytes(std::span(Data(stream), static_cast<std::size_t>(stream.size())));
    // find returns npos when there is no zero unit, and min then keeps the whole text. For "a.jpg"
    // followed by a zero, the size becomes 5.
    text.resize(std::min(text.size(), text.find(u'\0')));
    return QString::fromStdU16String(StripBOM(StripBOM(text)));
}

// Decodes picture bytes; on failure `error` tells why.
QImage Decode(const QByteArray& bytes, const char* format, QString& error)
{
    // The picture bytes are read from memory through a QBuffer, with the format named explicitly
    // rather than guessed.
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, format);
    QImage image = reader.read();
    if (image.isNull()) {
        error = reader.errorString();
    }
    return image;
}

}  // namespace

// Both flags are saved and put back rather than cleared. ShowID3v2 calls this function while
// ID3v2Showing is already true, and that state must survive.
void TMainForm::ShowPicture()
{
    const bool showing = ID3v2Showing;
    const bool modified = ID3v2Modified;
    ID3v2Showing = true;
    const int i = SelectedPictureType();
    const PictureData& slot = Pictures[static_cast<std::size_t>(i)];
    const QByteArray& stream = slot.Current();
    const std::size_t size = static_cast<std::size_t>(stream.size());

    v2PicturePanelCaption->clear();
    // The MIME field comes from the bytes themselves for JPEG and PNG. For anything else it falls
    // back to the MIME type stored with the frame, and a link shows "-->".
    if (slot.IsLink == 1) {
        v2PictureMIME->setText("-->");
    } else if (!stream.isEmpty() && IsJpegData(Data(stream), size)) {
        v2PictureMIME->setText("image/jpeg");
    } else if (!stream.isEmpty() && IsPngData(Data(stream), size)) {
        v2PictureMIME->setText("image/png");
    } else {
        v2PictureMIME->setText(QString::fromStdU16String(AnsiToWide(ID3v2.pictures[static_cast<std::size_t>(i)].mimeType, false)));
    }
    v2PictureDesc->setText(slot.Description);

    QImage image;
    QString error;
    if (slot.IsLink == 1) {
        const QString link = LinkText(stream);
        v2PictureData->setText(link);
        v2PictureData->show();
        ActionURLCheck->setChecked(true);
        v2Picture->hide();
        v2Picture->clear();
        // A link without a folder names a file beside the document.
        const QString file = link.contains('/') ? link : ExtractFilePath(FilePath) + ExtractFileName(link);
        // Only the extensions jpg and png are loaded. Any other linked file, or a file that does
        // not exist, shows no picture and no error.
        const QString extension = QFileInfo(link).suffix().toLower();
        if (QFileInfo::exists(file)) {
            if (extension == "jpg") {
                QImageReader reader(file, "JPEG");
                image = reader.read();
                if (image.isNull()) {
                    error = reader.errorString();
                }
            } else if (extension == "png") {
                // A linked PNG is loaded through LoadPngBitmap and converted with ToQImage, rather
                // than through QImageReader.
                if (auto bitmap = LoadPngBitmap(PathOf(file))) {
                    image = ToQImage(*bitmap);
                } else {
                    error = QString::fromStdString(LastPngError());
                }
            }
        }
        // The picture label shows over the link edit only when the linked file decoded.
        if (!image.isNull()) {
            v2Picture->show();
        }
    } else {
        v2Picture->clear();
        // Embedded data is decoded only when it is JPEG or PNG. Other formats keep their bytes but
        // show neither a picture nor an error.
        if (!stream.isEmpty()) {
            if (IsJpegData(Data(stream), size)) {
                image = Decode(stream, "JPEG", error);
            } else if (IsPngData(Data(stream), size)) {
                image = Decode(stream, "PNG", error);
            }
        } else {
            // An empty slot shows a caption with the slot's type name and clears the description
            // field.
            v2PicturePanelCaption->setText(QString("no image \"%1\"").arg(PictureTypeNames[i]));
            v2PictureDesc->clear();
        }
        v2PictureData->hide();
        ActionURLCheck->setChecked(false);
        v2Picture->show();
    }
    if (!error.isEmpty()) {
        // The refill goes on: no tab may keep the values of a previous file.
        CentredMessageBox(this, QString::fromUtf8("画像を表示できません。\n\n") + error,
                          QString::fromUtf8("画像の表示"), MB_ICONERROR | MB_SETFOREGROUND);
        // After an error the image is dropped, so the size line reads 0x0 and the layout below
        // takes the equal-sides branch.
        image = QImage();
    }
    if (!image.isNull()) {
        v2Picture->setPixmap(QPixmap::fromImage(image));
    }

    // With no image both sides are 0, so the text starts with [0x0] and is followed by the
    // stream's byte size.
    const int w = image.isNull() ? 0 : image.width();
    const int h = image.isNull() ? 0 : image.height();
    const QString sizeText = QString("[%1x%2] %3")
                                 .arg(QString::fromStdString(FormatThousands(w)), QString::fromStdString(FormatThousands(h)),
                                      QString::fromStdString(FormatByteSize(static_cast<std::int64_t>(size))));
    v2PicturePanel->setToolTip(sizeText);
    v2PictureSize->setText(sizeText);

    // Placement inside the panel: the longer side fills the client area, less a 2-pixel
    // border on each side; the picture is centred along the other.
    const QRect client = v2PicturePanel->contentsRect();
    const int cw = client.width();
    const int ch = client.height();
    // Example with a 220 x 220 client area and a 400 x 200 picture: f = 0.55 and height = 110. The
    // label is placed at (left + 2, top + 53) with size 216 x 110.
    if (w > h) {
        const float f = static_cast<float>(cw) / static_cast<float>(w);
        const int height = static_cast<int>(static_cast<float>(h) * f);
        v2Picture->setGeometry(client.left() + 2, client.top() + (ch - 4 - height) / 2, cw - 4, height);
    } else if (w < h) {
        const float f = static_cast<float>(ch) / static_cast<float>(h);
        const int width = static_cast<int>(static_cast<float>(w) * f);
        v2Picture->setGeometry(client.left() + (cw - 4 - width) / 2, client.top() + 2, width, ch - 4);
    } else {
        // A square picture, or no picture (0 x 0), fills the whole client area with no border.
        v2Picture->setGeometry(client);
    }

    ShowFieldStarts(v2PicturePanel->parentWidget());
    ID3v2Showing = showing;
    ID3v2Modified = modified;
}

// Records the slot's previous streams, description and type in PictureUndo, and then replaces one
// stream. The APIC frame is set while encodingChoice is 1, and the previous choice is restored
// afterwards.
void TMainForm::LoadPicture(const QString& path, int isLink, int type)
{
    PictureData& slot = Pictures[static_cast<std::size_t>(type)];
    // A reference to either the link stream or the embedded stream. Only that stream is cleared
    // and refilled, so the other keeps its bytes.
    QByteArray& stream = isLink == 1 ? slot.LinkStream : slot.PictureStream;
    const bool modified = ID3v2Modified;
    const std::uint8_t encoding = ID3v2.encodingChoice;
    ID3v2.encodingChoice = 1;
    ID3v2Showing = true;

    PictureUndo.PictureStream = slot.PictureStream;
    PictureUndo.LinkStream = slot.LinkStream;
    PictureUndo.IsLink = isLink;
    PictureUndo.Type = type;
    PictureUndo.Description = slot.Description;

    stream.clear();
    PictureFileName = ExtractFileName(path);
    v2PictureData->setText(PictureFileName);
    if (isLink == 1) {
        const std::u16string name = PictureFileName.toStdU16String();
        // A link stream holds the file name's char16_t units as raw bytes, followed by two zero
        // bytes. For example, "a.jpg" gives 10 + 2 = 12 bytes.
        stream = QByteArray(reinterpret_cast<const char*>(name.data()), static_cast<qsizetype>(name.size() * 2));
        stream.append(2, '\0');
    } else {
        QFile file(path);
        // If the file cannot be opened, the stream stays empty.
        if (file.open(QIODevice::ReadOnly)) {
            stream = file.readAll();  // any format, unchanged
        }
    }
    const ID3v2PictureFrame& entry = ID3v2.pictures[static_cast<std::size_t>(type)];
    const std::u16string description = SlotText(entry.description, entry.form, entry.encoding);
    // The frame keeps the description it already had, read back through SlotText.
    SetID3v2Frame(ID3v2, "APIC", type, description,
                  std::span(Data(stream), static_cast<std::size_t>(stream.size())), isLink == 1);

    ID3v2Modified = modified;
    if (modified) {
        StoreID3v2();  // unsaved edits of the tab survive the refill below
    }
    ID3v2.encodingChoice = encoding;
    // Loading a picture always counts as a change: Save is enabled and the tab title gets its
    // star.
    ID3v2Modified = true;
    ActionFileSave->setEnabled(true);
    PageCtrl->setTabText(PageCtrl->indexOf(v2TabSheet), "*ID3v2");
    // ID3v2Showing is cleared first, because ShowID3v2 returns at once while it is set.
    ID3v2Showing = false;
    ShowID3v2();
    UpdateTitle();
}

// Index -1 (no row selected) is clamped to slot 0, so Pictures is never indexed out of range.
int TMainForm::SelectedPictureType() const { return std::clamp(v2PictureType->currentIndex(), 0, kPictureTypes - 1); }

PictureData TMainForm::SelectedSlotRecord() const
{
    const int i = SelectedPictureType();
    PictureData record = Pictures[static_cast<std::size_t>(i)];
    // IsLink comes from the check box rather than from the slot, so the record reflects what the
    // tab currently shows.
    record.IsLink = ActionURLCheck->isChecked() ? 1 : 0;
    record.Type = i;
    return record;
}

bool TMainForm::CanSavePicture() const
{
    // Only an embedded picture can be saved, and the slot's embedded stream must not be empty.
    return !ActionURLCheck->isChecked() && !Pictures[static_cast<std::size_t>(SelectedPictureType())].PictureStream.isEmpty();
}

void TMainForm::v2PictureTypeChange()
{
    // The current slot's edits are written into the tag before ShowPicture reads the newly
    // selected slot.
    StoreID3v2();
    ShowPicture();
}

void TMainForm::v2PictureDataExit()
{
    const int i = SelectedPictureType();
    PictureData& slot = Pictures[static_cast<std::size_t>(i)];
    // A slot that is not a link ends with an empty link stream. A link slot re-encodes the edited
    // text the way LoadPicture does, as raw char16_t units plus two zero bytes.
    slot.LinkStream.clear();
    if (slot.IsLink == 1) {
        const std::u16string text = v2PictureData->text().toStdU16String();
        slot.LinkStream = QByteArray(reinterpret_cast<const char*>(text.data()), static_cast<qsizetype>(text.size() * 2));
        slot.LinkStream.append(2, '\0');
    }
    slot.Description = v2PictureDesc->text();
    StoreID3v2();
    ShowID3v2();
}

}  // namespace quenfold
