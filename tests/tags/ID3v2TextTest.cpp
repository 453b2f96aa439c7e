/*
 * Tests the text conversions behind ID3v2 frames and file names: the ANSI code page, CP932 unless
 * set otherwise, with its ISO-8859-1 fallback; UTF-8; the order in which the code page is chosen;
 * SetID3v2Frame turning edited text into frame bytes and sizes; and file names carried through
 * UTF-16. The environment variable takes effect on the next call, while the stored choice stays
 * cached until ForgetLoadedAnsiCodePage. Tests that change either put them back at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "ID3v2Text.h"
#include "TagFile.h"
#include "TestSupport.h"

namespace quenfold {
namespace {

using test::B;

TEST(Converters, AnsiIsShiftJisByDefault)
{
    EXPECT_EQ(WideToAnsi(u"\u65E5\u672C"), std::string("\x93\xFA\x96\x7B"));
    // A leading mark is dropped on the way out.
    EXPECT_EQ(WideToAnsi(u"\uFEFFabc"), std::string("abc"));
    EXPECT_EQ(WideToAnsi(u""), std::string());
    EXPECT_EQ(WideToAnsi(u"\u266A"), std::string("\x81\xF4"));
    EXPECT_EQ(WideToAnsi(u"\u00E9"), std::nullopt);  // no é in CP932
    // true asks for a leading mark. Text ends at the first NUL, so a leading NUL gives an empty
    // result without a mark, and empty input stays empty.
    EXPECT_EQ(AnsiToWide("\x93\xFA\x96\x7B", true), u"\uFEFF\u65E5\u672C");
    EXPECT_EQ(AnsiToWide("ab\0cd", true), u"\uFEFFab");
    EXPECT_EQ(AnsiToWide(std::string_view("\0x", 2), true), u"");
    EXPECT_EQ(AnsiToWide("", true), u"");
    // Text that is not valid CP932 (a lead byte without its trail, a byte CP932 leaves
    // undefined, a pair in the user-defined area) is ISO-8859-1, as Western programs write it.
    EXPECT_EQ(AnsiToWide("a\x81", false), u"a\u0081");
    EXPECT_EQ(AnsiToWide("\xA0z", false), u"\u00A0z");
    EXPECT_EQ(AnsiToWide("Caf\xE9", false), u"Caf\u00E9");
    EXPECT_EQ(AnsiToWide("Beyonc\xE9", false), u"Beyonc\u00E9");
    EXPECT_EQ(AnsiToWide("Bj\xF6rk", false), u"Bj\u00F6rk");
    EXPECT_EQ(AnsiToWide("Mot\xF6rhead", false), u"Mot\u00F6rhead");
    EXPECT_EQ(AnsiToWide("Espa\xF1" "a", false), u"Espa\u00F1a");
    // Here only bytes that fail as code page text yet hold high bytes count as Latin-1; plain
    // ASCII does not.
    EXPECT_TRUE(ReadsAsLatin1("Bj\xF6rk"));
    EXPECT_FALSE(ReadsAsLatin1("\x93\xFA\x96\x7B"));
    EXPECT_FALSE(ReadsAsLatin1("plain"));
    // An edited field keeps ISO-8859-1 when it was shown so and still fits; else the code page.
    EXPECT_EQ(WideToAnsiLike(u"Caf\u00E9!", "Caf\xE9"), "Caf\xE9!");
    EXPECT_EQ(WideToAnsiLike(u"\u65E5", "Caf\xE9"), "\x93\xFA");
    EXPECT_EQ(WideToAnsiLike(u"\u65E5", "abc"), "\x93\xFA");
    // The old text was not Latin-1 and the code page has no é, so no bytes come back.
    EXPECT_FALSE(WideToAnsiLike(u"Caf\u00E9", "abc"));
}

TEST(Converters, Utf8)
{
    // The mark is kept and written as EF BB BF.
    EXPECT_EQ(WideToUtf8(u"\uFEFF\u00E9"), std::string("\xEF\xBB\xBF\xC3\xA9"));
    EXPECT_EQ(Utf8ToWide("\xC3\xA9", true), u"\uFEFF\u00E9");
    // A truncated sequence becomes U+FFFD.
    EXPECT_EQ(Utf8ToWide("\xC3", false), u"\uFFFD");
    EXPECT_EQ(WideToUtf8(u"\xD800x"), std::string("\xEF\xBF\xBDx"));  // lone surrogate
}

TEST(Converters, CodePageSetting)
{
    ::setenv("QUENFOLD_ANSI_CODEPAGE", "CP1252", 1);
    // With the variable set, CP1252 holds é.
    EXPECT_EQ(WideToAnsi(u"\u00E9"), std::string("\xE9"));
    EXPECT_EQ(AnsiToWide("\xE9", false), u"\u00E9");
    ::unsetenv("QUENFOLD_ANSI_CODEPAGE");
    // Once the variable is unset, CP932 applies again, and it has no é.
    EXPECT_EQ(WideToAnsi(u"\u00E9"), std::nullopt);
}

// Which code page applies: the override of the run, then the environment, then the kept
// choice, then CP932. A kept name iconv does not know is passed over.
TEST(Converters, CodePageChoiceOrder)
{
    test::TempDir dir;
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    // Drops the cached stored choice so that the next call reads the temporary config directory.
    ForgetLoadedAnsiCodePage();
    EXPECT_EQ(AnsiCodePage(), "CP932");
    ASSERT_TRUE(StoreAnsiCodePage("CP1251"));
    EXPECT_EQ(test::ReadAll(dir.path() / "quenfold" / "codepage"), B("CP1251\n"));
    ForgetLoadedAnsiCodePage();
    EXPECT_EQ(AnsiCodePage(), "CP1251");
    ::setenv("QUENFOLD_ANSI_CODEPAGE", "CP1252", 1);
    EXPECT_EQ(AnsiCodePage(), "CP1252");
    SetAnsiCodePageOverride("ISO-8859-1");
    EXPECT_EQ(AnsiCodePage(), "ISO-8859-1");
    // An empty override clears it, and the environment variable decides again.
    SetAnsiCodePageOverride("");
    ::unsetenv("QUENFOLD_ANSI_CODEPAGE");
    test::WriteAll(dir.path() / "quenfold" / "codepage", B("NO-SUCH-PAGE\n"));
    ForgetLoadedAnsiCodePage();
    // A stored name iconv does not know reads as no stored choice.
    EXPECT_EQ(StoredAnsiCodePage(), std::nullopt);
    EXPECT_EQ(AnsiCodePage(), "CP932");
    // Storing an empty name deletes the file.
    ASSERT_TRUE(StoreAnsiCodePage(""));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "quenfold" / "codepage"));
    ::setenv("XDG_CONFIG_HOME", "/nonexistent/quenfold-tests/config", 1);
    // The config directory is left pointing nowhere and the cache forgotten, so later tests see no
    // stored page.
    ForgetLoadedAnsiCodePage();
}

struct TextSetCase {
    const char* name;
    std::uint8_t encoding;
    std::u16string text;
    Bytes frameForm;
    std::uint32_t frameSize;
    std::uint8_t encodingWritten;
};
void PrintTo(const TextSetCase& c, std::ostream* os) { *os << c.name; }


class SetTextTest : public testing::TestWithParam<TextSetCase> {};

TEST_P(SetTextTest, FrameFormAndSize)
{
    const TextSetCase& c = GetParam();
    ID3v2Tag tag;
    tag.encodingChoice = c.encoding;
    // 2 selects version 2.4 frames.
    tag.versionChoice = 2;
    ASSERT_TRUE(SetID3v2Frame(tag, "TIT2", c.text));
    ASSERT_TRUE(tag.title.text);
    EXPECT_EQ(*tag.title.text, c.frameForm);
    EXPECT_EQ(tag.title.header.frameSize, c.frameSize);
    EXPECT_EQ(tag.title.encoding, c.encodingWritten);
    EXPECT_EQ(tag.title.header.Id(), "TIT2");
    EXPECT_EQ(tag.size, c.frameSize + 10);
}

// frameSize is the encoding byte, the text and a terminator of 1 byte, or 2 for UTF-16, while
// frameForm omits the terminator. For example 1+3+1 = 5 for Latin-1 "abc", and 1+2+6+2 = 11 for
// UTF-16 "abc" with its mark.
INSTANTIATE_TEST_SUITE_P(Encodings, SetTextTest,
    testing::Values(
        TextSetCase{"latin1_abc", 0, u"abc", B("abc"), 5, 0},
        TextSetCase{"utf16_abc", 1, u"abc", test::Utf16Le(u"abc"), 11, 1},
        TextSetCase{"utf16_mark_not_repeated", 1, u"\uFEFFabc", test::Utf16Le(u"abc"), 11, 1},
        TextSetCase{"utf8_e_acute", 3, u"\u00E9", Bytes{0xC3, 0xA9}, 4, 3},
        TextSetCase{"shift_jis", 0, u"\u65E5\u672C", Bytes{0x93, 0xFA, 0x96, 0x7B}, 6, 0},
        // A character the code page cannot hold moves that frame to UTF-16 instead of
        // losing the text.
        TextSetCase{"unrepresentable_falls_back", 0, u"\u00E9x", test::Utf16Le(u"\u00E9x"), 9, 1},
        // CP932 has bytes for U+2014, but they read back as U+2015.
        TextSetCase{"not_read_back_falls_back", 0, u"a\u2014b", test::Utf16Le(u"a\u2014b"), 11, 1}),
    [](const testing::TestParamInfo<TextSetCase>& info) { return std::string(info.param.name); });

TEST(SetID3v2Frame, EmptyTextEmptiesTheSlotAndShrinksSize)
{
    ID3v2Tag tag;
    SetID3v2Frame(tag, "TIT2", u"abc");
    // 15 is the 10-byte frame header plus 5.
    EXPECT_EQ(tag.size, 15u);
    SetID3v2Frame(tag, "TIT2", u"");
    EXPECT_FALSE(tag.title.text);
    EXPECT_EQ(tag.title.header.frameSize, 0u);
    // With no other frames, the tag size drops to 0.
    EXPECT_EQ(tag.size, 0u);
}

TEST(SetID3v2Frame, YearIdFollowsVersion)
{
    ID3v2Tag tag;
    tag.versionChoice = 2;
    SetID3v2Frame(tag, "TYER", u"2024");
    // A 2.4 tag uses TDRC whichever of the two IDs is passed.
    EXPECT_EQ(tag.year.header.Id(), "TDRC");
    tag.versionChoice = 1;
    SetID3v2Frame(tag, "TDRC", u"2025");
    EXPECT_EQ(tag.year.header.Id(), "TYER");
}

TEST(SetID3v2Frame, CommentAndUrl)
{
    ID3v2Tag tag;
    tag.encodingChoice = 1;
    SetID3v2Frame(tag, "COMM", u"x", u"");
    // 14 = encoding 1 + language 3 + description mark 2 + terminator 2 + "x" with its mark 4 +
    // terminator 2.
    EXPECT_EQ(*tag.comment.description, Bytes({0xFF, 0xFE}));
    EXPECT_EQ(*tag.comment.text, test::Utf16Le(u"x"));
    EXPECT_EQ(tag.comment.header.frameSize, 14u);
    EXPECT_EQ(std::string(tag.comment.language.data(), 3), "eng");

    tag.encodingChoice = 0;
    SetID3v2Frame(tag, "WXXX", u"abc", u"");
    EXPECT_EQ(tag.userUrl.header.frameSize, 6u);
    EXPECT_EQ(*tag.userUrl.url, "abc");
    // Empty URL text removes the URL.
    SetID3v2Frame(tag, "WXXX", u"", u"");
    EXPECT_FALSE(tag.userUrl.url);

    // Latin-1 cannot hold é, so text and description are both written as UTF-16.
    SetID3v2Frame(tag, "COMM", u"\u00E9", u"d");  // both move to UTF-16
    EXPECT_EQ(tag.comment.encoding, 1);
    EXPECT_EQ(*tag.comment.description, test::Utf16Le(u"d"));
}

TEST(SetID3v2Frame, OtherIdsChangeNothing)
{
    ID3v2Tag tag;
    // Returns true yet fills nothing.
    EXPECT_TRUE(SetID3v2Frame(tag, "USLT", u"lyrics"));
    EXPECT_FALSE(tag.lyrics.text);
    EXPECT_EQ(tag.size, 0u);
}

TEST(SetID3v2Frame, PictureMimeTypes)
{
    struct Case {
        const char* name;
        Bytes bytes;
        bool isLink;
        std::string readMime;
        std::string mime;
    };
    const Case cases[] = {
        {"jpeg", {0xFF, 0xD8, 0xFF, 0xE0, 1, 2}, false, "", "image/jpeg"},
        {"png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0}, false, "", "image/png"},
        {"gif by signature", B("GIF89a..."), false, "", "image/gif"},
        {"unknown keeps read type", B("\x01\x02\x03"), false, "image/x-odd", "image/x-odd"},
        {"link", test::Utf16Le(u"cover.jpg", false), true, "", "-->"},
    };
    for (const Case& c : cases) {
        ID3v2Tag tag;
        // The arguments are picture type 3, description "d", the bytes, the link flag and the MIME
        // type read earlier.
        SetID3v2Frame(tag, "APIC", 3, u"d", c.bytes, c.isLink, c.readMime);
        const ID3v2PictureFrame& p = tag.pictures[3];
        EXPECT_EQ(p.mimeType, c.mime) << c.name;
        if (c.isLink) {
            EXPECT_EQ(*p.data, B("cover.jpg")) << c.name;
        } else {
            EXPECT_EQ(*p.data, c.bytes) << c.name;  // never altered
        }
        // For jpeg: 10 MIME bytes + 1 + 1 + 3 + 6 data bytes = 21.
        EXPECT_EQ(p.header.frameSize, c.mime.size() + 1 + 1 + 3 + p.dataLength()) << c.name;
        EXPECT_EQ(tag.size, p.header.frameSize + 10) << c.name;
    }
}

TEST(SetID3v2Frame, PictureMayTakeItsOwnSlotBuffers)
{
    ID3v2Tag tag;
    SetID3v2Frame(tag, "APIC", 5, u"desc", Bytes{0xFF, 0xD8, 9}, false);
    const ID3v2PictureFrame& p = tag.pictures[5];
    std::u16string desc = SlotText(p.description, p.form, p.encoding);
    // *p.data refers to the slot's own buffer, which this call replaces; the stored bytes and
    // description must still come out the same.
    SetID3v2Frame(tag, "APIC", 5, desc, *p.data, false);
    EXPECT_EQ(*tag.pictures[5].data, Bytes({0xFF, 0xD8, 9}));
    EXPECT_EQ(SlotText(tag.pictures[5].description, TextForm::Frame, 0), u"desc");
    EXPECT_EQ(tag.size, tag.pictures[5].header.frameSize + 10);
}

// File names are bytes: whatever they hold comes back unchanged through UTF-16, and shows
// readably.
TEST(FileNames, BytesSurviveUtf16AndShowReadably)
{
    struct Case {
        std::string bytes;
        std::u16string shown;
    };
    // Shown text tries UTF-8, then CP932; bytes that are valid in neither show as lowercase \xNN
    // escapes.
    const Case cases[] = {
        {"plain.mp3", u"plain.mp3"},
        {"\xE6\x97\xA5\xE6\x9C\xAC.mp3", u"\u65E5\u672C.mp3"},          // UTF-8
        {"\x93\xFA\x96\x7B.mp3", u"\u65E5\u672C.mp3"},                    // CP932 from a Windows disk
        {"caf\xE9.mp3", u"caf\\xe9.mp3"},                                   // ISO-8859-1: escaped
        {"\xC0\xAF\xED\xA0\x80.mp3", u"\\xc0\\xaf\\xed\\xa0\\x80.mp3"},  // overlong, surrogate
        {"\xF0\x9F\x8E\xB5.mp3", u"\U0001F3B5.mp3"},                      // four-byte UTF-8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::u16string carried = FileNameToUtf16(c.bytes);
        // The original bytes must come back exactly, whatever was shown.
        EXPECT_EQ(FileNameFromUtf16(carried), c.bytes);
        EXPECT_EQ(ReadableFileName(carried), c.shown);
    }
}

}  // namespace
}  // namespace quenfold
