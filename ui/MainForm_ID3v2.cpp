// The ID3v2 tab: text frames, comment, URL, and the version, encoding and unsync choices.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>

#include "ID3v2Text.h"
#include "MainForm.h"

namespace quenfold {

namespace {

// Turns a stored text slot into display text through SlotText, using the slot's form and encoding
// byte.
QString Shown(const OptBytes& s, TextForm form, std::uint8_t encoding)
{
    return QString::fromStdU16String(SlotText(s, form, encoding));
}

QString Shown(const ID3v2TextFrame& f) { return Shown(f.text, f.form, f.encoding); }

// The two lists differ only in the third row, UTF-8, which the 2.4 list adds. Their row order
// matches EncodingOfRow.
const QStringList kEncodings23 = {"ISO-8859-1", "UTF-16 (Unicode)"};
const QStringList kEncodings24 = {"ISO-8859-1", "UTF-16 (Unicode)", "UTF-8"};

void SetEncodingItems(QComboBox* box, int versionRow)
{
    const QSignalBlocker blocker(box);
    box->clear();
    box->addItems(versionRow == 0 ? kEncodings23 : kEncodings24);
}

// Maps an encoding row to the ID3v2 encoding byte. Rows 0 and 1 pass through, and row 2 (UTF-8)
// becomes 3.
std::uint8_t EncodingOfRow(int row) { return static_cast<std::uint8_t>(row == 2 ? 3 : row); }

}  // namespace

// Returns at once if a fill is already under way. The modified flag is saved and put back at the
// end, because the setText calls below fire the v2Change handlers.
void TMainForm::ShowID3v2()
{
    if (ID3v2Showing) {
        return;
    }
    const bool modified = ID3v2Modified;
    ID3v2Showing = true;

    v2Title->setText(Shown(ID3v2.title));
    v2Artist->setText(Shown(ID3v2.artist));
    v2Album->setText(Shown(ID3v2.album));
    // The TPE2 text has no edit of its own on the tab. It is kept in TPE2Text so that StoreID3v2
    // can write it back unchanged.
    TPE2Text = Shown(ID3v2.band);
    v2Year->setText(Shown(ID3v2.year));
    SetMemoText(v2Comments, Shown(ID3v2.comment.text, ID3v2.comment.form, ID3v2.comment.encoding));
    v2CommentsDesc->setText(Shown(ID3v2.comment.description, ID3v2.comment.form, ID3v2.comment.encoding));
    v2Composer->setText(Shown(ID3v2.composer));
    v2AlbumTrack->setText(Shown(ID3v2.track));

    // The genre row whose name matches without regard to case; the edit part always shows
    // the tag's own text, also one that is not in the list.
    const QString genre = Shown(ID3v2.genre);
    {
        const QSignalBlocker blocker(v2Genre);
        // The row is cleared first, so a genre that matches no row leaves none selected.
        v2Genre->setCurrentIndex(-1);
        for (int row = 0; row < v2Genre->count(); ++row) {
            if (v2Genre->itemText(row).compare(genre, Qt::CaseInsensitive) == 0) {
                v2Genre->setCurrentIndex(row);
                break;
            }
        }
    }
    // The edit text is set outside the blocker, so editTextChanged reaches v2Change. ID3v2Modified
    // is restored at the end.
    v2Genre->setEditText(genre);

    v2OrgArtist->setText(Shown(ID3v2.originalArtist));
    v2Copyright->setText(Shown(ID3v2.copyright));
    // A tag without a WXXX URL shows an empty field.
    const std::string url = ID3v2.userUrl.url.value_or(std::string());
    v2URL->setText(QString::fromStdU16String(StripBOM(AnsiToWide(url, false))));
    v2URLDesc->setText(Shown(ID3v2.userUrl.description, ID3v2.userUrl.form, ID3v2.userUrl.encoding));
    v2Encoder->setText(Shown(ID3v2.encoderSettings));
    v2Encodedby->setText(Shown(ID3v2.encodedBy));

    // ShowPicture saves and restores ID3v2Showing and ID3v2Modified itself, so calling it in the
    // middle of this fill keeps both flags.
    ShowPicture();

    // The version the tag will be written in: a 2.2 tag is offered as 2.3.
    const int versionRow = ID3v2.present ? (ID3v2.versionChoice == 2 ? 1 : 0) : 1;
    {
        const QSignalBlocker blocker(v2ID3VerComboBox);
        v2ID3VerComboBox->setCurrentIndex(versionRow);
    }
    // The encoding list depends on the version row, so it is rebuilt before its row is chosen.
    SetEncodingItems(v2TagEncodingComboBox, versionRow);
    {
        const QSignalBlocker blocker(v2TagEncodingComboBox);
        int row = -1;
        switch (ID3v2.encodingChoice) {
        case 0: row = 0; break;
        case 1: row = 1; break;
        // Encoding 3 (UTF-8) has a row only in the 2.4 list. On 2.3 it selects no row.
        case 3: row = versionRow == 1 ? 2 : -1; break;
        default: break;
        }
        v2TagEncodingComboBox->setCurrentIndex(row);
    }
    // setChecked here is not blocked, so a change fires toggled and runs v2UnSyncCheckBoxClick
    // during the fill.
    v2UnSyncCheckBox->setChecked(ID3v2.unsyncChoice);
    ShowFieldStarts(v2TabSheet);

    ID3v2Showing = false;
    ID3v2Modified = modified;
}

void TMainForm::StoreID3v2()
{
    // Values the user did not change keep their stored bytes; changed ones take the tag's
    // encoding choice (UTF-16 where the code page cannot hold them), which the next fill shows
    // as it is.
    ID3v2.versionChoice = v2ID3VerComboBox->currentIndex() == 0 ? 1 : 2;
    // The frames below take their text from the widgets. SetID3v2Frame receives each one, together
    // with its frame ID.
    ID3v2.unsyncChoice = v2UnSyncCheckBox->isChecked();
    // TCON takes currentText, which for the editable genre box is the edit part. This way a genre
    // that is not in the list is stored as typed.
    const std::pair<const char*, QString> texts[] = {
        {"TIT2", v2Title->text()},     {"TPE1", v2Artist->text()},    {"TALB", v2Album->text()},
        {"TPE2", TPE2Text},            {"TRCK", v2AlbumTrack->text()}, {"TYER", v2Year->text()},
        {"TCON", v2Genre->currentText()}, {"TCOM", v2Composer->text()}, {"TOPE", v2OrgArtist->text()},
        {"TCOP", v2Copyright->text()}, {"TSSE", v2Encoder->text()},   {"TENC", v2Encodedby->text()},
    };
    for (const auto& [id, text] : texts) {
        SetID3v2Frame(ID3v2, id, text.toStdU16String());
    }
    SetID3v2Frame(ID3v2, "WXXX", v2URL->text().toStdU16String(), v2URLDesc->text().toStdU16String());
    SetID3v2Frame(ID3v2, "COMM", MemoText(v2Comments).toStdU16String(), v2CommentsDesc->text().toStdU16String());
    // Every picture slot is written as an APIC frame of its type. The stream used is whatever the
    // slot's Current returns.
    for (int type = 0; type < kPictureTypes; ++type) {
        const PictureData& slot = Pictures[static_cast<std::size_t>(type)];
        const QByteArray& stream = slot.Current();
        std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(stream.constData()),
                                            static_cast<std::size_t>(stream.size()));
        // A picture that is neither JPEG nor PNG keeps the MIME type it was read with.
        const std::string mime = ID3v2.pictures[static_cast<std::size_t>(type)].mimeType;
        SetID3v2Frame(ID3v2, "APIC", type, slot.Description.toStdU16String(), bytes, slot.IsLink == 1, mime);
    }
}

