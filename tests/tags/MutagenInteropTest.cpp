#include <gtest/gtest.h>

#include "ID3v2Reader.h"
#include "ID3v2Text.h"
#include "MutagenInterop.h"
#include "TestSupport.h"

namespace quenfold {
namespace {

struct InteropCase {
    const char* name;
    int version;
    int encoding;
    std::u16string title;
    std::u16string comment;
};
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
    test::WriteAll(file, test::MpegFrames(3));
    ASSERT_TRUE(test::MutagenWrite(file, c.version, c.encoding));

    ID3v2Tag tag;
    ASSERT_TRUE(ReadID3v2(file, tag));
    EXPECT_EQ(tag.version[0], c.version);
    auto text = [](const ID3v2TextFrame& f) { return SlotText(f.text, f.form, f.encoding); };
    EXPECT_EQ(text(tag.title), c.title);
    EXPECT_EQ(text(tag.album), u"Album");
    EXPECT_EQ(text(tag.track), u"3/12");
    EXPECT_EQ(text(tag.genre), u"Rock");
    EXPECT_EQ(text(tag.year), u"2024");
    EXPECT_EQ(tag.year.header.Id(), c.version == 4 ? "TDRC" : "TYER");
    EXPECT_EQ(SlotText(tag.comment.text, tag.comment.form, tag.comment.encoding), c.comment);
    EXPECT_EQ(SlotText(tag.comment.description, tag.comment.form, tag.comment.encoding), u"d");
    EXPECT_EQ(*tag.userUrl.url, "http://example.com/a");
    EXPECT_EQ(SlotText(tag.userUrl.description, tag.userUrl.form, tag.userUrl.encoding), u"site");
    EXPECT_EQ(SlotText(tag.lyrics.text, tag.lyrics.form, tag.lyrics.encoding), u"line one\nline two");
    EXPECT_EQ(tag.syncedLyrics.lines.size(), 2u);
    ASSERT_TRUE(tag.pictures[3].data);
    EXPECT_EQ(tag.pictures[3].mimeType, "image/jpeg");
    EXPECT_EQ((*tag.pictures[3].data)[0], 0xFF);
    EXPECT_EQ(SlotText(tag.pictures[3].description, tag.pictures[3].form, tag.pictures[3].encoding), u"front");
    ASSERT_TRUE(tag.pictures[4].data);
    EXPECT_EQ(tag.pictures[4].mimeType, "image/png");
    std::vector<std::string> kept;
    for (const ID3v2OtherFrame& f : tag.otherFrames) {
        kept.emplace_back(f.header.Id());
    }
    EXPECT_NE(std::find(kept.begin(), kept.end(), "TXXX"), kept.end());
    EXPECT_NE(std::find(kept.begin(), kept.end(), "PRIV"), kept.end());
    EXPECT_NE(std::find(kept.begin(), kept.end(), "GEOB"), kept.end());
    EXPECT_EQ(tag.encodingChoice, c.encoding);
}

const std::u16string kJapaneseTitle = u"\u65E5\u672C\u8A9E\u306E\u30BF\u30A4\u30C8\u30EB \u266A";

INSTANTIATE_TEST_SUITE_P(VersionsAndEncodings, MutagenReadTest,
    testing::Values(InteropCase{"v23_latin1", 3, 0, u"Plain Title", u"A comment"},
                    InteropCase{"v23_utf16", 3, 1, kJapaneseTitle, u"\u30B3\u30E1\u30F3\u30C8"},
                    InteropCase{"v24_latin1", 4, 0, u"Plain Title", u"A comment"},
                    InteropCase{"v24_utf16", 4, 1, kJapaneseTitle, u"\u30B3\u30E1\u30F3\u30C8"},
                    InteropCase{"v24_utf8", 4, 3, u"UTF-8 \u00E9\u00E8 \u65E5\u672C", u"Kommentar \u00FC"}),
    [](const testing::TestParamInfo<InteropCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quenfold
