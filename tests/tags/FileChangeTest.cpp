// How saves change a file: in the file itself (same inode, owner, links, attributes), all
// tag kinds at once, and never leaving it damaged, whatever step a crash, a kill or a full
// disk interrupts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "FileChange.h"
#include "ID3v1.h"
#include "ID3v2Reader.h"
#include "ID3v2Text.h"
#include "ID3v2Writer.h"
#include "Lyrics3.h"
#include "TagImport.h"
#include "TestSupport.h"

namespace quenfold {
namespace {

using namespace std::literals;
using test::B;
using test::Cat;
using test::Frame;
using test::ReadAll;
using test::Tag;
using test::TempDir;
using test::WriteAll;

// Audio that differs everywhere, so that a byte out of place shows.
Bytes Audio(std::size_t size)
{
    Bytes audio(size);
    std::uint32_t x = 12345;
    for (auto& b : audio) {
        x = x * 1103515245 + 12345;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    for (std::size_t i = 0; i + 4 <= size; i += 417) {
        audio[i] = 0xFF;
        audio[i + 1] = 0xFB;
        audio[i + 2] = 0x90;
        audio[i + 3] = 0x64;
    }
    return audio;
}

// A file with every tag kind: an ID3v2.3 tag of `body` bytes, audio, LYRICS3, ID3v1.
void MakeFile(const std::filesystem::path& path, std::size_t body, std::size_t audio = 200000)
{
    Bytes frames = Frame(3, "TIT2", B("\0old title"sv));
    frames.resize(body, 0);
    LYRICS3Tag l3;
    SetLYRICS3Field("[00:01]la", "LYR", l3);
    WriteAll(path, Cat({Tag(3, frames), Audio(audio)}));
    ASSERT_TRUE(WriteLYRICS3(path, l3));
    ID3v1Tag v1;
    SetID3v1Field("v1 title", "TIT2", v1);
    SetID3v1Field(255, "TCON", v1);
    ASSERT_TRUE(WriteID3v1(path, v1));
}

struct Operation {
    const char* name;
    std::size_t body;  // the old tag's body: 4086 makes a tag of exactly one block
    std::function<bool(const std::filesystem::path&)> run;
    bool copy = false;  // without range insertion or collapse
};

bool Grow(const std::filesystem::path& path)
{
    ID3v2Tag tag;
    ReadID3v2(path, tag);
    SetID3v2Frame(tag, "APIC", 3, u"front", Cat({Bytes{0xFF, 0xD8}, Audio(9000)}), false);
    return WriteID3v2(path, tag);
}

bool Retitle(const std::filesystem::path& path)
{
    ID3v2Tag tag;
    ReadID3v2(path, tag);
    SetID3v2Frame(tag, "TIT2", u"new title");
    return WriteID3v2(path, tag);
}

// Every kind at once, as the window's save and `set --v1 --v2 --lyrics3` do it.
bool AllKinds(const std::filesystem::path& path)
{
    TagDocument doc;
    ReadID3v1(path, doc.v1);
    ReadID3v2(path, doc.v2);
    ReadLYRICS3(path, doc.lyrics3);
    SetID3v1Field("v1 new", "TIT2", doc.v1);
    SetID3v2Frame(doc.v2, "APIC", 4, u"back", Cat({Bytes{0xFF, 0xD8}, Audio(7000)}), false);
    SetLYRICS3Field("[00:02]longer lyrics than before, long enough to grow the tag", "LYR", doc.lyrics3);
    FileChange change;
    std::vector<std::string> dropped;
    std::string failed;
    bool ok = change.Open(path) && StageTags(change, doc, {true, true, true}, &dropped, failed) && change.Commit();
    SetLastChange(change);
    return ok;
}

bool DropID3v2(const std::filesystem::path& path)
{
    ID3v2Tag tag;
    return RemoveID3v2(path, tag);
}

bool DropID3v1(const std::filesystem::path& path)
{
    ID3v1Tag tag;
    return RemoveID3v1(path, tag);
}

bool DropLyrics3(const std::filesystem::path& path)
{
    LYRICS3Tag tag;
    return RemoveLYRICS3(path, tag);
}

const Operation kOperations[] = {
    {"grow_by_insertion", 300, Grow},
    {"grow_by_copy", 300, Grow, true},
    {"same_size", 300, Retitle},
    {"all_kinds", 300, AllKinds},
    {"all_kinds_by_copy", 300, AllKinds, true},
    {"remove_id3v2_by_collapse", 4086, DropID3v2},
    {"remove_id3v2_by_copy", 300, DropID3v2},
    {"remove_id3v1", 300, DropID3v1},
    {"remove_lyrics3", 300, DropLyrics3},
};

class ChangeTest : public testing::TestWithParam<Operation> {
protected:
    void TearDown() override
    {
        SetCrashAfterSteps(-1);
        SetRangeShiftDisabled(false);
        SetWriteFaultAfter(-1);
    }
    bool Run(const std::filesystem::path& path)
    {
        SetRangeShiftDisabled(GetParam().copy);
        bool ok = GetParam().run(path);
        SetRangeShiftDisabled(false);
        return ok;
    }
    // The file the operation makes out of the fixture.
    Bytes Expected()
    {
        TempDir other;
        MakeFile(other / "e.mp3", GetParam().body);
        EXPECT_TRUE(Run(other / "e.mp3"));
        return ReadAll(other / "e.mp3");
    }
    static bool NoJournal(const std::filesystem::path& path)
    {
        for (const auto& place : JournalPlaces(path)) {
            if (std::filesystem::exists(place)) {
                return false;
            }
        }
        return true;
    }

    TempDir dir_;
};

void PrintTo(const Operation& o, std::ostream* os) { *os << o.name; }

std::string Xattr(const std::filesystem::path& path, const char* name)
{
    char value[256];
    ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? std::string() : std::string(value, static_cast<std::size_t>(n));
}

// The file keeps its inode, links, owner, mode, extended attributes and ACL.
TEST_P(ChangeTest, KeepsTheFileItself)
{
    const auto path = dir_ / "f.mp3";
    MakeFile(path, GetParam().body);
    std::filesystem::create_hard_link(path, dir_ / "link.mp3");
    ::chmod(path.c_str(), 0640);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    const bool xattrs = ::setxattr(path.c_str(), "user.quenfold", "kept", 4, 0) == 0;
    // A POSIX ACL granting uid 65534 read access: version 2, then tag, permissions and id.
    const Bytes acl = {2, 0, 0, 0, 1, 0, 6, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 4, 0, 0xFE, 0xFF, 0, 0,
                       4, 0, 4, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0, 4, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x20, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    const bool acls = ::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    struct stat before {};
    ::stat(path.c_str(), &before);

    ASSERT_TRUE(Run(path)) << LastChangeError();
    struct stat after {};
    ::stat(path.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(ReadAll(dir_ / "link.mp3"), ReadAll(path));
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (xattrs) {
        EXPECT_EQ(Xattr(path, "user.quenfold"), "kept");
    }
    if (acls) {
        EXPECT_EQ(Xattr(path, "system.posix_acl_access"), std::string(acl.begin(), acl.end()));
    }
    EXPECT_EQ(ReadAll(path), Expected());
    EXPECT_TRUE(NoJournal(path));
}

// A crash after any step, and the next opening of the file, leave it old or new, whole.
TEST_P(ChangeTest, ACrashAtAnyStepIsFinishedAtTheNextOpen)
{
    const Bytes expected = Expected();
    const int steps = StepsOfLastChange();
    ASSERT_GT(steps, 0);
    for (int k = 0; k < steps; ++k) {
        SCOPED_TRACE("crash after step " + std::to_string(k));
        const auto path = dir_ / "f.mp3";
        std::filesystem::remove(path);
        MakeFile(path, GetParam().body);
        const Bytes original = ReadAll(path);
        SetCrashAfterSteps(k);
        EXPECT_FALSE(Run(path));
        SetCrashAfterSteps(-1);
        FileChange change;
        ASSERT_TRUE(change.Open(path)) << change.Error();
        change.Close();
        Bytes now = ReadAll(path);
        EXPECT_TRUE(now == original || now == expected) << now.size() << " bytes";
        EXPECT_TRUE(NoJournal(path));
    }
}

// A write that fails (a full disk) fails the change with its reason; the file is as it
// was, or (once the copy back had begun) it is completed at the next opening.
TEST_P(ChangeTest, AFailedWriteLeavesTheFileWhole)
{
    const Bytes expected = Expected();
    for (std::int64_t budget : {0, 100, 1000, 5000, 20000, 100000, 300000}) {
        SCOPED_TRACE("write budget " + std::to_string(budget));
        const auto path = dir_ / "f.mp3";
        std::filesystem::remove(path);
        MakeFile(path, GetParam().body);
        const Bytes original = ReadAll(path);
        SetWriteFaultAfter(budget);
        bool ok = Run(path);
        SetWriteFaultAfter(-1);
        if (ok) {
            EXPECT_EQ(ReadAll(path), expected);
            continue;
        }
        EXPECT_NE(LastChangeError().find("No space left on device"), std::string::npos) << LastChangeError();
        if (NoJournal(path)) {
            EXPECT_EQ(ReadAll(path), original);
        } else {
            FileChange change;
            ASSERT_TRUE(change.Open(path)) << change.Error();
            change.Close();
            EXPECT_EQ(ReadAll(path), expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, ChangeTest, testing::ValuesIn(kOperations),
                         [](const testing::TestParamInfo<Operation>& info) { return std::string(info.param.name); });

// A journal is never played over a file someone else changed after the crash.
TEST(FileChange, AForeignEditKeepsTheJournal)
{
    TempDir dir;
    const auto path = dir / "f.mp3";
    MakeFile(path, 300);
    SetCrashAfterSteps(3);
    EXPECT_FALSE(Grow(path));
    SetCrashAfterSteps(-1);
    ASSERT_TRUE(PendingChangeNote(path));
    // Another program rewrites the title in place.
    Bytes bytes = ReadAll(path);
    std::size_t at = std::string(bytes.begin(), bytes.end()).find("old title");
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'O';
    WriteAll(path, bytes);
    FileChange change;
    EXPECT_FALSE(change.Open(path));
    EXPECT_NE(change.Error().find("has changed since"), std::string::npos) << change.Error();
    EXPECT_EQ(ReadAll(path), bytes);
    EXPECT_TRUE(PendingChangeNote(path));
}

// A child killed at random moments of saving a large file: each time the next opening leaves
// the old or the new file.
TEST(FileChange, KilledSavesOfALargeFile)
{
    TempDir dir;
    const auto path = dir / "big.mp3";
    TempDir other;
    MakeFile(other / "e.mp3", 300, 30 << 20);
    const Bytes original = ReadAll(other / "e.mp3");
    std::mt19937 random(42);
    for (bool copy : {false, true}) {
        SetRangeShiftDisabled(copy);
        ASSERT_TRUE(Grow(other / "e.mp3"));
        SetRangeShiftDisabled(false);
        const Bytes expected = ReadAll(other / "e.mp3");
        WriteAll(other / "e.mp3", original);
        for (int round = 0; round < 6; ++round) {
            SCOPED_TRACE(std::string(copy ? "copy" : "insertion") + " round " + std::to_string(round));
            WriteAll(path, original);
            pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                SetRangeShiftDisabled(copy);
                ::_exit(Grow(path) ? 0 : 1);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(random() % (copy ? 150000 : 20000)));
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
            FileChange change;
            ASSERT_TRUE(change.Open(path)) << change.Error();
            change.Close();
            Bytes now = ReadAll(path);
            EXPECT_TRUE(now == original || now == expected) << now.size() << " bytes";
        }
    }
}

// Root only: a file the user may write, in a folder the user may not write, saves (the
// journal goes to the state folder), and stays the same file.
TEST(FileChange, AWritableFileInAReadOnlyFolder)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a child as another user";
    }
    TempDir dir;
    const auto folder = dir / "ro";
    std::filesystem::create_directory(folder);
    const auto path = folder / "f.mp3";
    MakeFile(path, 300);
    const auto state = dir / "state";
    std::filesystem::create_directory(state);
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(state.c_str(), 65534, 65534), 0);
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(folder.c_str(), 0755);
    struct stat before {};
    ::stat(path.c_str(), &before);
    for (auto* op : {Grow, DropID3v2}) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::setenv("XDG_STATE_HOME", state.c_str(), 1);
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
                ::_exit(2);
            }
            ::_exit(op(path) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    struct stat after {};
    ::stat(path.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, 65534u);
    ID3v2Tag tag;
    EXPECT_FALSE(ReadID3v2(path, tag));  // removed after the grown save
    EXPECT_TRUE(std::filesystem::is_empty(state / "quenfold"));
}

// Holes of a sparse file stay holes.
TEST(FileChange, SparseFilesKeepTheirHoles)
{
    for (bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "copy" : "insertion");
        TempDir dir;
        const auto path = dir / "sparse.mp3";
        Bytes head = Cat({Tag(3, Cat({Frame(3, "TIT2", B("\0t"sv)), Bytes(200, 0)})), Audio(1 << 20)});
        WriteAll(path, head);
        {
            int fd = ::open(path.c_str(), O_WRONLY);
            Bytes tail = Audio(1 << 20);
            ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), 40 << 20), static_cast<ssize_t>(tail.size()));
            ::close(fd);
        }
        struct stat before {};
        ::stat(path.c_str(), &before);
        SetRangeShiftDisabled(copy);
        ASSERT_TRUE(Grow(path)) << LastChangeError();
        SetRangeShiftDisabled(false);
        struct stat after {};
        ::stat(path.c_str(), &after);
        // Allocated blocks grew by about the tag, not by the 39 MB hole, and the hole is there.
        EXPECT_LT(after.st_blocks * 512, before.st_blocks * 512 + (1 << 20));
        int fd = ::open(path.c_str(), O_RDONLY);
        off_t hole = ::lseek(fd, 0, SEEK_HOLE);
        ::close(fd);
        EXPECT_LT(hole, 40 << 20);
        EXPECT_GT(after.st_size, before.st_size);
    }
}

