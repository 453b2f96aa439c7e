// The ID3v1 tab: its fields, the genre list and the byte-count and track-number hints.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include "ID3v2Text.h"
#include "MainForm.h"
#include "Userlib.h"

namespace quenfold {

namespace {

// Converts raw single-byte tag text to a QString through AnsiToWide, called with its second
// argument false.
QString FromAnsi(std::string_view bytes) { return QString::fromStdU16String(AnsiToWide(bytes, false)); }

void SetHintColour(QLabel* label, bool red)
{
    // An empty style sheet gives the label its default colour again, so a hint that was red turns
    // back once it is within its limit.
    label->setStyleSheet(red ? "color: red;" : QString());
}

}  // namespace

// Setting the texts raises textChanged, which is wired to v1Change. ID3v1Showing is true while the
// fields fill, and ID3v1Modified is put back afterwards, so showing a tag leaves the modified
// state as it was.
void TMainForm::ShowID3v1()
{
    const bool modified = ID3v1Modified;
    ID3v1Showing = true;
    v1Title->setText(FromAnsi(FieldText(ID3v1.title)));
    v1Artist->setText(FromAnsi(FieldText(ID3v1.artist)));
    v1Album->setText(FromAnsi(FieldText(ID3v1.album)));
    v1Year->setText(FromAnsi(FieldText(ID3v1.year)));
    v1Comments->setText(FromAnsi(FieldText(ID3v1.comment)));
    // A tag without a track number leaves the field empty rather than showing 0.
    v1AlbumTrack->setText(ID3v1.hasTrack ? QString::number(ID3v1.track) : QString());
    {
        // Selecting a row from code raises no change event.
        const QSignalBlocker blocker(v1Genre);
        // With no ID3v1 tag, index -1 leaves no genre selected.
        v1Genre->setCurrentIndex(ID3v1.present ? GenreRowForCode(ID3v1.genre) : -1);
    }
    ShowFieldStarts(v1TabSheet);
    ID3v1Showing = false;
    ID3v1Modified = modified;
}

void TMainForm::v1Enter(QObject* sender)
{
    auto* edit = qobject_cast<QLineEdit*>(sender);
    if (edit == nullptr) {
        SetHintColour(v1HintLabel, false);
        v1HintLabel->setText(QString());
        return;
    }
    // The hint counts bytes in the thread's code page, not characters, because the ID3v1 limits
    // are byte limits.
    const int n = static_cast<int>(WideToThreadAnsi(edit->text().toStdU16String()).size());
    int max = LimitOf(edit);
    if (edit == v1Comments && !v1AlbumTrack->text().isEmpty()) {
        // For example, with the limit of 30 and a track number entered, the comments hint shows
        // Max 28, and 29 bytes turn it red.
        max -= 2;  // an ID3v1.1 tag keeps two comment bytes for the track number
    }
    SetHintColour(v1HintLabel, n > max);
    v1HintLabel->setText(QString::asprintf("%d Byte(s) [Max %d Byte(s)]", n, max));
}

void TMainForm::v1AlbumTrackEnter(QObject* sender)
{
    auto* edit = qobject_cast<QLineEdit*>(sender);
    if (edit == nullptr) {
        SetHintColour(v1HintLabel, false);
        v1HintLabel->setText(QString());
        return;
    }
    const int limit = LimitOf(edit);
    bool ok = true;
    const QString text = edit->text();
    // Empty text counts as 0 with ok left true. Any text toInt cannot read sets ok to false and
    // gives the red error hint below.
    const int value = text.isEmpty() ? 0 : text.toInt(&ok);
    if (!ok) {
        SetHintColour(v1HintLabel, true);
        v1HintLabel->setText(QString::asprintf("cannot input except a number. [Max Number %d]", limit));
        return;
    }
    if (value < 0) {
        return;
    }
    // For example, with a limit of 255, the text 300 shows "Number 300 [Max Number 255]" in red.
    SetHintColour(v1HintLabel, value > limit);
    v1HintLabel->setText(QString::asprintf("Number %d [Max Number %d]", value, limit));
}

}  // namespace quenfold
