// End-to-end tests of quenfold-tag: the built tool runs on fixture files made here.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "ID3v1.h"
#include "ID3v2Reader.h"
#include "ID3v2Text.h"
#include "ID3v2Writer.h"
#include "Lyrics3.h"
#include "MpegInfo.h"
#include "CliRun.h"
#include "TestSupport.h"

namespace quenfold {
namespace {

using test::B;
using test::Cat;
using test::ReadAll;
using test::TempDir;
using test::WriteAll;
using test::Result;
using test::RunTool;

// Each test gets its own TempDir, which Run hands to RunTool with every command, so fixtures and
// the files the tool writes stay inside that folder.
class CliTest : public testing::Test {
protected:
    // Result carries the exit status and the captured standard output and error text, which the
    // tests compare with exact values.
    Result Run(const std::vector<std::string>& args) { return RunTool(args, dir_.path()); }

    // An MP3 with every tag kind: ID3v2.3 (title, COMM, a JPEG picture, a TXXX), audio,
    // LYRICS3 and ID3v1.
    std::filesystem::path Fixture(const std::string& name)
    {
        std::filesystem::path path = dir_ / name;
        // Twenty MPEG frames come first; the show test counts them back as frameCount 20 at
        // bitrate 128.
        WriteAll(path, test::MpegFrames(20));
        ID3v2Tag v2;
        // With these two choices the show test reads the tag back as version "2.3.0".
        v2.versionChoice = 1;
        v2.encodingChoice = 1;
        // This title comes back unchanged from show, from a 2.4 UTF-8 rewrite in the set test, and
        // through save-tag and import.
        SetID3v2Frame(v2, "TIT2", u"\u66F2\u540D");
        SetID3v2Frame(v2, "TPE1", u"Artist");
        SetID3v2Frame(v2, "COMM", u"note", u"");
        // Type 3, stored as data rather than as a link; show names it "Cover (front)" and reports
        // its 10 bytes.
        SetID3v2Frame(v2, "APIC", 3, u"front", jpeg_, false);
        WriteID3v2(path, v2);
        LYRICS3Tag l3;
        // The "[00:01]" prefix is what makes show report ind.hasTimestamps as true.
        SetLYRICS3Field("[00:01]la\r\nla", "LYR", l3);
        SetLYRICS3Field("Song", "ETT", l3);
        WriteLYRICS3(path, l3);
        ID3v1Tag v1;
        SetID3v1Field("Old title", "TIT2", v1);
        // Show maps genre 17 to "Rock". The track number is why it reports ID3v1 version "1.1".
        SetID3v1Field(17, "TCON", v1);
        SetID3v1Field(4, "TRCK", v1);
        WriteID3v1(path, v1);
        return path;
    }

    // Runs show --json on one file and returns the first object of the top-level array. If the
    // output does not parse, the EXPECTs record the failure and an empty object comes back.
    QJsonObject ShowJson(const std::filesystem::path& path)
    {
        Result r = Run({"show", "--json", path.string()});
        EXPECT_EQ(r.exit, 0) << r.err;
        QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out));
        EXPECT_TRUE(doc.isArray()) << r.out;
        return doc.array().at(0).toObject();
    }

    TempDir dir_;
    // Ten bytes, so the picture's hexPrefix spells out the whole data.
    Bytes jpeg_ = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4, 0xFF, 0xD9};
};

