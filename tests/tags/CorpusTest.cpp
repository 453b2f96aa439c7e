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
    ID3v2Tag v22;
    EXPECT_FALSE(ReadID3v2(dir / "mutagen/id3v22-test.mp3", v22));
    EXPECT_EQ(v22.version[0], 2);

    ID3v1Tag v1;
    ASSERT_TRUE(ReadID3v1(dir / "mutagen/silence-44-s-v1.mp3", v1));
    EXPECT_EQ(FieldText(v1.album), "Quod Libet Test Data");
    EXPECT_EQ(FieldText(v1.year), "2004");
    EXPECT_EQ(v1.track, 2);
    EXPECT_EQ(v1.genre, 50);
}

}  // namespace
}  // namespace quenfold
