// Measures saves and reads of the tag library against copying the file, side by side in one
// run, on files it builds itself: a 5 MB and a 200 MB MP3 with a realistic tag.
//
//   tag_bench [FOLDER]      (default: a new folder under the system's temporary folder)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "FileChange.h"
#include "ID3v1.h"
#include "ID3v2Reader.h"
#include "ID3v2Text.h"
#include "ID3v2Writer.h"
#include "Lyrics3.h"
#include "MpegInfo.h"

#ifdef QUENFOLD_BENCH_TAGLIB
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#endif

namespace fs = std::filesystem;
using namespace quenfold;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(const std::function<void()>& work)
{
    auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Median of several runs, each after `prepare` (not timed).
double Median(int runs, const std::function<void()>& prepare, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        prepare();
        times.push_back(Seconds(work));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Peak resident memory, in MB, of `work` run in a child process of its own.
double PeakMemoryMB(const std::function<void()>& work)
{
    pid_t pid = fork();
    if (pid == 0) {
        work();
        _exit(0);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    return usage.ru_maxrss / 1024.0;
}

void Run(const std::string& cmd)
{
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", cmd.c_str());
        std::exit(1);
    }
}

// An MP3 of about `megabytes` MB: ID3v2.3 tag with ten text frames, a comment and a 200 KB
// JPEG picture, padded by 1 KB; MPEG-1 Layer III frames; a LYRICS3 tag; an ID3v1 tag.
void MakeFile(const fs::path& path, std::size_t megabytes)
{
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        std::vector<char> frame(417, 0x55);
        frame[0] = static_cast<char>(0xFF);
        frame[1] = static_cast<char>(0xFB);
        frame[2] = static_cast<char>(0x90);
        frame[3] = 0x64;
        std::size_t frames = megabytes * 1024 * 1024 / frame.size();
        for (std::size_t i = 0; i < frames; ++i) {
            out.write(frame.data(), static_cast<std::streamsize>(frame.size()));
        }
    }
    ID3v2Tag tag;
    tag.versionChoice = 1;
    tag.encodingChoice = 1;
    const char* ids[] = {"TIT2", "TPE1", "TPE2", "TALB", "TRCK", "TYER", "TCON", "TCOM", "TCOP", "TENC"};
    for (const char* id : ids) {
        SetID3v2Frame(tag, id, u"\u65E5\u672C\u8A9E text for " + Utf8ToWide(id, false));
    }
    SetID3v2Frame(tag, "COMM", u"A comment of some length, as taggers leave them.", u"");
    Bytes jpeg(200 * 1024, 0x42);
    jpeg[0] = 0xFF;
    jpeg[1] = 0xD8;
    SetID3v2Frame(tag, "APIC", 3, u"cover", jpeg, false);
    // Write once into a 1 KB larger space so the tag has padding, as real files do.
    {
        ID3v2Tag padded = tag;
        SetID3v2Frame(padded, "TSSE", std::u16string(500, u'p'));
        WriteID3v2(path, padded);
    }
    WriteID3v2(path, tag);
    LYRICS3Tag lyrics;
    SetLYRICS3Field("[00:01]la la la\r\n[00:05]la la", "LYR", lyrics);
    WriteLYRICS3(path, lyrics);
    ID3v1Tag v1;
    SetID3v1Field("Title", "TIT2", v1);
    WriteID3v1(path, v1);
}

void ReadEverything(const fs::path& path)
{
    MpegInfo info;
    ID3v1Tag v1;
    ID3v2Tag v2;
    LYRICS3Tag lyrics;
    ReadMpegInfo(path, info);
    ReadID3v1(path, v1);
    ReadID3v2(path, v2);
    ReadLYRICS3(path, lyrics);
}

void SaveTitle(const fs::path& path, const std::u16string& title)
{
    ID3v2Tag tag;
    ReadID3v2(path, tag);
    SetID3v2Frame(tag, "TIT2", title);
    if (!WriteID3v2(path, tag)) {
        std::fprintf(stderr, "save failed\n");
        std::exit(1);
    }
}

// Grows the tag past its padding: a 4 KB text frame more.
void SaveGrown(const fs::path& path)
{
    ID3v2Tag tag;
    ReadID3v2(path, tag);
    SetID3v2Frame(tag, "TOPE", std::u16string(2048, u'g'));
    WriteID3v2(path, tag);
}

#ifdef QUENFOLD_BENCH_TAGLIB
void TagLibRead(const fs::path& path)
{
    TagLib::MPEG::File f(path.c_str());
    (void)f.audioProperties()->lengthInMilliseconds();
    (void)f.ID3v2Tag()->title();
}

void TagLibSave(const fs::path& path, const char* title, bool grow)
{
    TagLib::MPEG::File f(path.c_str());
    f.ID3v2Tag(true)->setTitle(title);
    if (grow) {
        f.ID3v2Tag(true)->setArtist(TagLib::String(std::string(4096, 'g')));
    }
    f.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3, TagLib::File::DoNotDuplicate);
}
#endif