TEST_F(CliTest, ShowJsonDescribesEveryTagKind)
{
    auto path = Fixture("a.mp3");
    QJsonObject file = ShowJson(path);
    EXPECT_EQ(file["path"].toString().toStdString(), path.string());
    // The size show reports must equal the size of the file on disk.
    EXPECT_EQ(file["size"].toInteger(), static_cast<qint64>(std::filesystem::file_size(path)));
    QJsonObject v1 = file["id3v1"].toObject();
    EXPECT_EQ(v1["title"].toString(), "Old title");
    EXPECT_EQ(v1["version"].toString(), "1.1");
    EXPECT_EQ(v1["genreName"].toString(), "Rock");
    EXPECT_EQ(v1["track"].toInt(), 4);
    QJsonObject v2 = file["id3v2"].toObject();
    EXPECT_EQ(v2["version"].toString(), "2.3.0");
    EXPECT_EQ(v2["title"].toObject()["text"].toString(), QString::fromUtf16(u"\u66F2\u540D"));
    EXPECT_EQ(v2["comment"].toObject()["text"].toString(), "note");
    QJsonObject pic = v2["pictures"].toArray().at(0).toObject();
    EXPECT_EQ(pic["type"].toInt(), 3);
    EXPECT_EQ(pic["typeName"].toString(), "Cover (front)");
    EXPECT_EQ(pic["bytes"].toInt(), 10);
    EXPECT_EQ(pic["hexPrefix"].toString(), "ffd8ffe001020304ffd9");
    QJsonObject l3 = file["lyrics3"].toObject();
    EXPECT_TRUE(l3["ind"].toObject()["hasTimestamps"].toBool());
    EXPECT_EQ(l3["lyr"].toString(), "[00:01]la\r\nla");
    EXPECT_EQ(l3["ett"].toString(), "Song");
    QJsonObject mpeg = file["mpeg"].toObject();
    EXPECT_EQ(mpeg["bitrate"].toInt(), 128);
    EXPECT_EQ(mpeg["layer"].toString(), "III");
    EXPECT_EQ(mpeg["frameCount"].toInt(), 20);

    // Without --json the plain text still names the picture type and prints the UTF-8 title as it
    // is.
    Result text = Run({"show", path.string()});
    EXPECT_EQ(text.exit, 0);
    EXPECT_NE(text.out.find("Cover (front)"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\u66F2\u540D"), std::string::npos) << text.out;
}

TEST_F(CliTest, SetWritesOnlyTheKindsNamed)
{
    auto path = Fixture("a.mp3");
    Bytes before = ReadAll(path);
    // An empty value, as in "track=", clears the field; after the run hasTrack is false. "Jazz" is
    // stored as genre number 8.
    Result r = Run({"set", "--v1", "title=New", "--v1", "genre=Jazz", "--v1", "track=", path.string()});
    ASSERT_EQ(r.exit, 0) << r.err;
    Bytes after = ReadAll(path);
    // The size stays the same and only the trailing 128-byte ID3v1 block may differ, so the other
    // tags and the audio are untouched.
    ASSERT_EQ(after.size(), before.size());
    // Only the last 128 bytes changed.
    EXPECT_TRUE(std::equal(before.begin(), before.end() - 128, after.begin()));
    ID3v1Tag v1;
    ASSERT_TRUE(ReadID3v1(path, v1));
    EXPECT_EQ(FieldText(v1.title), "New");
    EXPECT_EQ(v1.genre, 8);
    EXPECT_FALSE(v1.hasTrack);

    // The rewrite moves to 2.4 with UTF-8 text, encoding 3. The title, the type 3 picture and the
    // LYRICS3 tag, which were not named, must survive it. "COMM:mood" sets the comment's
    // description, and --picture-link makes type 4 a link.
    r = Run({"set", "--v2", "TALB=Album", "--v2", "COMM:mood=calm", "--encoding", "utf8", "--version", "2.4",
             "--picture-link", "4=back.png", path.string()});
    ASSERT_EQ(r.exit, 0) << r.err;
    ID3v2Tag v2;
    ASSERT_TRUE(ReadID3v2(path, v2));
    EXPECT_EQ(v2.version[0], 4);
    EXPECT_EQ(v2.album.encoding, 3);
    EXPECT_EQ(SlotText(v2.album.text, v2.album.form, 3), u"Album");
    EXPECT_EQ(SlotText(v2.title.text, v2.title.form, v2.title.encoding), u"\u66F2\u540D");
    EXPECT_EQ(SlotText(v2.comment.description, v2.comment.form, 3), u"mood");
    EXPECT_EQ(*v2.pictures[3].data, jpeg_);
    EXPECT_TRUE(v2.pictures[4].IsLink());
    LYRICS3Tag l3;
    ASSERT_TRUE(ReadLYRICS3(path, l3));
    EXPECT_EQ(std::string(l3.ett.data->begin(), l3.ett.data->end()), "Song");

    WriteAll(dir_ / "lyrics.txt", B("line one\nline two\n"));
    // "@path" takes the value from a file. --remove-picture matches the type name "Cover (front)"
    // written in lower case.
    r = Run({"set", "--lyrics3", "LYR=@" + (dir_ / "lyrics.txt").string(), "--remove-picture", "cover (front)", path.string()});
    ASSERT_EQ(r.exit, 0) << r.err;
    ASSERT_TRUE(ReadLYRICS3(path, l3));
    // The file's LF line ends are stored as CRLF. The new lyrics have no timestamps, so
    // ind.hasTimestamps turns false.
    EXPECT_EQ(std::string(l3.lyr.data->begin(), l3.lyr.data->end()), "line one\r\nline two\r\n");
    EXPECT_FALSE(l3.ind.hasTimestamps);
    ASSERT_TRUE(ReadID3v2(path, v2));
    EXPECT_FALSE(v2.pictures[3].data);
}

TEST_F(CliTest, BadValuesTouchNoFile)
{
    auto a = Fixture("a.mp3");
    auto b = Fixture("b.mp3");
    Bytes before = ReadAll(a);
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    // Each case is a usage error: a picture type out of range, an unknown genre, a missing picture
    // file, a frame --v2 does not accept, text no single-byte page can hold, nothing to set, an
    // unknown command, and remove with no tag kind.
    const Case cases[] = {
        {"picture type 25", {"set", "--picture", "25=" + a.string()}},
        {"unknown genre", {"set", "--v1", "genre=Nonesuch"}},
        {"unreadable picture", {"set", "--picture", "3=" + (dir_ / "missing.jpg").string()}},
        {"unknown frame", {"set", "--v2", "TXXX=x"}},
        {"text neither the code page nor ISO-8859-1 can hold", {"set", "--v1", "title=\xF0\x9F\x98\x80"}},
        {"no option", {"set"}},
        {"unknown command", {"frobnicate"}},
        {"remove without kind", {"remove"}},
    };
    // Both files go on every command line. A usage error must be found before either file is
    // opened for writing.
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(a.string());
        args.push_back(b.string());
        Result r = Run(args);
        EXPECT_EQ(r.exit, 2) << c.name;
        EXPECT_FALSE(r.err.empty()) << c.name;
        EXPECT_EQ(ReadAll(a), before) << c.name;
        // Comparing b with a's bytes works because Fixture builds both files identically.
        EXPECT_EQ(ReadAll(b), before) << c.name;
    }
}

// Hostile files and names: each gets its clear error at once, and nothing is changed.
TEST_F(CliTest, HostileFilesAndNames)
{
    auto a = Fixture("a.mp3");
    const Bytes before = ReadAll(a);
    ::mkfifo((dir_ / "fifo.mp3").c_str(), 0644);
    std::filesystem::create_directory(dir_ / "folder.mp3");
    // Making a device node needs root, so the two device cases run only when the test runs as
    // root.
    const bool root = ::geteuid() == 0;
    if (root) {
        ::mknod((dir_ / "zero.mp3").c_str(), S_IFCHR | 0644, ::makedev(1, 5));
        std::filesystem::create_symlink(dir_ / "zero.mp3", dir_ / "link-to-device.mp3");
    }
    struct Case {
        const char* name;
        std::string file;
        const char* reason;
    };
    std::vector<Case> cases = {
        {"FIFO", (dir_ / "fifo.mp3").string(), "not a regular file (a FIFO, socket or device)"},
        {"/dev/null", "/dev/null", "not a regular file (a FIFO, socket or device)"},
        {"folder", (dir_ / "folder.mp3").string(), "not a regular file (a folder)"},
    };
    if (root) {
        cases.push_back({"device node", (dir_ / "zero.mp3").string(), "not a regular file (a FIFO, socket or device)"});
        cases.push_back({"link to a device", (dir_ / "link-to-device.mp3").string(), "not a regular file (a FIFO, socket or device)"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* command : {"show", "set", "remove"}) {
            std::vector<std::string> args = {command};
            // set gets a value and remove gets a tag kind, so each command gets past option checks
            // and fails on the file itself with exit 1, not with usage error 2.
            if (std::string(command) == "set") {
                args.insert(args.end(), {"--v2", "TIT2=x"});
            } else if (std::string(command) == "remove") {
                args.push_back("--id3v2");
            }
            args.push_back(c.file);
            Result r = Run(args);
            EXPECT_EQ(r.exit, 1) << command;
            EXPECT_NE(r.err.find(c.file + ": " + c.reason), std::string::npos) << command << ": " << r.err;
        }
    }
    // After all three commands the node is still a character device, so no save has replaced it
    // with a regular file.
    if (root) {
        struct stat st {};
        ::lstat((dir_ / "zero.mp3").c_str(), &st);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }

    // Names that are not UTF-8, and a long legal name: saved like any other.
    for (const std::string& name : {std::string("caf\xE9.mp3"), std::string("\x93\xFA\x96\x7B.mp3"),
                                   std::string(80 * 3, 'x') + std::string(10, 'y') + ".mp3"}) {
        SCOPED_TRACE(name);
        const auto path = dir_ / name;
        std::filesystem::copy_file(a, path);
        Result r = Run({"set", "--v2", "TALB=named", path.string()});
        ASSERT_EQ(r.exit, 0) << r.err;
        ID3v2Tag v2;
        ASSERT_TRUE(ReadID3v2(path, v2));
        EXPECT_EQ(SlotText(v2.album.text, v2.album.form, v2.album.encoding), u"named");
    }
    Result shown = Run({"show", (dir_ / "caf\xE9.mp3").string()});
    // In show's output the byte that is not UTF-8 appears escaped as "\xe9" instead of raw.
    EXPECT_NE(shown.out.find("caf\\xe9.mp3"), std::string::npos) << shown.out;

    // A picture over 256 MB: refused before the tag is built, with the reason.
    {
        // Only two bytes are written. ftruncate then stretches the file to 256 MiB + 16 =
        // 268,435,472 bytes without writing the rest, so the test stays fast.
        int fd = ::open((dir_ / "huge.jpg").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_EQ(::pwrite(fd, "\xFF\xD8", 2, 0), 2);
        ASSERT_EQ(::ftruncate(fd, (256 << 20) + 16), 0);
        ::close(fd);
    }
    // The tool fails with exit 1 and a reason, and a stays byte for byte as it was.
    Result huge = Run({"set", "--version", "2.4", "--picture", "3=" + (dir_ / "huge.jpg").string(), a.string()});
    EXPECT_EQ(huge.exit, 1);
    EXPECT_NE(huge.err.find("more than ID3v2"), std::string::npos) << huge.err;
    EXPECT_EQ(ReadAll(a), before);
}

TEST_F(CliTest, AFailingFileDoesNotStopTheOthers)
{
    auto a = Fixture("a.mp3");
    auto ro = Fixture("ro.mp3");
    std::filesystem::permissions(ro, std::filesystem::perms::owner_read);
    Bytes roBytes = ReadAll(ro);
    // The missing file and the read-only file each report their own error text, yet a, listed
    // last, is still edited; the exit code is 1.
    Result r = Run({"set", "--v2", "TIT2=x", (dir_ / "missing.mp3").string(), ro.string(), a.string()});
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.err.find("missing.mp3: cannot open the file for writing: No such file or directory"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ro.mp3: cannot open the file for writing: Permission denied"), std::string::npos) << r.err;
    EXPECT_EQ(ReadAll(ro), roBytes);
    ID3v2Tag v2;
    ASSERT_TRUE(ReadID3v2(a, v2));
    EXPECT_EQ(SlotText(v2.title.text, v2.title.form, v2.title.encoding), u"x");
}

// Two saves of one file at once: the second waits for the first, so both edits are there.
TEST_F(CliTest, TwoSavesAtOnceKeepBothEdits)
{
    // Ten rounds run two set processes on the same file in the background. Fixture rewrites a.mp3
    // at the start of each round, so each round starts from the same bytes.
    const std::string tool = test::ShellQuote(QUENFOLD_TAG_TOOL);
    for (int round = 0; round < 10; ++round) {
        auto a = Fixture("a.mp3");
        const std::string file = test::ShellQuote(a.string());
        // One process sets the album and the other sets the composer. Both edits must be in the
        // file afterwards, so neither save may overwrite the other.
        std::string cmd = tool + " set --v2 TALB=one " + file + " & " + tool + " set --v2 TCOM=two " + file + " & wait";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        ID3v2Tag v2;
        ASSERT_TRUE(ReadID3v2(a, v2));
        EXPECT_EQ(SlotText(v2.album.text, v2.album.form, v2.album.encoding), u"one") << round;
        EXPECT_EQ(SlotText(v2.composer.text, v2.composer.form, v2.composer.encoding), u"two") << round;
    }
}

TEST_F(CliTest, RemoveAndKeepTimes)
{
    auto a = Fixture("a.mp3");
    // Both times are set to 1000000000 seconds, a value that a save without --keep-times would
    // replace.
    struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, a.c_str(), old, 0);
    Result r = Run({"remove", "--id3v2", "--lyrics3", "--keep-times", a.string()});
    ASSERT_EQ(r.exit, 0) << r.err;
    Bytes left = ReadAll(a);
    // Only the audio and the 128-byte ID3v1 block are left. That block begins with 'T', the first
    // byte of its "TAG" marker.
    ASSERT_EQ(left.size(), test::MpegFrames(20).size() + 128);
    EXPECT_EQ(Bytes(left.begin(), left.end() - 128), test::MpegFrames(20));
    EXPECT_EQ(left[left.size() - 128], 'T');
    struct stat st {};
    ::stat(a.c_str(), &st);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    // Asking to remove an ID3v2 tag that is not there still gives exit 0, and the ID3v1 removal
    // goes ahead.
    r = Run({"remove", "--id3v1", "--id3v2", a.string()});  // ID3v2 is gone already: not an error
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(ReadAll(a), test::MpegFrames(20));
}

TEST_F(CliTest, PictureSaveTagAndImport)
{
    auto a = Fixture("a.mp3");
    // "picture FILE TYPE OUT" writes the type 3 data out unchanged. Type 4 is absent, so the next
    // call fails with exit 1.
    Result r = Run({"picture", a.string(), "3", (dir_ / "cover.jpg").string()});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(ReadAll(dir_ / "cover.jpg"), jpeg_);
    r = Run({"picture", a.string(), "4", (dir_ / "none.jpg").string()});
    EXPECT_EQ(r.exit, 1);

    // save-tag writes the tags without the audio, so the MPEG reader finds nothing in that file
    // while all three tag readers succeed.
    r = Run({"save-tag", a.string(), (dir_ / "a.tag").string()});
    ASSERT_EQ(r.exit, 0) << r.err;
    MpegInfo info;
    EXPECT_FALSE(ReadMpegInfo(dir_ / "a.tag", info));  // tags only, no audio
    ID3v2Tag v2;
    ASSERT_TRUE(ReadID3v2(dir_ / "a.tag", v2));
    LYRICS3Tag l3;
    EXPECT_TRUE(ReadLYRICS3(dir_ / "a.tag", l3));
    ID3v1Tag v1;
    EXPECT_TRUE(ReadID3v1(dir_ / "a.tag", v1));

    Bytes audio = test::MpegFrames(5);
    WriteAll(dir_ / "plain.mp3", audio);
    // Importing onto plain audio adds all three tags, and dataSize still counts exactly the 5
    // frames.
    r = Run({"import", (dir_ / "a.tag").string(), (dir_ / "plain.mp3").string()});
    ASSERT_EQ(r.exit, 0) << r.err;
    QJsonObject file = ShowJson(dir_ / "plain.mp3");
    EXPECT_EQ(file["id3v2"].toObject()["title"].toObject()["text"].toString(), QString::fromUtf16(u"\u66F2\u540D"));
    EXPECT_EQ(file["id3v1"].toObject()["title"].toString(), "Old title");
    EXPECT_EQ(file["lyrics3"].toObject()["ett"].toString(), "Song");
    EXPECT_EQ(file["mpeg"].toObject()["dataSize"].toInteger(), static_cast<qint64>(audio.size()));
}

// The code page: --codepage wins over the environment and over the choice the window keeps,
// which the tool reads too; an unknown name is a usage error that touches no file.
TEST_F(CliTest, CodePageOptionAndKeptChoice)
{
    // The file holds only an ID3v1 tag, so the code page alone decides how its title reads.
    const std::filesystem::path path = dir_ / "a.mp3";
    WriteAll(path, test::MpegFrames(4));
    ID3v1Tag v1;
    SetID3v1Field("\x93\x8C\x8B\x9E", "TIT2", v1);  // "東京" in CP932
    ASSERT_TRUE(WriteID3v1(path, v1));
    const Bytes before = ReadAll(path);
    auto title = [&](const std::vector<std::string>& args) {
        Result r = Run(args);
        EXPECT_EQ(r.exit, 0) << r.err;
        QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out));
        return doc.array().at(0).toObject()["id3v1"].toObject()["title"].toString().toStdString();
    };
    EXPECT_EQ(title({"show", "--json", path.string()}), "東京");
    // The option works both as "--codepage X" and as "--codepage=X", and before or after --json.
    EXPECT_EQ(title({"show", "--codepage", "CP1252", "--json", path.string()}), "“Œ‹ž");
    EXPECT_EQ(title({"show", "--json", "--codepage=CP1252", path.string()}), "“Œ‹ž");

    ::setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
    ASSERT_TRUE(StoreAnsiCodePage("CP1252"));
    EXPECT_EQ(title({"show", "--json", path.string()}), "“Œ‹ž");
    EXPECT_EQ(title({"show", "--codepage", "CP932", "--json", path.string()}), "東京");
    ::setenv("XDG_CONFIG_HOME", "/nonexistent/quenfold-tests/config", 1);
    ForgetLoadedAnsiCodePage();

    // An unknown page name is a usage error (exit 2) and the file keeps its bytes.
    Result r = Run({"set", "--codepage", "NO-SUCH-PAGE", "--v1", "title=x", path.string()});
    EXPECT_EQ(r.exit, 2);
    EXPECT_NE(r.err.find("unknown code page NO-SUCH-PAGE"), std::string::npos) << r.err;
    EXPECT_EQ(ReadAll(path), before);
}

TEST_F(CliTest, HelpAndVersion)
{
    Result r = Run({"--help"});
    EXPECT_EQ(r.exit, 0);
    EXPECT_NE(r.out.find("save-tag"), std::string::npos);
    r = Run({"set", "--help"});
    EXPECT_EQ(r.exit, 0);
    EXPECT_NE(r.out.find("--picture-link"), std::string::npos);
    r = Run({"--version"});
    EXPECT_EQ(r.exit, 0);
    // rfind(..., 0) == 0 holds only when the output starts with "quenfold-tag ".
    EXPECT_EQ(r.out.rfind("quenfold-tag ", 0), 0u);
}

}  // namespace
}  // namespace quenfold
