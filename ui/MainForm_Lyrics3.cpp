// The LYRICS3 tab.
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "ID3v2Text.h"
#include "MainForm.h"

namespace quenfold {

namespace {

// An absent field gives an empty string. Otherwise the raw bytes go through AnsiToWide, as ID3v1
// text does.
QString FieldString(const LYRICS3Field& f)
{
    if (!f.data) {
        return {};
    }
    return QString::fromStdU16String(AnsiToWide(std::string_view(reinterpret_cast<const char*>(f.data->data()), f.data->size()), false));
}

}  // namespace

// Works like ShowID3v1: the textChanged handlers fire during the fill, and LYRICS3Modified is put
// back afterwards.
void TMainForm::ShowLYRICS3()
{
    const bool modified = LYRICS3Modified;
    LYRICS3Showing = true;
    lyrTitle->setText(FieldString(Lyrics3.ett));
    lyrArtist->setText(FieldString(Lyrics3.ear));
    lyrAlbum->setText(FieldString(Lyrics3.eal));
    lyrAuthor->setText(FieldString(Lyrics3.aut));
    SetMemoText(lyrInfomation, FieldString(Lyrics3.inf));
    SetMemoText(lyrImage, FieldString(Lyrics3.img));
    // The IND indication flags are shown as the words yes and no in plain labels.
    lyrfLyrics->setText(Lyrics3.ind.hasLyrics ? "yes" : "no");
    lyrfTimeStamp->setText(Lyrics3.ind.hasTimestamps ? "yes" : "no");
    SetMemoText(lyrLyrics, FieldString(Lyrics3.lyr));
    ShowFieldStarts(LYRICSTabSheet);
    LYRICS3Showing = false;
    LYRICS3Modified = modified;
}

}  // namespace quenfold
