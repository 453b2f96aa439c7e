// Sweeps the MP3 files written by other programs (../shared/corpus, passed in through
// QUENFOLD_CORPUS): each must be read without a crash, a hang or an allocation larger than
// the file could justify.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "ID3v1.h"
#include "ID3v2Reader.h"
#include "ID3v2Text.h"
#include "ID3v2Writer.h"
#include "Lyrics3.h"
#include "MutagenInterop.h"
#include "TestSupport.h"

namespace {

std::atomic<bool> g_tracking{false};
std::atomic<std::size_t> g_largest{0};

void Track(std::size_t size)
{
    if (g_tracking.load(std::memory_order_relaxed)) {
        std::size_t seen = g_largest.load();
        while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
        }
    }
}

}  // namespace

// The replacement pair allocates with malloc and frees with free, which is what it means.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size)
{
    Track(size);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace quenfold {
namespace {

std::filesystem::path CorpusDir()
{
    const char* env = std::getenv("QUENFOLD_CORPUS");
    return env != nullptr ? std::filesystem::path(env) : std::filesystem::path();
}

std::vector<std::filesystem::path> CorpusFiles()
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    std::filesystem::path dir = CorpusDir();
    if (dir.empty() || !std::filesystem::is_directory(dir, ec)) {
        return files;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, ec)) {
        auto ext = entry.path().extension();
        if (entry.is_regular_file() && (ext == ".mp3" || ext == ".id3")) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

#define SKIP_WITHOUT_CORPUS(files)                                                         \
    if ((files).empty()) {                                                                 \
        GTEST_SKIP() << "corpus folder not found (QUENFOLD_CORPUS=" << CorpusDir() << ")"; \
    }

TEST(Corpus, EveryFileReadsWithinItsSize)
{
    auto files = CorpusFiles();
    SKIP_WITHOUT_CORPUS(files);
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        auto size = static_cast<std::size_t>(std::filesystem::file_size(file));
        g_largest = 0;
        g_tracking = true;
        ID3v1Tag v1;
        ID3v2Tag v2;
        ReadID3v1(file, v1);
        ReadID3v2(file, v2);
        g_tracking = false;
        // Text conversion may widen a string to UTF-16 (at most 4 bytes per input byte).
        EXPECT_LE(g_largest.load(), 4 * size + 4096);
    }
}

TEST(Corpus, KnownContents)
{
    auto files = CorpusFiles();
    SKIP_WITHOUT_CORPUS(files);
    std::filesystem::path dir = CorpusDir();
    auto text = [](const ID3v2TextFrame& f) { return SlotText(f.text, f.form, f.encoding); };
    struct Case {
        const char* file;
        const char16_t* title;
        const char16_t* artist;
    };
    const Case cases[] = {
        {"mutagen/id3v23_unsynch.id3", nullptr, u"Nina Simone"},
        {"taglib/005411.id3", u"Sunshine Superman", nullptr},
        {"mutagen/id3v24_extended_header.id3", u"One Second of Silence", nullptr},
        {"mutagen/issue_21.id3", nullptr, nullptr},
        {"taglib/extended-header.mp3", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ID3v2Tag tag;
        ASSERT_TRUE(ReadID3v2(dir / c.file, tag));
        EXPECT_GT(tag.frameCount, 0);
        if (c.title != nullptr) {
            EXPECT_EQ(text(tag.title), c.title);
        }
        if (c.artist != nullptr) {
            EXPECT_EQ(text(tag.artist), c.artist);
        }
    }
    // iTunes' 2.2 tag: frames in their 2.3 form; the user's comment, not iTunNORM, in the slot.
    ID3v2Tag v22;
    ASSERT_TRUE(ReadID3v2(dir / "mutagen/id3v22-test.mp3", v22));
    EXPECT_EQ(v22.version[0], 2);
    EXPECT_EQ(text(v22.title), u"cosmic american");
    EXPECT_EQ(text(v22.artist), u"Anais Mitchell");
    EXPECT_EQ(SlotText(v22.comment.description, v22.comment.form, v22.comment.encoding), u"");
    EXPECT_EQ(v22.frameCount, 10);
    EXPECT_EQ(v22.otherFrames.size(), 3u);  // three described COMM frames

    ID3v1Tag v1;
    ASSERT_TRUE(ReadID3v1(dir / "mutagen/silence-44-s-v1.mp3", v1));
    EXPECT_EQ(FieldText(v1.album), "Quod Libet Test Data");
    EXPECT_EQ(FieldText(v1.year), "2004");
    EXPECT_EQ(v1.track, 2);
    EXPECT_EQ(v1.genre, 50);
}

// Every file with tags is saved again: what is read back is what was read, and the bytes
// after the ID3v2 tag (audio and trailing tags) are those of the original.
TEST(Corpus, EveryTaggedFileSavesAndReadsBack)
{
    auto files = CorpusFiles();
    SKIP_WITHOUT_CORPUS(files);
    test::TempDir dir;
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        std::filesystem::path copy = dir / "work.mp3";
        std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(copy, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        const Bytes original = test::ReadAll(copy);

        ID3v2Tag tag;
        if (ReadID3v2(copy, tag)) {
            const std::int64_t oldEnd = GetID3v2Size(copy);
            const std::string before = test::Describe(tag);
            if (oldEnd > static_cast<std::int64_t>(original.size())) {
                // The tag claims more than the file holds: where the audio starts is unknown.
                EXPECT_FALSE(WriteID3v2(copy, tag));
                EXPECT_EQ(test::ReadAll(copy), original);
                continue;
            }
            ASSERT_TRUE(WriteID3v2(copy, tag));
            ID3v2Tag back;
            ASSERT_TRUE(ReadID3v2(copy, back));
            EXPECT_EQ(test::Describe(back), before);
            const Bytes saved = test::ReadAll(copy);
            const std::int64_t newEnd = GetID3v2Size(copy);
            EXPECT_TRUE(std::equal(original.begin() + oldEnd, original.end(), saved.begin() + newEnd, saved.end()));
        }
        LYRICS3Tag lyrics;
        if (ReadLYRICS3(copy, lyrics)) {
            LYRICS3Tag again = lyrics;
            ASSERT_TRUE(WriteLYRICS3(copy, again));
            LYRICS3Tag back;
            ASSERT_TRUE(ReadLYRICS3(copy, back));
            EXPECT_EQ(back.lyr.data, lyrics.lyr.data);
            EXPECT_EQ(back.ear.data, lyrics.ear.data);
            EXPECT_EQ(back.others.size(), lyrics.others.size());
        }
        ID3v1Tag v1;
        if (ReadID3v1(copy, v1)) {
            ASSERT_TRUE(WriteID3v1(copy, v1));
            ID3v1Tag back;
            ASSERT_TRUE(ReadID3v1(copy, back));
            EXPECT_EQ(FieldText(back.title), FieldText(v1.title));
            EXPECT_EQ(back.genre, v1.genre);
            EXPECT_EQ(back.hasTrack, v1.hasTrack);
        }
    }
}

// A one-field edit of each file, as mutagen sees it: the title changes and nothing else.
TEST(Corpus, MutagenSeesOnlyTheEditedTitleChange)
{
    auto files = CorpusFiles();
    SKIP_WITHOUT_CORPUS(files);
    if (!test::MutagenAvailable()) {
        GTEST_SKIP() << "python3-mutagen is not installed";
    }
    test::TempDir dir;
    int compared = 0;
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        std::filesystem::path copy = dir / "work.mp3";
        std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(copy, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        ID3v2Tag tag;
        auto before = test::MutagenDump(copy);
        if (!before || !ReadID3v2(copy, tag) || !WriteID3v2(dir / "probe.tag", tag)) {
            continue;  // a tag one of the two cannot read, or one claiming more than the file
        }
        SetID3v2Frame(tag, "TIT2", u"Edited title");
        if (!WriteID3v2(copy, tag)) {
            continue;  // where the audio starts is unknown: nothing is written
        }
        auto after = test::MutagenDump(copy);
        ASSERT_TRUE(after) << "mutagen cannot read the edited tag";
        auto was = test::MutagenFrames(*before);
        auto now = test::MutagenFrames(*after);
        EXPECT_NE(now["TIT2"].find("\"Edited title\""), std::string::npos);
        for (auto* frames : {&was, &now}) {
            frames->erase("TIT2");
            frames->erase("version");
        }
        EXPECT_EQ(now, was);
        ++compared;
        std::filesystem::remove(dir / "probe.tag");
    }
    EXPECT_GT(compared, 10);
}

}  // namespace
}  // namespace quenfold