void TMainForm::v2ID3VerComboBoxChange()
{
    const int r = v2TagEncodingComboBox->currentIndex();
    const int versionRow = v2ID3VerComboBox->currentIndex();
    SetEncodingItems(v2TagEncodingComboBox, versionRow);
    {
        const QSignalBlocker blocker(v2TagEncodingComboBox);
        if (versionRow == 0) {
            ID3v2.versionChoice = 1;
            v2TagEncodingComboBox->setCurrentIndex(std::min(r, 1));  // UTF-8 becomes UTF-16
        } else {
            ID3v2.versionChoice = 2;
            v2TagEncodingComboBox->setCurrentIndex(r);
        }
    }
    // encodingChoice follows the row that ends up selected, so the stored choice always matches
    // the list shown.
    ID3v2.encodingChoice = EncodingOfRow(v2TagEncodingComboBox->currentIndex());
    v2Change();
}

// Applies the chosen row at once through EncodingOfRow and marks the tab changed.
void TMainForm::v2TagEncodingComboBoxChange()
{
    ID3v2.encodingChoice = EncodingOfRow(v2TagEncodingComboBox->currentIndex());
    v2Change();
}

// Copies the check state into the tag and marks the tab changed. This also runs when ShowID3v2
// sets the box from code.
void TMainForm::v2UnSyncCheckBoxClick()
{
    ID3v2.unsyncChoice = v2UnSyncCheckBox->isChecked();
    v2Change();
}

}  // namespace quenfold
