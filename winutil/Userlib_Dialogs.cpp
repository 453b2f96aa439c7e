// File dialogs and the centred message box.
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>

#include <cstdio>

#include "Userlib.h"

namespace quenfold {

// Each entry pairs a shown description with a semicolon-separated pattern list. The upper-case
// patterns still match lower-case names through CaseFree and FilterAccepts.
const FilterList MediaFilterList = {
    {"All Support Files (*.MP3;*.Tag)", "*.MP3;*.TAG"},
    {"MP3 Files (*.MP3)", "*.MP3"},
    {"MPEG Files (*.MP*)", "*.MP*"},
    {"ID3 Tag Files (*.Tag)", "*.TAG"},
    {"All Files (*.*)", "*"},
};

const FilterList TagFileFilterList = {
    {"ID3 Tag Files (*.Tag)", "*.TAG"},
    {"All Files (*.*)", "*"},
};

const FilterList PictureFilterList = {
    {"All Picture Files (*.jpg;*.jpeg;*.png)", "*.jpg;*.jpeg;*.png"},
    {"Jpeg Files (*.jpg;*.jpeg)", "*.jpg;*.jpeg"},
    {"Png Files (*.png)", "*.png"},
    {"All Files (*.*)", "*"},
};

const FilterList LyricsFilterList = {
    {"All Lyrics Files (*.txt;*.lyr)", "*.TXT;*.LYR"},
    {"Text Files (*.TXT)", "*.TXT"},
    {"Lyrics Files (*.LYR)", "*.LYR"},
    {"All Files (*.*)", "*"},
};

namespace {

// "*.MP3;*.TAG" splits into "*.MP3" and "*.TAG", and empty pieces from doubled or trailing
// semicolons are dropped.
QStringList Patterns(const FileFilter& filter) { return filter.patterns.split(';', Qt::SkipEmptyParts); }

// A pattern that matches without regard to case in every file dialog: "*.MP3" becomes
// "*.[mM][pP]3".
QString CaseFree(const QString& pattern)
{
    QString out;
    for (QChar c : pattern) {
        if (c.isLetter()) {
            out += QString("[%1%2]").arg(c.toLower()).arg(c.toUpper());
        } else {
            out += c;
        }
    }
    return out;
}

// Holds the scripted answers. While enabled is set, dialogs and boxes take their results from the
// two queues instead of showing anything, and every request is recorded in asked.
struct AnswerState {
    bool enabled = false;
    // When set, no window is shown: file dialogs report a cancel and boxes take their default
    // button.
    bool atOnce = false;
    // An empty path in this queue is answered as a cancelled dialog.
    std::deque<QString> dialogs;
    std::deque<int> boxes;
    std::vector<TestAnswers::Request> asked;
};

AnswerState& Answers()
{
    // There is one instance for the process, created on first use and shared by the dialogs, the
    // boxes and TestAnswers.
    static AnswerState state;
    return state;
}

bool ShowFileDialog(QWidget* owner, QString& fileName, const FilterList& filters, bool save)
{
    QStringList names = NameFilters(filters);
    AnswerState& answers = Answers();
    // Scripted answers win over atOnce. The request is recorded with the incoming name and the
    // shown filter texts before any answer is taken, and an empty queue counts as a cancel.
    if (answers.enabled) {
        answers.asked.push_back({save ? TestAnswers::Request::Save : TestAnswers::Request::Open, {}, {}, 0, fileName, names});
        if (answers.dialogs.empty()) {
            return false;
        }
        QString answer = answers.dialogs.front();
        answers.dialogs.pop_front();
        if (answer.isEmpty()) {
            return false;
        }
        fileName = answer;
        return true;
    }
    if (answers.atOnce) {
        return false;
    }
    QStringList dialogFilters;
    for (const FileFilter& f : filters) {
        QStringList patterns;
        for (const QString& p : Patterns(f)) {
            // The dialog's own matching can be case-sensitive, so each letter becomes a bracket
            // pair and "*.MP3" also lists "song.mp3".
            patterns << CaseFree(p);
        }
        dialogFilters << f.description + " (" + patterns.join(' ') + ")";
    }
    QFileDialog dialog(owner);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // An open dialog accepts only a file that exists, while a save dialog accepts any name.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Hides the bracketed case-free patterns, because the description already shows the readable
    // one.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setNameFilters(dialogFilters);
    if (!fileName.isEmpty()) {
        // Preselects the current name so the dialog opens on it.
        dialog.selectFile(fileName);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    fileName = dialog.selectedFiles().first();
    return true;
}

}  // namespace

QStringList NameFilters(const FilterList& filters)
{
    QStringList out;
    for (const FileFilter& f : filters) {
        // Example: {"MP3 Files (*.MP3)", "*.MP3"} gives "MP3 Files (*.MP3) (*.MP3)". Several
        // patterns are joined with spaces.
        out << f.description + " (" + Patterns(f).join(' ') + ")";
    }
    return out;
}

bool FilterAccepts(const FileFilter& filter, const QString& fileName)
{
    for (const QString& p : Patterns(filter)) {
        // The unanchored conversion is wrapped in \A...\z below, so the whole name must match.
        // Case is ignored, so "SONG.mp3" passes "*.MP3". Any one pattern is enough, and a filter
        // with no patterns accepts nothing.
        QRegularExpression re(QRegularExpression::wildcardToRegularExpression(p, QRegularExpression::UnanchoredWildcardConversion),
                              QRegularExpression::CaseInsensitiveOption);
        QRegularExpression anchored("\\A(?:" + re.pattern() + ")\\z", QRegularExpression::CaseInsensitiveOption);
        if (anchored.match(fileName).hasMatch()) {
            return true;
        }
    }
    return false;
}

bool ShowOpenDialog(QWidget* owner, QString& fileName, const FilterList& filters)
{
    return ShowFileDialog(owner, fileName, filters, false);
}

bool ShowSaveDialog(QWidget* owner, QString& fileName, const FilterList& filters)
{
    return ShowFileDialog(owner, fileName, filters, true);
}

int CentredMessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags)
{
    AnswerState& answers = Answers();
    // Scripted the same way as the file dialogs, and with no queued answer the box reports
    // IDCANCEL.
    if (answers.enabled) {
        answers.asked.push_back({TestAnswers::Request::Message, caption, text, flags, {}, {}});
        if (answers.boxes.empty()) {
            return IDCANCEL;
        }
        int answer = answers.boxes.front();
        answers.boxes.pop_front();
        return answer;
    }
    if (answers.atOnce) {
        // Nobody is there to answer: the box's default button (its first) is taken at once
        // and the text goes to standard error.
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(caption), qUtf8Printable(text));
        switch (flags & 0x0F) {
        case MB_YESNOCANCEL:
        case MB_YESNO: return IDYES;
        default: return IDOK;
        }
    }
    QMessageBox box(owner);
    box.setWindowTitle(caption);
    box.setText(text);
    // The high four bits of flags choose the icon and the low four bits choose the buttons. An
    // unknown button set gets a lone OK.
    switch (flags & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    switch (flags & 0x0F) {
    case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MB_YESNOCANCEL: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
    case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    if (owner != nullptr) {
        // Centred on the owner, also when the box is larger than it or the owner stands
        // partly off the screen.
        QWidget* window = owner->window();
        // adjustSize lays the box out for its text first, so sizeHint gives the size it will show
        // at. Example: an owner frame at (100,100) sized 800x600 and a 300x120 box place the box
        // at (350,340).
        box.adjustSize();
        QRect r = window->frameGeometry();
        QSize b = box.sizeHint();
        box.move(r.left() + (r.width() - b.width()) / 2, r.top() + (r.height() - b.height()) / 2);
        if ((flags & MB_SETFOREGROUND) != 0) {
            window->activateWindow();
        }
    }
    switch (box.exec()) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    // Cancel, Escape or closing the box ends here. An OK-only box still reports IDOK, and every
    // other button set reports IDCANCEL.
    default: return (flags & 0x0F) == MB_OK ? IDOK : IDCANCEL;
    }
}

// Has no effect while scripted answers are enabled, since that branch is checked first.
void AnswerBoxesAtOnce(bool on) { Answers().atOnce = on; }

namespace TestAnswers {

void Enable(bool on) { Answers().enabled = on; }
void QueueDialog(const QString& path)
{
    // Queuing an answer turns scripting on, so a test need not call Enable.
    Answers().enabled = true;
    Answers().dialogs.push_back(path);
}
void QueueBox(int answer)
{
    Answers().enabled = true;
    Answers().boxes.push_back(answer);
}
// Returns a live reference, so requests made later are appended to the same vector.
const std::vector<Request>& Asked() { return Answers().asked; }
// Empties the queues and the record, but leaves enabled and atOnce as they are.
void Clear()
{
    Answers().dialogs.clear();
    Answers().boxes.clear();
    Answers().asked.clear();
}

}  // namespace TestAnswers

}  // namespace quenfold