// A full disk, on a small tmpfs and on a small ext4 image (where writing into inserted
// blocks can itself run out of space): the save fails with the reason, the file is whole.
TEST(FileChange, FullDisks)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to mount file systems";
    }
    TempDir dir;
    const auto mnt = dir / "mnt";
    std::filesystem::create_directory(mnt);
    const auto image = dir / "e4.img";
    struct Disk {
        const char* name;
        std::function<bool()> mount;
    };
    const Disk disks[] = {
        {"tmpfs", [&] { return ::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=600k") == 0; }},
        {"ext4", [&] {
             std::string cmd = "dd if=/dev/zero of=" + test::ShellQuote(image.string()) + " bs=1k count=1024 2>/dev/null && mkfs.ext4 -q -F " +
                               test::ShellQuote(image.string()) + " && mount -o loop " + test::ShellQuote(image.string()) + " " +
                               test::ShellQuote(mnt.string()) + " 2>/dev/null";
             return std::system(cmd.c_str()) == 0;
         }},
    };
    for (const Disk& disk : disks) {
        SCOPED_TRACE(disk.name);
        if (!disk.mount()) {
            std::cout << "[  SKIPPED ] " << disk.name << " cannot be mounted here\n";
            continue;
        }
        const auto path = mnt / "f.mp3";
        MakeFile(path, 300, 100000);
        // Fill the disk to within a few blocks.
        {
            int fd = ::open((mnt / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
            Bytes block(4096, 1);
            while (::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size())) {
            }
            ::close(fd);
        }
        const Bytes original = ReadAll(path);
        EXPECT_FALSE(Grow(path));
        EXPECT_NE(LastChangeError().find("No space left on device"), std::string::npos) << LastChangeError();
        EXPECT_EQ(ReadAll(path), original);
        ::umount2(mnt.c_str(), MNT_DETACH);
    }
}

}  // namespace
}  // namespace quenfold
