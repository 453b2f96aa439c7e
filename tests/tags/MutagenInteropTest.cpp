/*
 * Checks interoperability with mutagen in both directions, using parameterised gtest suites over
 * ID3v2 version, text encoding and unsynchronisation. In the first test, the helper writes its
 * fixed frame set over a short run of MPEG frames, and the test checks what ReadID3v2 finds. In
 * the second, Quenfold reads that tag and writes it again, and the helper's dumps from before and
 * after are compared. In the third, a tag is built with SetID3v2Frame and the test looks for
 * fragments in the helper's dump. Each test skips when mutagen cannot be imported.
 */
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "ID3v2Reader.h"
#include "ID3v2Text.h"
#include "ID3v2Writer.h"
#include "MutagenInterop.h"
#include "TestSupport.h"

namespace quenfold {
namespace {

// One variant written by the helper: version and encoding are passed to the helper, and title and
// comment are the texts the read tag is compared against for that pair.
struct InteropCase {
    const char* name;
    int version;
    int encoding;
    std::u16string title;
    std::u16string comment;
};
// Makes gtest print a case by its name alone, not by its bytes.
void PrintTo(const InteropCase& c, std::ostream* os) { *os << c.name; }


class MutagenReadTest : public testing::TestWithParam<InteropCase> {};

TEST_P(MutagenReadTest, ReadsWhatMutagenWrote)
{
    if (!test::MutagenAvailable()) {
        GTEST_SKIP() << "python3-mutagen is not installed";
    }
    const InteropCase& c = GetParam();
    test::TempDir dir;
    std::filesystem::path file = dir / "m.mp3";
    // The file starts as plain audio, and the helper then adds its tag to it.
    test::WriteAll(file, test::MpegFrames(3));
    ASSERT_TRUE(test::MutagenWrite(file, c.version, c.encoding));

    ID3v2Tag tag;
    ASSERT_TRUE(ReadID3v2(file, tag));
    // version[0] is compared with the major version that was asked for, 3 or 4.
    EXPECT_EQ(tag.version[0], c.version);
    // SlotText decodes a frame's stored text with its form and encoding into UTF-16, so the
    // comparisons don't depend on how the frame was stored.
    auto text = [](const ID3v2TextFrame& f) { return SlotText(f.text, f.form, f.encoding); };
    EXPECT_EQ(text(tag.title), c.title);
    EXPECT_EQ(text(tag.album), u"Album");
    EXPECT_EQ(text(tag.track), u"3/12");
    EXPECT_EQ(text(tag.genre), u"Rock");
    EXPECT_EQ(text(tag.year), u"2024");
    // The year keeps the ID the helper wrote: TDRC for version 4 and TYER for version 3.
    EXPECT_EQ(tag.year.header.Id(), c.version == 4 ? "TDRC" : "TYER");
    EXPECT_EQ(SlotText(tag.comment.text, tag.comment.form, tag.comment.encoding), c.comment);
    EXPECT_EQ(SlotText(tag.comment.description, tag.comment.form, tag.comment.encoding), u"d");
    EXPECT_EQ(*tag.userUrl.url, "http://example.com/a");
    EXPECT_EQ(SlotText(tag.userUrl.description, tag.userUrl.form, tag.userUrl.encoding), u"site");
    EXPECT_EQ(SlotText(tag.lyrics.text, tag.lyrics.form, tag.lyrics.encoding), u"line one\nline two");
    EXPECT_EQ(tag.syncedLyrics.lines.size(), 2u);
    // Picture slots are indexed by picture type. ASSERT stops the test before a missing data is
    // dereferenced.
    ASSERT_TRUE(tag.pictures[3].data);
    EXPECT_EQ(tag.pictures[3].mimeType, "image/jpeg");
    EXPECT_EQ((*tag.pictures[3].data)[0], 0xFF);
    EXPECT_EQ(SlotText(tag.pictures[3].description, tag.pictures[3].form, tag.pictures[3].encoding), u"front");
    ASSERT_TRUE(tag.pictures[4].data);
    EXPECT_EQ(tag.pictures[4].mimeType, "image/png");
    // Frames without a slot of their own end up in otherFrames. TXXX, PRIV and GEOB must all be
    // there, in any order.
    std::vector<std::string> kept;
    for (const ID3v2OtherFrame& f : tag.otherFrames) {
        kept.emplace_back(f.header.Id());
    }
    EXPECT_NE(std::find(kept.begin(), kept.end(), "TXXX"), kept.end());
    EXPECT_NE(std::find(kept.begin(), kept.end(), "PRIV"), kept.end());
    EXPECT_NE(std::find(kept.begin(), kept.end(), "GEOB"), kept.end());
    // encodingChoice must equal the encoding number the helper wrote with.
    EXPECT_EQ(tag.encodingChoice, c.encoding);
}

const std::u16string kJapaneseTitle = u"\u65E5\u672C\u8A9E\u306E\u30BF\u30A4\u30C8\u30EB \u266A";

// The cases are 2.3 and 2.4 with ID3 encodings 0 (ISO-8859-1) and 1 (UTF-16), plus UTF-8 (3) for
// 2.4 only. The last lambda turns each case's name into the test name.
INSTANTIATE_TEST_SUITE_P(VersionsAndEncodings, MutagenReadTest,
    testing::Values(InteropCase{"v23_latin1", 3, 0, u"Plain Title", u"A comment"},
                    InteropCase{"v23_utf16", 3, 1, kJapaneseTitle, u"\u30B3\u30E1\u30F3\u30C8"},
                    InteropCase{"v24_latin1", 4, 0, u"Plain Title", u"A comment"},
                    InteropCase{"v24_utf16", 4, 1, kJapaneseTitle, u"\u30B3\u30E1\u30F3\u30C8"},
                    InteropCase{"v24_utf8", 4, 3, u"UTF-8 \u00E9\u00E8 \u65E5\u672C", u"Kommentar \u00FC"}),
    [](const testing::TestParamInfo<InteropCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quenfold

namespace quenfold {
namespace {

struct RewriteCase {
    const char* name;
    int version;
    int encoding;
    // Copied into unsyncChoice before the tag is written.
    bool unsync;
};

void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }

auto Frames(const std::string& dump) { return test::MutagenFrames(dump); }

class MutagenRewriteTest : public testing::TestWithParam<RewriteCase> {};

// A tag mutagen wrote, read and written again by Quenfold, reads the same to mutagen.
TEST_P(MutagenRewriteTest, RewrittenTagLosesNothing)
{
    if (!test::MutagenAvailable()) {
        GTEST_SKIP() << "python3-mutagen is not installed";
    }
    const RewriteCase& c = GetParam();
    test::TempDir dir;
    std::filesystem::path file = dir / "m.mp3";
    // The audio is kept so it can be compared with the tail of the file after the rewrite.
    Bytes audio = test::MpegFrames(3);
    test::WriteAll(file, audio);
    ASSERT_TRUE(test::MutagenWrite(file, c.version, c.encoding));
    // The helper's view of the untouched tag is the reference for the comparison after the
    // rewrite.
    auto before = test::MutagenDump(file);
    ASSERT_TRUE(before);

    ID3v2Tag tag;
    ASSERT_TRUE(ReadID3v2(file, tag));
    // Only the unsync choice is set between the read and the write, so any difference in the dump
    // comes from the rewrite itself.
    tag.unsyncChoice = c.unsync;
    ASSERT_TRUE(WriteID3v2(file, tag));
    // WriteID3v2 updates tag.flags. 0x80 is the ID3v2 header's unsynchronisation bit, and it is
    // expected only when unsync was chosen.
    EXPECT_EQ(tag.flags, c.unsync ? 0x80 : 0x00);  // the picture and GEOB hold FF D8 and FF E0
    auto after = test::MutagenDump(file);
    ASSERT_TRUE(after);
    // Compared as maps, so the order of frames in the dump does not matter, but every key and
    // value must match.
    EXPECT_EQ(Frames(*after), Frames(*before));
    Bytes out = test::ReadAll(file);
    // The last audio.size() bytes must still be the original audio, whatever size the new tag has.
    EXPECT_EQ(Bytes(out.end() - static_cast<std::ptrdiff_t>(audio.size()), out.end()), audio);
}

// A tag Quenfold builds through its setters reads to mutagen as what was set.
TEST_P(MutagenRewriteTest, MutagenReadsWhatQuenfoldWrote)
{
    if (!test::MutagenAvailable()) {
        GTEST_SKIP() << "python3-mutagen is not installed";
    }
    const RewriteCase& c = GetParam();
    test::TempDir dir;
    std::filesystem::path file = dir / "q.mp3";
    test::WriteAll(file, test::MpegFrames(3));
    ID3v2Tag tag;
    // versionChoice 2 is used for 2.4 and 1 for 2.3.
    tag.versionChoice = c.version == 4 ? 2 : 1;
    tag.encodingChoice = static_cast<std::uint8_t>(c.encoding);
    tag.unsyncChoice = c.unsync;
    // The ISO-8859-1 cases get an ASCII title, and the others get one with characters outside
    // ISO-8859-1.
    const std::u16string title = c.encoding == 0 ? u"Plain title" : u"T\u00EDtulo \u266A \u65E5\u672C";
    // Every text slot gets a value built from its frame ID, for example TPE1 gets "v-TPE1", and
    // TIT2 gets the title.
    for (const TextSlot& s : kTextSlots) {
        SetID3v2Frame(tag, s.frameId, s.frameId == std::string("TIT2") ? title : u"v-" + Utf8ToWide(s.frameId, false));
    }
    // The year is set as TYER for both versions, and the dump is checked for it under TDRC in
    // both.
    SetID3v2Frame(tag, "TYER", u"2024");
    SetID3v2Frame(tag, "COMM", u"comment text", u"desc");
    SetID3v2Frame(tag, "WXXX", u"http://example.com/x", u"home");
    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0xFF, 0xD9};
    // Slots 3 and 5 hold image bytes. Slot 6 is a link: the last bool is true, and its data is the
    // name in UTF-16LE without a mark.
    SetID3v2Frame(tag, "APIC", 3, u"front", jpeg, false);
    SetID3v2Frame(tag, "APIC", 5, u"gif", test::B("GIF89a\xFF\xFF"), false, "image/gif");
    SetID3v2Frame(tag, "APIC", 6, u"", test::Utf16Le(u"cover.png", false), true);
    ASSERT_TRUE(WriteID3v2(file, tag));

    auto dump = test::MutagenDump(file);
    ASSERT_TRUE(dump);
    auto frames = Frames(*dump);
    // On failure, has() reports the key, its whole value and the missing fragment. A key that is
    // absent reads as empty through operator[] and fails.
    auto has = [&](const std::string& key, const std::string& fragment) {
        EXPECT_NE(frames[key].find(fragment), std::string::npos) << key << ": " << frames[key] << " lacks " << fragment;
    };
    has("version", c.version == 4 ? "[2, 4, 0]" : "[2, 3, 0]");
    has("TIT2", "\"text\": [\"" + WideToUtf8(title) + "\"]");
    has("TIT2", "\"encoding\": " + std::to_string(c.encoding));
    has("TPE1", "\"text\": [\"v-TPE1\"]");
    has("TDRC", "\"text\": [\"2024\"]");
    has("TENC", "\"text\": [\"v-TENC\"]");
    has("COMM:desc:eng", "\"text\": [\"comment text\"]");
    has("WXXX:home", "\"url\": \"http://example.com/x\"");
    // The expected data is the hex of the jpeg bytes set above.
    has("APIC:front", "\"data\": \"ffd8ffe000104a464946ffd9\"");
    has("APIC:front", "\"mime\": \"image/jpeg\"");
    has("APIC:gif", "\"mime\": \"image/gif\"");
    has("APIC:gif", "\"data\": \"474946383961ffff\"");
    // The link "cover.png" is an ISO-8859-1 URL whatever the frame's encoding.
    has("APIC:", "\"data\": \"636f7665722e706e67\"");
    // The MIME "-->" is how ID3v2 marks a picture frame that holds a link.
    has("APIC:", "\"mime\": \"-->\"");
}

// Unsynchronisation is tried for both 2.3 encodings and for UTF-8 and UTF-16 in 2.4.
INSTANTIATE_TEST_SUITE_P(VersionsEncodingsUnsync, MutagenRewriteTest,
    testing::Values(RewriteCase{"v23_latin1", 3, 0, false}, RewriteCase{"v23_utf16", 3, 1, false},
                    RewriteCase{"v23_utf16_unsync", 3, 1, true}, RewriteCase{"v23_latin1_unsync", 3, 0, true},
                    RewriteCase{"v24_latin1", 4, 0, false}, RewriteCase{"v24_utf16", 4, 1, false},
                    RewriteCase{"v24_utf8", 4, 3, false}, RewriteCase{"v24_utf8_unsync", 4, 3, true},
                    RewriteCase{"v24_utf16_unsync", 4, 1, true}),
    [](const testing::TestParamInfo<RewriteCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quenfold
