/*
 * Implements the six quenfold-tag commands behind the Command interface; MakeCommand creates them
 * by name. Each Run parses its own arguments through Parse, which prints help or a usage error and
 * ends the run early. `show` reads files in parallel and prints them in argument order. `set`,
 * `remove` and `import` each open one FileChange per file, stage the tag kinds into it and commit
 * once. `set` checks every option into an Edits value before any file is opened. SetAllFrames
 * passes a read ID3v2 tag through the setters again, so its frames take the tag's chosen version
 * and encoding before staging.
 */
#include "Commands.h"

#include <QCommandLineParser>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "CliSupport.h"
#include "FileChange.h"
#include "ID3v1.h"
#include "ID3v2Reader.h"
#include "ID3v2Text.h"
#include "ID3v2Writer.h"
#include "Lyrics3.h"
#include "TagImport.h"
#include "TagJson.h"

namespace quenfold::cli {

namespace {

void Print(const QString& text)
{
    // The text is written as raw UTF-8 bytes with no newline added. Help text brings its own line
    // ends.
    QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, static_cast<std::size_t>(utf8.size()), stdout);
}

// Parses the command's arguments; prints help and returns false (with `exitCode` set) when
// the run ends here.
bool Parse(QCommandLineParser& parser, const QString& command, const QStringList& args, int& exitCode)
{
    parser.setApplicationDescription(QString());
    // With this mode a single-dash word such as "-help" is taken as the long option "help", not as
    // the letters h, e, l, p.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    QCommandLineOption help({"h", "help"}, "Show this help.");
    parser.addOption(help);
    // QCommandLineParser expects the program name as the first element, so the tool and command
    // are put in front of the command's own arguments.
    if (!parser.parse(QStringList{"quenfold-tag " + command} + args)) {
        ReportUsage(parser.errorText());
        exitCode = kUsage;
        return false;
    }
    if (parser.isSet(help)) {
        // The parser names the program by the path it was run as; the usage line names the
        // tool and the command instead.
        QString text = parser.helpText();
        // The search starts after the 7 characters of "Usage: ", so it finds the space that ends
        // the program path. For example, "Usage: /usr/bin/quenfold-tag [options]" becomes "Usage:
        // quenfold-tag show [options]".
        const qsizetype space = text.indexOf(' ', 7);
        if (text.startsWith("Usage: ") && space > 0) {
            text.replace(0, space, "Usage: quenfold-tag " + command);
        }
        Print(text);
        exitCode = kOk;
        return false;
    }
    return true;
}

// strerror text is in the locale's encoding, so it is decoded as local 8-bit.
QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Why a file cannot be read, or empty when it can.
QString ReadProblem(const std::filesystem::path& path)
{
    // Only a read-only open is tried, so a file that can be read but not written counts as
    // readable here.
    TagFile probe(path, TagFile::Mode::Read);
    return probe.IsOpen() ? QString() : QString::fromStdString(FileErrorText(probe.Error()));
}

// The picture type of an argument: a number 0 to 20, or a type name.
std::optional<int> PictureType(const QString& text)
{
    bool ok = false;
    int number = text.toInt(&ok);
    if (ok) {
        // A number outside 0 to kPictureTypes − 1 gives nullopt even though it parsed, so "-1" is
        // not tried as a name.
        return number >= 0 && number < kPictureTypes ? std::optional(number) : std::nullopt;
    }
    for (int i = 0; i < kPictureTypes; ++i) {
        // Each name is compared with both the short and the row form, ignoring case; the lowest
        // type that matches wins.
        if (text.compare(PictureTypeNames[i], Qt::CaseInsensitive) == 0 || text.compare(PictureTypeRows[i], Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return std::nullopt;
}

// Passes every frame the window edits through the setters again, as the window's save does:
// the texts, URL, comment and pictures take the tag's version and encoding.
void SetAllFrames(ID3v2Tag& tag)
{
    for (const TextSlot& s : kTextSlots) {
        ID3v2TextFrame& f = tag.*s.slot;
        // The slot pointer-to-member reaches each text frame of the tag. SlotText turns the stored
        // text back into UTF-16 so the setter can store it again in the tag's current encoding.
        SetID3v2Frame(tag, s.frameId, SlotText(f.text, f.form, f.encoding));
    }
    const ID3v2UrlFrame& u = tag.userUrl;
    // A URL frame without a URL passes empty text.
    std::u16string url = u.url ? AnsiToWide(*u.url, false) : std::u16string();
    SetID3v2Frame(tag, "WXXX", url, SlotText(u.description, u.form, u.encoding));
    const ID3v2CommentFrame& c = tag.comment;
    SetID3v2Frame(tag, "COMM", SlotText(c.text, c.form, c.encoding), SlotText(c.description, c.form, c.encoding));
    for (int type = 0; type < kPictureTypes; ++type) {
        const ID3v2PictureFrame& p = tag.pictures[static_cast<std::size_t>(type)];
        // A slot without data holds no picture of that type and is left as it is.
        if (!p.data) {
            continue;
        }
        std::u16string description = SlotText(p.description, p.form, p.encoding);
        if (p.IsLink()) {
            // A linked picture's name is passed again as UTF-16 bytes with the link flag set, the
            // same form `set --picture-link` builds.
            Bytes link = Utf16Bytes(LinkText(p));
            SetID3v2Frame(tag, "APIC", type, description, link, true);
        } else {
            const SharedBytes data = *p.data;  // the setter replaces the slot it comes from
            // The MIME type is copied for the same reason as the data: the setter rewrites this
            // slot.
            std::string mime = p.mimeType;
            SetID3v2Frame(tag, "APIC", type, description, data, false, mime);
        }
    }
}

// Opens a file for one change, saying what was done about an interrupted earlier one;
// the reason when it cannot be changed, else empty.
QString OpenChange(FileChange& change, const std::filesystem::path& path, const QString& file, bool create = false)
{
    // Notes about an interrupted earlier change are reported even when the open then fails.
    bool ok = change.Open(path, create);
    for (const std::string& note : change.Notes()) {
        ReportWarning(file, QString::fromStdString(note));
    }
    return ok ? QString() : QString::fromStdString(change.Error());
}

// The reason a staged kind could not be built.
QString StageProblem(const std::string& kind)
{
    // LastChangeError is read here, right after the failed staging, to give its reason.
    return QString::fromStdString("the " + kind + " tag cannot be written: " + LastChangeError());
}

void ReportDropped(const QString& file, const std::vector<std::string>& dropped)
{
    for (const std::string& frame : dropped) {
        ReportWarning(file, "left out frame " + QString::fromStdString(frame));
    }
}

// Writes the tag kinds named into `target` (created when missing) in one change: every kind
// or none. Returns the reason of a failure, empty on success.
QString WriteTags(const std::filesystem::path& target, const QString& name, TagDocument& doc, const ImportedKinds& kinds)
{
    // This one opens with create set, so `save-tag` can make its OUT file when it does not exist.
    FileChange change;
    if (QString problem = OpenChange(change, target, name, true); !problem.isEmpty()) {
        return problem;
    }
    // Only a tag that will be staged is normalised. The other kinds in the document are not
    // touched.
    if (kinds.id3v2) {
        SetAllFrames(doc.v2);
    }
    std::vector<std::string> dropped;
    std::string failed;
    // On failure `failed` names the kind that could not be built, for the message.
    if (!StageTags(change, doc, kinds, &dropped, failed)) {
        return StageProblem(failed);
    }
    // Dropped frames are reported only after the commit succeeds, since before that nothing was
    // written.
    if (!change.Commit()) {
        return QString::fromStdString(change.Error());
    }
    ReportDropped(name, dropped);
    return {};
}

// ---------------------------------------------------------------------------------------

class ShowCommand : public Command {
public:
    const char* Name() const override { return "show"; }
    const char* Summary() const override { return "Show every tag and the stream information of files."; }
    int Run(const QStringList& args) override
    {
        QCommandLineParser parser;
        QCommandLineOption json("json", "Print one JSON document: a list with one object per file.");
        parser.addOption(json);
        parser.addPositionalArgument("FILE", "Files to show.", "FILE...");
        // The code starts at kOk and becomes kFileFailed once any file cannot be read. The
        // remaining files are still shown.
        int code = kOk;
        if (!Parse(parser, Name(), args, code)) {
            return code;
        }
        const QStringList files = parser.positionalArguments();
        if (files.isEmpty()) {
            ReportUsage("show: no file named");
            return kUsage;
        }
        // Files are described in parallel, one per core, and shown in the order named. Each
        // file's object is serialised where it was made: the document is a list with one
        // object per line.
        const bool asJson = parser.isSet(json);
        // There is one slot per argument. Each index is claimed by exactly one worker, so the
        // vectors need no lock; only the progress line does.
        std::vector<QByteArray> shown(static_cast<std::size_t>(files.size()));
        std::vector<QString> problems(static_cast<std::size_t>(files.size()));
        std::vector<QString> notes(static_cast<std::size_t>(files.size()));
        Progress progress(static_cast<int>(files.size()));
        std::mutex progressLock;
        // This shared counter hands out file indices; workers take whichever file is next rather
        // than fixed shares.
        std::atomic<std::size_t> next{0};
        auto work = [&] {
            // `next++` claims an index atomically. A worker stops once its claimed index runs past
            // the last file.
            for (std::size_t i; (i = next++) < shown.size();) {
                const QString& file = files[static_cast<qsizetype>(i)];
                std::filesystem::path path = PathOf(file);
                // A file with an unfinished earlier change gets a note, but is still read.
                if (auto note = PendingChangeNote(path)) {
                    notes[i] = QString::fromStdString(*note);
                }
                int error = 0;
                // ReadRecords returns nothing on failure and sets `error`. The reason text is
                // stored for the report later.
                if (const auto records = ReadRecords(path, DisplayName(file), error)) {
                    std::string text;
                    // The conditional is used only for its side effect: the whole object or
                    // summary is serialised into `text` inside the worker.
                    asJson ? AppendJson(text, *records) : AppendSummary(text, *records);
                    shown[i] = QByteArray(text.data(), static_cast<qsizetype>(text.size()));
                } else {
                    problems[i] = QString::fromStdString(FileErrorText(error));
                }
                // Progress keeps its counters unguarded, so steps from different workers are
                // serialised here.
                const std::lock_guard<std::mutex> lock(progressLock);
                progress.Step(file);
            }
        };
        // The count is clamped to between 1 and 8 threads; one is the calling thread, so up to 7
        // helpers. With 16 cores: min(16, 8) − 1 = 7. hardware_concurrency() may return 0; max
        // with 1 then gives 0 helpers.
        const unsigned helpers = std::min<unsigned>(std::max(1u, std::thread::hardware_concurrency()), 8) - 1;
        std::vector<std::thread> pool;
        // No more helpers start than there are files beyond the first; with 3 files, at most 2
        // helpers join the calling thread.
        for (unsigned t = 0; t < helpers && t + 1 < shown.size(); ++t) {
            pool.emplace_back(work);
        }
        // The calling thread works too and returns only when every index is claimed. The joins
        // then wait for files still in progress.
        work();
        for (std::thread& t : pool) {
            t.join();
        }

        // Failed files are left out of the list. When all fail, the JSON is "[\n]\n", an empty
        // array, and the exit code is 1.
        QByteArray out = asJson ? "[" : "";
        bool first = true;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            // Notes and errors are printed in argument order, after all the work, so they do not
            // interleave with the progress line.
            if (!notes[i].isEmpty()) {
                ReportWarning(files[static_cast<qsizetype>(i)], notes[i]);
            }
            if (!problems[i].isEmpty()) {
                ReportError(files[static_cast<qsizetype>(i)], problems[i]);
                code = kFileFailed;
                continue;
            }
            if (asJson) {
                // The first element follows "[\n"; each later one is preceded by ",\n", giving one
                // object per line.
                out += first ? "\n" : ",\n";
                first = false;
            }
            out += shown[i];
        }
        if (asJson) {
            out += "\n]\n";
        }
        // All output goes out in one write, after stderr has had every message.
        std::fwrite(out.constData(), 1, static_cast<std::size_t>(out.size()), stdout);
        return code;
    }
};

// ---------------------------------------------------------------------------------------

// Everything `set` will do, checked before any file is touched.
struct Edits {
    // Only title, artist, album, year and comment end up here, by their ID3v2 frame IDs. The text
    // stays UTF-16 until Apply picks bytes for each file.
    std::vector<std::pair<std::string, std::u16string>> v1Texts;  // frame ID, value
    // A track of 0 to 255; `track=` with no value gives 0.
    std::optional<int> v1Track;
    std::optional<int> v1Genre;
    // The description is empty except for COMM:desc and WXXX:desc.
    std::vector<std::tuple<std::string, std::u16string, std::u16string>> v2;  // frame ID, value, description
    std::vector<std::pair<std::string, std::u16string>> lyrics3;              // field ID, value
    // Keyed by picture type, so a later --picture or --picture-link of the same type replaces an
    // earlier one. The bool is true for a link.
    std::map<int, std::pair<Bytes, bool>> pictures;                            // type: bytes, is link
    std::vector<int> removePictures;
    // 1 for 2.3, 2 for 2.4, as Collect maps them.
    std::optional<int> version;
    // 0 Latin-1, 1 UTF-16, 3 UTF-8; 2 is never offered.
    std::optional<int> encoding;
    // Unset keeps the tag's own setting; true or false come from --unsync or --no-unsync.
    std::optional<bool> unsync;

    // These tests decide which kinds Apply reads and stages, so a kind that is not named is never
    // rewritten.
    bool TouchesV1() const { return !v1Texts.empty() || v1Track || v1Genre; }
    bool TouchesV2() const { return !v2.empty() || !pictures.empty() || !removePictures.empty() || version || encoding || unsync; }
    bool TouchesLyrics3() const { return !lyrics3.empty(); }
};

bool SplitAssignment(const QString& arg, QString& key, QString& value)
{
    // indexOf finds the first '=', so a value may itself hold '='. A missing '=' or an empty key
    // ("=x") is refused, while "title=" gives an empty value.
    int eq = static_cast<int>(arg.indexOf('='));
    if (eq <= 0) {
        return false;
    }
    key = arg.left(eq);
    value = arg.mid(eq + 1);
    return true;
}

// The stored bytes of an ID3v1 field by the frame ID that names it.
std::string V1Field(const ID3v1Tag& tag, const std::string& id)
{
    // An ID that is not one of these five gives empty text, which WideToAnsiLike then takes as an
    // empty old field.
    if (id == "TIT2") return std::string(FieldText(tag.title));
    if (id == "TPE1") return std::string(FieldText(tag.artist));
    if (id == "TALB") return std::string(FieldText(tag.album));
    if (id == "TYER") return std::string(FieldText(tag.year));
    if (id == "COMM") return std::string(FieldText(tag.comment));
    return {};
}

std::string Lyrics3Field(const LYRICS3Tag& tag, const std::string& id)
{
    const std::pair<const char*, const LYRICS3Field*> fields[] = {
        {"LYR", &tag.lyr}, {"INF", &tag.inf}, {"AUT", &tag.aut}, {"EAR", &tag.ear}, {"EAL", &tag.eal}, {"ETT", &tag.ett}};
    for (auto [name, field] : fields) {
        // A field without data gives empty text, the same as a field that is not named.
        if (id == name && field->data) {
            return std::string(field->data->begin(), field->data->end());
        }
    }
    return {};
}

class SetCommand : public Command {
public:
    const char* Name() const override { return "set"; }
    const char* Summary() const override { return "Change tag fields and pictures of files."; }
    int Run(const QStringList& args) override
    {
        QCommandLineParser parser;
        QCommandLineOption v1("v1", "ID3v1 field: title, artist, album, year, comment, track, genre (code or name).", "FIELD=VALUE");
        QCommandLineOption v2("v2", "ID3v2 frame: TIT2 TPE1 TPE2 TALB TRCK TYER TDRC TCON TCOM TOPE TCOP TSSE TENC, COMM, COMM:desc, WXXX, WXXX:desc.", "FRAME=VALUE");
        QCommandLineOption lyrics3("lyrics3", "LYRICS3 field: LYR, INF, AUT, EAR, EAL, ETT; a value @PATH is read from a UTF-8 text file.", "FIELD=VALUE");
        QCommandLineOption picture("picture", "Embed a picture file (JPEG, PNG or other) as picture type TYPE (0-20 or a name).", "TYPE=PATH");
        QCommandLineOption pictureLink("picture-link", "Link a picture by file name or URL.", "TYPE=NAME");
        QCommandLineOption removePicture("remove-picture", "Remove the picture of type TYPE.", "TYPE");
        QCommandLineOption version("version", "ID3v2 version to write: 2.3 or 2.4.", "VERSION");
        QCommandLineOption encoding("encoding", "ID3v2 text encoding: latin1, utf16 or utf8.", "ENCODING");
        QCommandLineOption unsync("unsync", "Write the ID3v2 tag unsynchronised where that changes it.");
        QCommandLineOption noUnsync("no-unsync", "Write the ID3v2 tag without unsynchronisation.");
        QCommandLineOption keepTimes("keep-times", "Keep the files' access and modification times.");
        // Every option is registered before parsing; a FILE... positional follows.
        for (const auto* o : {&v1, &v2, &lyrics3, &picture, &pictureLink, &removePicture, &version, &encoding, &unsync, &noUnsync, &keepTimes}) {
            parser.addOption(*o);
        }
        parser.addPositionalArgument("FILE", "Files to change.", "FILE...");
        int code = kOk;
        if (!Parse(parser, Name(), args, code)) {
            return code;
        }
        Edits edits;
        // Collect stops at the first bad option and returns its message. It reads no file that is
        // being changed; only picture and @PATH files are read.
        QString problem = Collect(parser, v1, v2, lyrics3, picture, pictureLink, removePicture, version, encoding, unsync, noUnsync, edits);
        // The checks run in order, so the first problem found is the one reported, with exit
        // status 2.
        if (problem.isEmpty() && parser.positionalArguments().isEmpty()) {
            problem = "set: no file named";
        }
        if (problem.isEmpty() && !edits.TouchesV1() && !edits.TouchesV2() && !edits.TouchesLyrics3()) {
            problem = "set: nothing to set";
        }
        if (!problem.isEmpty()) {
            ReportUsage(problem);
            return kUsage;
        }
        Progress progress(static_cast<int>(parser.positionalArguments().size()));
        // Files are changed one by one. A failure is reported and sets status 1, but the remaining
        // files are still changed.
        for (const QString& file : parser.positionalArguments()) {
            QString error = Apply(PathOf(file), file, edits, parser.isSet(keepTimes));
            if (!error.isEmpty()) {
                ReportError(file, error);
                code = kFileFailed;
            }
            progress.Step(file);
        }
        return code;
    }

private:
    static QString Collect(QCommandLineParser& parser, const QCommandLineOption& v1, const QCommandLineOption& v2,
                           const QCommandLineOption& lyrics3, const QCommandLineOption& picture,
                           const QCommandLineOption& pictureLink, const QCommandLineOption& removePicture,
                           const QCommandLineOption& version, const QCommandLineOption& encoding,
                           const QCommandLineOption& unsync, const QCommandLineOption& noUnsync, Edits& edits)
    {
        QString key;
        QString value;
        // Maps the user's field names to the frame IDs SetID3v1Field and V1Field take.
        static const std::map<QString, const char*> kV1Fields = {
            {"title", "TIT2"}, {"artist", "TPE1"}, {"album", "TALB"}, {"year", "TYER"}, {"comment", "COMM"}};
        for (const QString& arg : parser.values(v1)) {
            if (!SplitAssignment(arg, key, value)) {
                return "--v1 wants FIELD=VALUE: " + arg;
            }
            key = key.toLower();
            if (key == "track") {
                bool ok = false;
                // An empty value is taken as track 0 before toInt, which would fail on it.
                // "track=7" gives 7; "track=300" or "track=x" is refused.
                int track = value.isEmpty() ? 0 : value.toInt(&ok);
                if ((!ok && !value.isEmpty()) || track < 0 || track > 255) {
                    return "--v1 track must be a number from 0 to 255: " + value;
                }
                edits.v1Track = track;
            } else if (key == "genre") {
                auto genre = GenreCode(value);
                if (!genre) {
                    return "--v1 genre is neither a code from 0 to 255 nor a known name: " + value;
                }
                edits.v1Genre = *genre;
            } else if (auto it = kV1Fields.find(key); it != kV1Fields.end()) {
                // Accepted when either the code page or ISO-8859-1 can hold the text. Which one is
                // used is decided per file in Apply, from the field's old text.
                if (!ToAnsi(value) && !WideToLatin1(ToU16(value))) {
                    return "--v1 " + key + " holds characters neither the code page " + QString::fromStdString(AnsiCodePage()) + " nor ISO-8859-1 can store: " + value;
                }
                edits.v1Texts.emplace_back(it->second, ToU16(value));
            } else {
                return "--v1 knows no field " + key;
            }
        }
        for (const QString& arg : parser.values(v2)) {
            if (!SplitAssignment(arg, key, value)) {
                return "--v2 wants FRAME=VALUE: " + arg;
            }
            // "COMM:note" gives ID "COMM" and description "note". section(':', 1) keeps everything
            // after the first colon, so "COMM:a:b" gives "a:b".
            QString id = key.section(':', 0, 0).toUpper();
            QString description = key.contains(':') ? key.section(':', 1) : QString();
            // An empty tag serves only to ask TextSlotFor whether the ID names a text frame.
            ID3v2Tag probe;
            bool text = TextSlotFor(probe, id.toStdString()) != nullptr;
            // Text frames are refused with a description, so "TIT2:x" fails. COMM and WXXX are
            // accepted with or without one.
            if (!(text && description.isEmpty()) && id != "COMM" && id != "WXXX") {
                return "--v2 knows no frame " + key;
            }
            edits.v2.emplace_back(id.toStdString(), ToU16(value), ToU16(description));
        }
        static const QStringList kLyricsFields = {"LYR", "INF", "AUT", "EAR", "EAL", "ETT"};
        for (const QString& arg : parser.values(lyrics3)) {
            // The field name is matched ignoring case and stored in upper case.
            if (!SplitAssignment(arg, key, value) || !kLyricsFields.contains(key.toUpper())) {
                return "--lyrics3 wants FIELD=VALUE with FIELD one of LYR, INF, AUT, EAR, EAL, ETT: " + arg;
            }
            // With @PATH the file is read as UTF-8. Its name is taken from the QString as it is,
            // not through PathOf.
            if (value.startsWith('@')) {
                QFile text(value.mid(1));
                if (!text.open(QIODevice::ReadOnly)) {
                    return "--lyrics3 cannot read " + value.mid(1) + ": " + text.errorString();
                }
                value = QString::fromUtf8(text.readAll());
            }
            // The tag separates lines with CR LF.
            value.replace("\r\n", "\n").replace('\n', "\r\n");
            // Line ends were first turned to LF and then to CR LF, so an existing "\r\n" does not
            // become "\r\r\n". The encoding is tried in the code page first, then ISO-8859-1.
            auto ansi = ToAnsi(value);
            if (!ansi) {
                ansi = WideToLatin1(ToU16(value));
            }
            if (!ansi) {
                return "--lyrics3 " + key + " holds characters neither the code page " + QString::fromStdString(AnsiCodePage()) + " nor ISO-8859-1 can store";
            }
            // The limit is checked on the encoded bytes after the CR LF rewrite, which is what the
            // field will hold. 99999 bytes pass; 100000 fail.
            if (ansi->size() > 99999) {
                return "--lyrics3 " + key + " is longer than the 99999 bytes a LYRICS3 field can hold";
            }
            // The text is kept, not the bytes, since Apply chooses the encoding again to match
            // each file's old field.
            edits.lyrics3.emplace_back(key.toUpper().toStdString(), ToU16(value));
        }
        for (const QString& arg : parser.values(picture)) {
            if (!SplitAssignment(arg, key, value)) {
                return "--picture wants TYPE=PATH: " + arg;
            }
            auto type = PictureType(key);
            if (!type) {
                return "--picture type must be 0 to 20 or a picture type name: " + key;
            }
            QFile file(value);
            if (!file.open(QIODevice::ReadOnly)) {
                return "--picture cannot read " + value + ": " + file.errorString();
            }
            QByteArray bytes = file.readAll();
            // An empty file is refused, since empty bytes are what Apply passes to remove a
            // picture.
            if (bytes.isEmpty()) {
                return "--picture file is empty: " + value;
            }
            edits.pictures[*type] = {Bytes(bytes.begin(), bytes.end()), false};
        }
        for (const QString& arg : parser.values(pictureLink)) {
            // A link needs a non-empty name, for the same reason as an empty picture file.
            if (!SplitAssignment(arg, key, value) || value.isEmpty()) {
                return "--picture-link wants TYPE=NAME: " + arg;
            }
            auto type = PictureType(key);
            if (!type) {
                return "--picture-link type must be 0 to 20 or a picture type name: " + key;
            }
            edits.pictures[*type] = {Utf16Bytes(ToU16(value)), true};
        }
        for (const QString& arg : parser.values(removePicture)) {
            auto type = PictureType(arg);
            if (!type) {
                return "--remove-picture type must be 0 to 20 or a picture type name: " + arg;
            }
            // Removals run before additions in Apply, so "--remove-picture 3 --picture 3=x.png"
            // leaves the new picture in slot 3.
            edits.removePictures.push_back(*type);
        }
        if (parser.isSet(version)) {
            QString v = parser.value(version);
            if (v != "2.3" && v != "2.4" && v != "2.3.0" && v != "2.4.0") {
                return "--version must be 2.3 or 2.4: " + v;
            }
            // "2.4" and "2.4.0" give 2; "2.3" and "2.3.0" give 1.
            edits.version = v.startsWith("2.4") ? 2 : 1;
        }
        if (parser.isSet(encoding)) {
            static const std::map<QString, int> kEncodings = {{"latin1", 0}, {"iso-8859-1", 0}, {"utf16", 1},
                                                              {"utf-16", 1}, {"utf8", 3}, {"utf-8", 3}};
            auto it = kEncodings.find(parser.value(encoding).toLower());
            if (it == kEncodings.end()) {
                return "--encoding must be latin1, utf16 or utf8: " + parser.value(encoding);
            }
            edits.encoding = it->second;
        }
        if (parser.isSet(unsync) && parser.isSet(noUnsync)) {
            return "--unsync and --no-unsync exclude each other";
        }
        if (parser.isSet(unsync) || parser.isSet(noUnsync)) {
            // Set only when one of the two flags is given, so by default the file keeps its own
            // unsync setting.
            edits.unsync = parser.isSet(unsync);
        }
        return {};
    }

    static std::optional<int> GenreCode(const QString& value)
    {
        bool ok = false;
        int code = value.toInt(&ok);
        if (ok) {
            // A number outside 0 to 255 is refused rather than looked up as a name.
            return code >= 0 && code <= 255 ? std::optional(code) : std::nullopt;
        }
        for (const GenreRow& row : GenreTable) {
            // Rows with code 255 are never matched by name, and the first matching row wins.
            if (row.code != 255 && value.compare(QString::fromUtf8(row.name), Qt::CaseInsensitive) == 0) {
                return row.code;
            }
        }
        return std::nullopt;
    }

    static QString Apply(const std::filesystem::path& path, const QString& file, const Edits& edits, bool keepTimes)
    {
        // The file stays locked from before its tags are read until they are written, so
        // that a save running at the same time cannot slip in between.
        FileChange change;
        // Notes about an interrupted earlier change are reported before the edit. A failure here
        // ends this file only.
        if (QString problem = OpenChange(change, path, file); !problem.isEmpty()) {
            return problem;
        }
        // The times are taken after the open and before any change. They are restored only at the
        // end, after a successful commit.
        KeptTimes times(path, keepTimes);
        if (edits.TouchesV1()) {
            ID3v1Tag tag;
            // A missing tag leaves `tag.present` false. The fields set below then build a new one.
            ReadID3v1(path, tag);
            for (const auto& [id, text] : edits.v1Texts) {
                // A field shown as ISO-8859-1 stays so when it can hold the new text.
                auto bytes = WideToAnsiLike(text, V1Field(tag, id));
                // nullopt means only ISO-8859-1 can hold the new text while the old field is in
                // the code page. The file is then not changed at all, not even its other kinds.
                if (!bytes) {
                    return "the ID3v1 field " + QString::fromStdString(id) + " can hold the value only in ISO-8859-1, and its old text is in the code page " +
                           QString::fromStdString(AnsiCodePage());
                }
                SetID3v1Field(bytes->c_str(), id, tag);
            }
            if (edits.v1Genre) {
                SetID3v1Field(*edits.v1Genre, "TCON", tag);
            } else if (!tag.present) {
                SetID3v1Field(255, "TCON", tag);  // a new tag has no genre
            }
            if (edits.v1Track) {
                SetID3v1Field(*edits.v1Track, "TRCK", tag);
            }
            StageID3v1(change, tag);
        }
        std::vector<std::string> dropped;
        if (edits.TouchesV2()) {
            ID3v2Tag tag;
            // A file with no readable ID3v2 tag starts from a cleared tag set to 2.3 and UTF-16.
            if (!ReadID3v2(path, tag)) {
                FreeID3v2(tag);
                tag.versionChoice = 1;
                tag.encodingChoice = 1;
            }
            if (edits.version) {
                tag.versionChoice = *edits.version;
            }
            if (edits.encoding) {
                tag.encodingChoice = static_cast<std::uint8_t>(*edits.encoding);
            }
            if (edits.unsync) {
                tag.unsyncChoice = *edits.unsync;
            }
            // Existing frames are re-set before the edits, so a new --version or --encoding
            // reaches frames the user did not name. The edits come after so they win.
            SetAllFrames(tag);
            for (const auto& [id, value, description] : edits.v2) {
                SetID3v2Frame(tag, id, value, description);
            }
            for (int type : edits.removePictures) {
                SetID3v2Frame(tag, "APIC", type, u"", Bytes(), false);
            }
            for (const auto& [type, picture] : edits.pictures) {
                // A replaced picture keeps the description of the picture it replaces.
                const ID3v2PictureFrame& old = tag.pictures[static_cast<std::size_t>(type)];
                std::u16string description = SlotText(old.description, old.form, old.encoding);
                SetID3v2Frame(tag, "APIC", type, description, picture.first, picture.second);
            }
            // A failed build stops before the commit, so the kinds staged above are not written
            // either.
            if (!StageID3v2(change, tag, &dropped)) {
                return StageProblem("ID3v2");
            }
        }
        if (edits.TouchesLyrics3()) {
            LYRICS3Tag tag;
            ReadLYRICS3(path, tag);
            for (const auto& [id, text] : edits.lyrics3) {
                auto bytes = WideToAnsiLike(text, Lyrics3Field(tag, id));
                if (!bytes) {
                    return "the LYRICS3 field " + QString::fromStdString(id) + " can hold the value only in ISO-8859-1, and its old text is in the code page " +
                           QString::fromStdString(AnsiCodePage());
                }
                SetLYRICS3Field(bytes->c_str(), id, tag);
            }
            if (!StageLYRICS3(change, tag)) {
                return StageProblem("LYRICS3");
            }
        }
        if (!change.Commit()) {
            return QString::fromStdString(change.Error());
        }
        // Close comes before Restore, so the restored times are the last ones set on the file.
        // Dropped frames are reported once the change is final.
        change.Close();
        ReportDropped(file, dropped);
        // errno still holds what utimensat left, since nothing runs between the call and this
        // read.
        if (!times.Restore()) {
            return "keeping the file times failed: " + SystemError(errno);
        }
        return {};
    }
};

// ---------------------------------------------------------------------------------------

class RemoveCommand : public Command {
public:
    const char* Name() const override { return "remove"; }
    const char* Summary() const override { return "Remove tags of one or more kinds from files."; }
    int Run(const QStringList& args) override
    {
        QCommandLineParser parser;
        QCommandLineOption v1("id3v1", "Remove the ID3v1 tag.");
        QCommandLineOption v2("id3v2", "Remove the ID3v2 tag.");
        QCommandLineOption l3("lyrics3", "Remove the LYRICS3 tag.");
        QCommandLineOption keepTimes("keep-times", "Keep the files' access and modification times.");
        for (const auto* o : {&v1, &v2, &l3, &keepTimes}) {
            parser.addOption(*o);
        }
        parser.addPositionalArgument("FILE", "Files to change.", "FILE...");
        int code = kOk;
        if (!Parse(parser, Name(), args, code)) {
            return code;
        }
        if (!parser.isSet(v1) && !parser.isSet(v2) && !parser.isSet(l3)) {
            ReportUsage("remove: name at least one of --id3v1, --id3v2, --lyrics3");
            return kUsage;
        }
        if (parser.positionalArguments().isEmpty()) {
            ReportUsage("remove: no file named");
            return kUsage;
        }
        Progress progress(static_cast<int>(parser.positionalArguments().size()));
        for (const QString& file : parser.positionalArguments()) {
            std::filesystem::path path = PathOf(file);
            // Every kind named goes in one change; a kind the file does not hold is simply
            // not there to remove.
            FileChange change;
            QString error = OpenChange(change, path, file);
            if (error.isEmpty()) {
                KeptTimes times(path, parser.isSet(keepTimes));
                // A negative head length means the ID3v2 header claims more bytes than the file
                // holds. Removing it would cut at an unknown place, so the file is left unchanged.
                if (parser.isSet(v2) && change.HeadLength() < 0) {
                    error = "the ID3v2 tag claims more bytes than the file holds; where the audio begins is unknown";
                } else if (parser.isSet(v2) && change.HeadLength() > 0) {
                    // A head of 0 means no ID3v2 tag and nothing to do. Otherwise the head is
                    // replaced by no bytes.
                    change.SetHead(Bytes());
                }
                if (parser.isSet(l3)) {
                    // Resetting the part drops that tag from the staged file; a part that was
                    // already empty stays so.
                    change.Lyrics3Part().reset();
                }
                if (parser.isSet(v1)) {
                    change.ID3v1Part().reset();
                }
                // An earlier error prevents the commit, so none of the kinds named are removed
                // from this file.
                if (error.isEmpty() && !change.Commit()) {
                    error = QString::fromStdString(change.Error());
                }
                // Close runs whenever the open succeeded, whether the commit did or not.
                change.Close();
                if (error.isEmpty() && !times.Restore()) {
                    error = "keeping the file times failed: " + SystemError(errno);
                }
            }
            if (!error.isEmpty()) {
                ReportError(file, error);
                code = kFileFailed;
            }
            progress.Step(file);
        }
        return code;
    }
};

// ---------------------------------------------------------------------------------------

class PictureCommand : public Command {
public:
    const char* Name() const override { return "picture"; }
    const char* Summary() const override { return "Write the bytes of one attached picture to a file."; }
    int Run(const QStringList& args) override
    {
        QCommandLineParser parser;
        parser.addPositionalArgument("FILE", "The MP3 file.");
        parser.addPositionalArgument("TYPE", "Picture type, 0 to 20 or a name.");
        parser.addPositionalArgument("OUT", "File to write the picture into.");
        int code = kOk;
        if (!Parse(parser, Name(), args, code)) {
            return code;
        }
        const QStringList pos = parser.positionalArguments();
        // Exactly three arguments are needed, in the order FILE TYPE OUT.
        if (pos.size() != 3) {
            ReportUsage("picture: wants FILE TYPE OUT");
            return kUsage;
        }
        auto type = PictureType(pos[1]);
        if (!type) {
            ReportUsage("picture: type must be 0 to 20 or a picture type name: " + pos[1]);
            return kUsage;
        }
        ID3v2Tag tag;
        // Only a tag of version 2.3 or 2.4 counts as readable here, as the message says.
        if (!ReadID3v2(PathOf(pos[0]), tag)) {
            ReportError(pos[0], "no ID3v2 tag of version 2.3 or 2.4 can be read");
            return kFileFailed;
        }
        const ID3v2PictureFrame& p = tag.pictures[static_cast<std::size_t>(*type)];
        if (!p.data) {
            ReportError(pos[0], QString("no picture of type %1 (%2)").arg(*type).arg(PictureTypeNames[*type]));
            return kFileFailed;
        }
        // A link has no picture bytes to write, so its target is named instead.
        if (p.IsLink()) {
            ReportError(pos[0], "the picture of that type is a link to " + FromU16(LinkText(p)));
            return kFileFailed;
        }
        QFile out(pos[2]);
        // Opening, a short write and a failed flush all count as failure and are reported against
        // OUT, not the MP3. A partly written OUT may stay behind.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(reinterpret_cast<const char*>(p.data->data()), static_cast<qint64>(p.data->size())) != static_cast<qint64>(p.data->size()) ||
            !out.flush()) {
            ReportError(pos[2], out.errorString());
            return kFileFailed;
        }
        return kOk;
    }
};

// ---------------------------------------------------------------------------------------

class SaveTagCommand : public Command {
public:
    const char* Name() const override { return "save-tag"; }
    const char* Summary() const override { return "Write every tag a file holds into a tag-only file."; }
    int Run(const QStringList& args) override
    {
        QCommandLineParser parser;
        parser.addPositionalArgument("FILE", "The MP3 file.");
        parser.addPositionalArgument("OUT", "The tag-only file (created, or its tags replaced).");
        int code = kOk;
        if (!Parse(parser, Name(), args, code)) {
            return code;
        }
        const QStringList pos = parser.positionalArguments();
        if (pos.size() != 2) {
            ReportUsage("save-tag: wants FILE OUT");
            return kUsage;
        }
        std::filesystem::path source = PathOf(pos[0]);
        // An unreadable file is reported with its open error rather than as "holds no tag".
        if (QString problem = ReadProblem(source); !problem.isEmpty()) {
            ReportError(pos[0], problem);
            return kFileFailed;
        }
        TagDocument doc;
        ImportedKinds kinds;
        // Each kind counts only if it was read, so only those kinds are written to OUT.
        kinds.id3v1 = ReadID3v1(source, doc.v1);
        kinds.id3v2 = ReadID3v2(source, doc.v2);
        kinds.lyrics3 = ReadLYRICS3(source, doc.lyrics3);
        if (!kinds.id3v1 && !kinds.id3v2 && !kinds.lyrics3) {
            ReportError(pos[0], "holds no tag");
            return kFileFailed;
        }
        // WriteTags creates OUT when it is missing and replaces only the kinds read here.
        if (QString problem = WriteTags(PathOf(pos[1]), pos[1], doc, kinds); !problem.isEmpty()) {
            ReportError(pos[1], problem);
            return kFileFailed;
        }
        return kOk;
    }
};

// ---------------------------------------------------------------------------------------

class ImportCommand : public Command {
public:
    const char* Name() const override { return "import"; }
    const char* Summary() const override { return "Take over the tags of another file (or a .tag file) and save them."; }
    int Run(const QStringList& args) override
    {
        QCommandLineParser parser;
        QCommandLineOption keepTimes("keep-times", "Keep the file's access and modification times.");
        parser.addOption(keepTimes);
        parser.addPositionalArgument("SOURCE", "The file whose tags are taken over.");
        parser.addPositionalArgument("FILE", "The file that receives them.");
        int code = kOk;
        if (!Parse(parser, Name(), args, code)) {
            return code;
        }
        const QStringList pos = parser.positionalArguments();
        if (pos.size() != 2) {
            ReportUsage("import: wants SOURCE FILE");
            return kUsage;
        }
        std::filesystem::path source = PathOf(pos[0]);
        std::filesystem::path target = PathOf(pos[1]);
        if (QString problem = ReadProblem(source); !problem.isEmpty()) {
            ReportError(pos[0], problem);
            return kFileFailed;
        }
        FileChange change;
        // The target is opened and locked before its tags are read, so no other save can slip in
        // before the commit.
        if (QString problem = OpenChange(change, target, pos[1]); !problem.isEmpty()) {
            ReportError(pos[1], problem);
            return kFileFailed;
        }
        KeptTimes times(target, parser.isSet(keepTimes));
        TagDocument doc;
        // The document starts from the target's own tags. ImportTagsFrom then works on it from the
        // source and reports which kinds it took.
        ReadID3v1(target, doc.v1);
        ReadID3v2(target, doc.v2);
        ReadLYRICS3(target, doc.lyrics3);
        ImportedKinds kinds = ImportTagsFrom(source, doc);
        // When nothing was taken, the run ends before anything is staged, so the target is
        // untouched.
        if (!kinds.id3v1 && !kinds.id3v2 && !kinds.lyrics3) {
            ReportError(pos[0], "holds no tag to take over");
            return kFileFailed;
        }
        if (kinds.id3v2) {
            SetAllFrames(doc.v2);
        }
        std::vector<std::string> dropped;
        std::string failed;
        // Only the kinds taken from the source are staged.
        if (!StageTags(change, doc, kinds, &dropped, failed)) {
            ReportError(pos[1], StageProblem(failed));
            return kFileFailed;
        }
        if (!change.Commit()) {
            ReportError(pos[1], QString::fromStdString(change.Error()));
            return kFileFailed;
        }
        change.Close();
        ReportDropped(pos[1], dropped);
        if (!times.Restore()) {
            ReportError(pos[1], "keeping the file times failed: " + SystemError(errno));
            return kFileFailed;
        }
        return kOk;
    }
};

}  // namespace

// An unknown name gives nullptr for the caller to report.
std::unique_ptr<Command> MakeCommand(const QString& name)
{
    if (name == "show") return std::make_unique<ShowCommand>();
    if (name == "set") return std::make_unique<SetCommand>();
    if (name == "remove") return std::make_unique<RemoveCommand>();
    if (name == "picture") return std::make_unique<PictureCommand>();
    if (name == "save-tag") return std::make_unique<SaveTagCommand>();
    if (name == "import") return std::make_unique<ImportCommand>();
    return nullptr;
}

// These names must match those MakeCommand accepts.
QStringList CommandNames() { return {"show", "set", "remove", "picture", "save-tag", "import"}; }

}  // namespace quenfold::cli
