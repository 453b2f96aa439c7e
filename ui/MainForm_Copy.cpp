// Copying the fields of one tab into the active one, taking the tags of another file, and
// the file name as title. These fill controls only; the file changes when the user saves.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

#include "ID3v2Text.h"
#include "MainForm.h"
#include "Userlib.h"

namespace quenfold {

namespace {

QString Stripped(const QString& text) { return QString::fromStdU16String(StripBOM(text.toStdU16String())); }

// True when the genre box shows one of its rows rather than a typed text.
bool HasGenreRow(const QComboBox* box)
{
    const int row = box->currentIndex();
    return row >= 0 && box->itemText(row).compare(box->currentText(), Qt::CaseInsensitive) == 0;
}

}  // namespace

void TMainForm::ActionEditv1toExecute()
{
    QWidget* page = PageCtrl->currentWidget();
    if (page == v2TabSheet) {
        // Selecting a row raises no change event of its own.
        if (v2Genre->currentIndex() != v1Genre->currentIndex()) {
            v2Change();
        }
        v2Title->setText(v1Title->text());
        v2Artist->setText(v1Artist->text());
        v2Album->setText(v1Album->text());
        v2AlbumTrack->setText(v1AlbumTrack->text());
        v2Year->setText(v1Year->text());
        v2Genre->setCurrentIndex(v1Genre->currentIndex());
        v2Genre->setEditText(v1Genre->currentText());
        SetMemoText(v2Comments, v1Comments->text());
    } else if (page == LYRICSTabSheet) {
        lyrTitle->setText(v1Title->text());
        lyrArtist->setText(v1Artist->text());
        lyrAlbum->setText(v1Album->text());
        SetMemoText(lyrInfomation, v1Comments->text());
    }
}

void TMainForm::ActionEditv2toExecute()
{
    QWidget* page = PageCtrl->currentWidget();
    if (page == v1TabSheet) {
        const bool genreRow = HasGenreRow(v2Genre);
        if (v1Genre->currentIndex() != (genreRow ? v2Genre->currentIndex() : -1)) {
            v1Change(ActionEditv2to);
        }
        v1Title->setText(Stripped(v2Title->text()));
        v1Artist->setText(Stripped(v2Artist->text()));
        v1Album->setText(Stripped(v2Album->text()));
        v1AlbumTrack->setText(Stripped(v2AlbumTrack->text()));
        v1Year->setText(Stripped(v2Year->text()));
        // The first row that begins with the genre's text: the list is sorted, so an exact
        // name comes before longer names that start with it ("Rock" before "Rock & Roll").
        int row = -1;
        if (genreRow) {
            const QString genre = Stripped(v2Genre->currentText());
            for (int i = 0; i < v1Genre->count(); ++i) {
                if (v1Genre->itemText(i).startsWith(genre, Qt::CaseInsensitive)) {
                    row = i;
                    break;
                }
            }
        }
        v1Genre->setCurrentIndex(row);
        v1Comments->setText(Stripped(MemoText(v2Comments)));
    } else if (page == LYRICSTabSheet) {
        lyrTitle->setText(Stripped(v2Title->text()));
        lyrArtist->setText(Stripped(v2Artist->text()));
        lyrAlbum->setText(Stripped(v2Album->text()));
        lyrAuthor->setText(Stripped(v2Composer->text()));
        SetMemoText(lyrInfomation, Stripped(MemoText(v2Comments)));
    }
}

void TMainForm::ActionEditLYRICS3toExecute()
{
    QWidget* page = PageCtrl->currentWidget();
    if (page == v1TabSheet) {
        v1Title->setText(lyrTitle->text());
        v1Artist->setText(lyrArtist->text());
        v1Album->setText(lyrAlbum->text());
        v1Comments->setText(MemoText(lyrInfomation));
    } else if (page == v2TabSheet) {
        v2Title->setText(lyrTitle->text());
        v2Artist->setText(lyrArtist->text());
        v2Album->setText(lyrAlbum->text());
        SetMemoText(v2Comments, MemoText(lyrInfomation));
    }
}

void TMainForm::ActionEditFiletoExecute()
{
    QString name = FilePath;
    if (!ShowOpenDialog(this, name, MediaFilterList)) {
        return;
    }
    if (ImportTags(name).id3v1) {
        // The imported record is not this file's tag, so the refill shows no genre: select it.
        v1Genre->setCurrentIndex(GenreRowForCode(ID3v1.genre));
    }
}

void TMainForm::ActionEditFilenameExecute()
{
    if (FilePath.isEmpty()) {
        return;
    }
    QString name = ExtractFileName(FilePath);
    const qsizetype dot = name.lastIndexOf('.');
    if (dot >= 0) {
        name.truncate(dot);
    }
    QWidget* page = PageCtrl->currentWidget();
    if (page == v1TabSheet) {
        v1Title->setText(name);
    } else if (page == v2TabSheet) {
        v2Title->setText(name);
    } else if (page == LYRICSTabSheet) {
        lyrTitle->setText(name);
    }
}

}  // namespace quenfold
