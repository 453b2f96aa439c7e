// The platform layer of the window: file dialogs with the program's filter lists, a message
// box centred on the main window, the Explorer-menu entries in the program's own settings
// store, text conversion and the number, size and date texts, and facts about files.
//
// Dialogs and message boxes can be answered in advance (TestAnswers), so that tests of the
// window never block, and they record what was asked.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <ctime>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace quenfold {

// Message box types and results, with the values of the system the program came from.
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_SETFOREGROUND = 0x10000,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// A filter list: pairs of a description and the patterns it stands for ("*.MP3;*.TAG").
struct FileFilter {
    QString description;
    QString patterns;
};
using FilterList = std::vector<FileFilter>;

extern const FilterList MediaFilterList;
extern const FilterList TagFileFilterList;
extern const FilterList PictureFilterList;
extern const FilterList LyricsFilterList;

// The Qt name filters of a list ("Description (*.MP3 *.TAG)"), in order.
QStringList NameFilters(const FilterList& filters);
// Whether a file name matches one filter's patterns, without regard to case.
bool FilterAccepts(const FileFilter& filter, const QString& fileName);

// Open dialog: the file must exist. `fileName` holds the proposed name on entry and the
// chosen path on return. False when cancelled.
bool ShowOpenDialog(QWidget* owner, QString& fileName, const FilterList& filters);
// Save dialog: asks before overwriting an existing file.
bool ShowSaveDialog(QWidget* owner, QString& fileName, const FilterList& filters);
// A message box centred on `owner`, with the buttons and icon of `flags`; returns IDOK,
// IDCANCEL, IDYES or IDNO.
int CentredMessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags);

// With `on`, message boxes are not shown: each takes its default button at once and writes
// its text to standard error, and file dialogs cancel. For runs nobody watches (screenshots).
void AnswerBoxesAtOnce(bool on);

// Answers given in advance and the record of what was asked.
namespace TestAnswers {

struct Request {
    enum Kind { Open, Save, Message } kind;
    QString caption;
    QString text;
    unsigned flags = 0;
    QString proposedName;
    QStringList filters;
};

// While answers are queued (or Enable was called), dialogs and boxes are not shown: each
// takes the next answer. A dialog answer is a path, or an empty string for Cancel; a box
// answer is IDOK, IDCANCEL, IDYES or IDNO. With the queue empty a dialog cancels and a box
// answers IDCANCEL.
void Enable(bool on);
void QueueDialog(const QString& path);
void QueueBox(int answer);
const std::vector<Request>& Asked();
void Clear();

}  // namespace TestAnswers

// The Explorer-menu entries of a file extension, in the program's settings store. Keys and
// default values as the system registry would hold them under HKEY_CLASSES_ROOT.
bool AddShellMenu(const std::string& extension, const std::string& progId, const std::string& description,
                  const std::string& verb, const std::optional<std::string>& menuText, const std::string& command);
bool RemoveShellMenu(const std::string& extension, const std::string& verb);
bool HasShellMenu(const std::string& extension, const std::string& verb);
// Where the store lives: $XDG_CONFIG_HOME/quenfold (else ~/.config/quenfold), unless set.
void SetSettingsFolder(const std::filesystem::path& folder);
std::filesystem::path SettingsFolder();

// UTF-16 to the program's ANSI code page; a character it cannot hold counts as the one byte
// of its replacement "?".
std::string WideToThreadAnsi(std::u16string_view text);
std::string FormatThousands(std::int64_t number);
std::string FormatByteSize(std::int64_t count);
std::string FormatFileTime(const std::tm& time);

// Size and times of a file. The creation time is absent where the file system keeps none.
struct FileFacts {
    std::int64_t size = 0;
    std::optional<struct timespec> creation;
    struct timespec access {};
    struct timespec write {};
};
// False (errno set) when the file cannot be examined.
bool GetFileFacts(const std::filesystem::path& path, FileFacts& facts);
// Sets access and write time back; false (errno set) on failure.
bool SetFileTimes(const std::filesystem::path& path, const struct timespec& access, const struct timespec& write);
// The local time of a file time.
std::tm LocalFileTime(const struct timespec& time);
// A window path as the file system spells it.
std::filesystem::path PathOf(const QString& path);
// The system's text for an errno value.
QString SystemErrorText(int error);
// The folder part of a path with its trailing separator ("/music/" of "/music/a.mp3").
QString ExtractFilePath(const QString& path);
QString ExtractFileName(const QString& path);
// The path with its extension (from the last dot of the name) replaced; an empty extension
// removes it, a name without one gets it appended.
QString ChangeFileExt(const QString& path, const QString& extension);

}  // namespace quenfold