void Bench(const fs::path& dir, std::size_t megabytes)
{
    fs::path master = dir / ("master-" + std::to_string(megabytes) + ".mp3");
    fs::path work = dir / ("work-" + std::to_string(megabytes) + ".mp3");
    fs::path copy = dir / ("copy-" + std::to_string(megabytes) + ".mp3");
    MakeFile(master, megabytes);
    // A fresh copy for each run, synced, so that no run pays for the previous one's writes.
    auto fresh = [&] {
        fs::copy_file(master, work, fs::copy_options::overwrite_existing);
        Run("sync '" + work.string() + "'");
    };
    const int runs = megabytes > 50 ? 3 : 7;
    fresh();

    double copyTime = Median(runs, [&] { fs::remove(copy); },
                             [&] { Run("cp '" + work.string() + "' '" + copy.string() + "' && sync '" + copy.string() + "'"); });
    int n = 0;
    double fitTime = Median(runs, fresh, [&] { SaveTitle(work, u"Title " + Utf8ToWide(std::to_string(++n), false)); });
    double grownTime = Median(runs, fresh, [&] { SaveGrown(work); });
    // The same save where the file system cannot insert ranges (tmpfs, btrfs, NFS): the new
    // file goes through a journal copy and back.
    SetRangeShiftDisabled(true);
    double grownCopyTime = Median(runs, fresh, [&] { SaveGrown(work); });
    SetRangeShiftDisabled(false);
    double readTime = Median(runs, [] {}, [&] { ReadEverything(work); });
    fresh();
    double fitMemory = PeakMemoryMB([&] { SaveTitle(work, u"Memory"); });
    fresh();
    double grownMemory = PeakMemoryMB([&] { SaveGrown(work); });
    double idleMemory = PeakMemoryMB([] {});

    std::printf("\n%zu MB file (%.1f MB on disk)\n", megabytes, fs::file_size(master) / 1048576.0);
    std::printf("  cp + sync of the file:           %9.2f ms\n", copyTime * 1000);
    std::printf("  save, tag fits:                  %9.2f ms   ratio to copy %.4f\n", fitTime * 1000, fitTime / copyTime);
    std::printf("  save, tag grows past padding:    %9.2f ms   ratio to copy %.3f   (range insertion; goal < 0.1)\n", grownTime * 1000, grownTime / copyTime);
    std::printf("  the same without range insertion:%9.2f ms   ratio to copy %.3f   (journal copy; goal <= 2.5)\n", grownCopyTime * 1000,
                grownCopyTime / copyTime);
    std::printf("  read all tags and stream info:   %9.3f ms   ratio to copy %.5f\n", readTime * 1000, readTime / copyTime);
    std::printf("  peak memory: idle process %.1f MB, save that fits %.1f MB, grown save %.1f MB\n", idleMemory,
                fitMemory, grownMemory);
#ifdef QUENFOLD_BENCH_TAGLIB
    double tlRead = Median(runs, [] {}, [&] { TagLibRead(work); });
    double tlFit = Median(runs, fresh, [&] { TagLibSave(work, "TagLib title", false); });
    // TagLib does not sync: its save is followed by one, as ours ends with one.
    double tlGrown = Median(runs, fresh, [&] {
        TagLibSave(work, "TagLib title", true);
        Run("sync '" + work.string() + "'");
    });
    std::printf("  TagLib read %.3f ms, save fits %.2f ms, grown save + sync %.2f ms (ratio to copy %.3f)\n", tlRead * 1000,
                tlFit * 1000, tlGrown * 1000, tlGrown / copyTime);
    std::printf("  Quenfold / TagLib: read %.2f, save fits %.2f, grown save %.2f\n", readTime / tlRead, fitTime / tlFit,
                grownTime / tlGrown);
#else
    std::printf("  (TagLib not found at build time: no comparison)\n");
#endif
    fs::remove(master);
    fs::remove(work);
    fs::remove(copy);
}

}  // namespace

int main(int argc, char** argv)
{
    fs::path dir;
    if (argc > 1) {
        dir = argv[1];
        fs::create_directories(dir);
    } else {
        std::string pattern = (fs::temp_directory_path() / "quenfold-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            return 1;
        }
        dir = pattern;
    }
    std::printf("Quenfold tag library benchmark in %s\n", dir.c_str());
    Bench(dir, 5);
    Bench(dir, 200);
    if (argc <= 1) {
        fs::remove_all(dir);
    }
    return 0;
}
