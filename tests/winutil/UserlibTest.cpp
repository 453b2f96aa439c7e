/*
 * Checks the helpers from Userlib and BitmapImage against fixed expectations: the file-dialog
 * filter lists and their case-insensitive matching, the canned answers that stand in for dialogs
 * and message boxes, the settings-file registry of shell menu entries, number, size and time
 * formatting, file facts and path splitting, and the conversion of bitmaps to QImage. DialogTest
 * clears the answer queue before and after each test. RegistryTest points the settings folder at a
 * temporary folder for each test, so each test writes its own registry.json.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <fstream>

#include "BitmapImage.h"
#include "TestSupport.h"
#include "Userlib.h"

namespace quenfold {
namespace {

TEST(FilterLists, AsTheDialogsOfferThem)
{
    // Each entry becomes its description followed by its patterns in parentheses, with semicolons
    // turned into spaces and extensions upper-cased; "*.*" becomes "*".
    EXPECT_EQ(NameFilters(MediaFilterList),
              QStringList({"All Support Files (*.MP3;*.Tag) (*.MP3 *.TAG)", "MP3 Files (*.MP3) (*.MP3)",
                           "MPEG Files (*.MP*) (*.MP*)", "ID3 Tag Files (*.Tag) (*.TAG)", "All Files (*.*) (*)"}));
    EXPECT_EQ(TagFileFilterList.size(), 2u);
    EXPECT_EQ(PictureFilterList[0].patterns, "*.jpg;*.jpeg;*.png");
    // The lyrics patterns are stored upper-case while their description shows them lower-case.
    EXPECT_EQ(LyricsFilterList[0].description, "All Lyrics Files (*.txt;*.lyr)");
    EXPECT_EQ(LyricsFilterList[0].patterns, "*.TXT;*.LYR");
}

TEST(FilterLists, PatternsIgnoreCase)
{
    // Matching ignores case: lower-case "mp3" matches "*.MP3", and "Tag" matches "*.TAG" in the
    // first entry.
    EXPECT_TRUE(FilterAccepts(MediaFilterList[1], "song.mp3"));
    EXPECT_TRUE(FilterAccepts(MediaFilterList[0], "Song.Tag"));
    // "*.MP*" also covers longer extensions such as "mpeg".
    EXPECT_TRUE(FilterAccepts(MediaFilterList[2], "clip.mpeg"));
    // A pattern must match up to the end of the name, so a name with a further extension fails.
    EXPECT_FALSE(FilterAccepts(MediaFilterList[1], "song.mp3.txt"));
    EXPECT_TRUE(FilterAccepts(PictureFilterList[0], "COVER.JPEG"));
    // The third picture entry does not take .jpg names.
    EXPECT_FALSE(FilterAccepts(PictureFilterList[2], "cover.jpg"));
}

class DialogTest : public testing::Test {
protected:
    // Each test starts with no queued answers and no recorded requests.
    void SetUp() override { TestAnswers::Clear(); }
    void TearDown() override
    {
        TestAnswers::Clear();
        // The canned answers are switched off again, so they do not carry into later tests.
        TestAnswers::Enable(false);
    }
    // Parent for the dialogs; it is never shown.
    QWidget owner_;
};

TEST_F(DialogTest, AnswersAndRecords)
{
    // Dialog answers are used in call order: the open dialog gets the path, and the save dialog
    // gets the empty string, which counts as cancelled.
    TestAnswers::QueueDialog("/music/a.mp3");
    TestAnswers::QueueDialog("");
    TestAnswers::QueueBox(IDYES);
    QString name = "proposed.mp3";
    EXPECT_TRUE(ShowOpenDialog(&owner_, name, MediaFilterList));
    EXPECT_EQ(name, "/music/a.mp3");
    QString save = "x.Tag";
    // With an empty answer the save dialog returns false and leaves the proposed name as it was.
    EXPECT_FALSE(ShowSaveDialog(&owner_, save, TagFileFilterList));
    EXPECT_EQ(save, "x.Tag");
    EXPECT_EQ(CentredMessageBox(&owner_, "text", "caption", MB_YESNOCANCEL | MB_ICONQUESTION | MB_SETFOREGROUND), IDYES);
    EXPECT_EQ(CentredMessageBox(&owner_, "t2", "c2", MB_OKCANCEL), IDCANCEL);  // nothing queued: Cancel

    // Every dialog and box is recorded, answered or not, with the name, filters, text, caption and
    // flags it was shown with.
    const auto& asked = TestAnswers::Asked();
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0].kind, TestAnswers::Request::Open);
    EXPECT_EQ(asked[0].proposedName, "proposed.mp3");
    EXPECT_EQ(asked[0].filters, NameFilters(MediaFilterList));
    EXPECT_EQ(asked[1].kind, TestAnswers::Request::Save);
    EXPECT_EQ(asked[2].caption, "caption");
    EXPECT_EQ(asked[2].text, "text");
    EXPECT_EQ(asked[2].flags, MB_YESNOCANCEL | MB_ICONQUESTION | MB_SETFOREGROUND);
}

class RegistryTest : public testing::Test {
protected:
    // Registry entries are kept in registry.json inside this folder.
    void SetUp() override { SetSettingsFolder(dir_.path() / "config"); }
    // An empty path undoes the redirection.
    void TearDown() override { SetSettingsFolder({}); }
    test::TempDir dir_;
};

TEST_F(RegistryTest, AddToAnUnregisteredExtensionCreatesEveryKey)
{
    EXPECT_FALSE(HasShellMenu(".mp3", "Quenfold"));
    // The menu text is passed as UTF-8 bytes in a std::string; the verb key is stored lower-case,
    // as the key checks below expect.
    ASSERT_TRUE(AddShellMenu(".mp3", "mp3file", "MP3 audio", "Quenfold", std::string("Quenfoldで編集"), "quenfold \"%1\""));
    EXPECT_TRUE(HasShellMenu(".mp3", "Quenfold"));
    std::ifstream in(dir_.path() / "config" / "registry.json");
    std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Backslashes are doubled because the file is JSON: each key path holds one backslash between
    // names.
    for (const char* key : {"\".mp3\"", "\"mp3file\"", "mp3file\\\\shell\"", "mp3file\\\\shell\\\\quenfold\"",
                            "mp3file\\\\shell\\\\quenfold\\\\command\""}) {
        EXPECT_NE(stored.find(key), std::string::npos) << key << " in " << stored;
    }
    EXPECT_TRUE(RemoveShellMenu(".mp3", "Quenfold"));
    EXPECT_FALSE(HasShellMenu(".mp3", "Quenfold"));
    // Removing a menu that is no longer there, or one from an extension that was never registered,
    // returns false.
    EXPECT_FALSE(RemoveShellMenu(".mp3", "Quenfold"));
    EXPECT_FALSE(RemoveShellMenu(".ogg", "Quenfold"));
}

TEST_F(RegistryTest, AddToARegisteredExtensionUsesItsProgId)
{
    // std::nullopt leaves the menu text unset.
    ASSERT_TRUE(AddShellMenu(".mp3", "existing", "desc", "Play", std::nullopt, "player %1"));
    // The extension names "existing" now: another ProgID passed in is not used.
    ASSERT_TRUE(AddShellMenu(".mp3", "other", "ignored", "Quenfold", std::string("menu"), "quenfold %1"));
    EXPECT_TRUE(HasShellMenu(".mp3", "Quenfold"));
    EXPECT_TRUE(HasShellMenu(".mp3", "Play"));
    std::ifstream in(dir_.path() / "config" / "registry.json");
    std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(stored.find("existing\\\\shell\\\\quenfold\\\\command"), std::string::npos) << stored;
    EXPECT_EQ(stored.find("\"other\""), std::string::npos) << stored;
    EXPECT_FALSE(AddShellMenu(".wav", "", "x", "Quenfold", std::nullopt, "q"));  // no ProgID to register
}

TEST(Formatting, NumbersSizesAndTimes)
{
    EXPECT_EQ(FormatThousands(0), "0");
    EXPECT_EQ(FormatThousands(999), "999");
    // Groups of three digits are separated by commas, and a minus sign stays in front.
    EXPECT_EQ(FormatThousands(1000), "1,000");
    EXPECT_EQ(FormatThousands(1234567), "1,234,567");
    EXPECT_EQ(FormatThousands(-123456), "-123,456");
    EXPECT_EQ(FormatByteSize(700), "700 Bytes");
    // Sizes up to 1024 stay in bytes. Above that, the unit count is the size divided by the unit
    // and truncated: 5000000 / 1048576 = 4.77 gives 4 MB.
    EXPECT_EQ(FormatByteSize(1024), "1,024 Bytes");
    EXPECT_EQ(FormatByteSize(1025), "1 KB (1,025 Bytes)");
    EXPECT_EQ(FormatByteSize(1048576), "1024 KB (1,048,576 Bytes)");  // the count of units is printed plain
    EXPECT_EQ(FormatByteSize(5000000), "4 MB (5,000,000 Bytes)");
    // 5368709120 is exactly 5 x 1073741824.
    EXPECT_EQ(FormatByteSize(5368709120LL), "5 GB (5,368,709,120 Bytes)");
    // std::tm counts years from 1900 and months from zero, so tm_mon 2 prints as 03; seconds are
    // not printed.
    std::tm t {};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 9;
    t.tm_hour = 7;
    t.tm_min = 5;
    t.tm_sec = 59;
    EXPECT_EQ(FormatFileTime(t), "2024/03/09 07:05");
    // The accented letter becomes "?", while the last character becomes two bytes.
    EXPECT_EQ(WideToThreadAnsi(u"a\u00E9\u65E5"), std::string("a?\x93\xFA"));
}

TEST(Files, FactsTimesAndNames)
{
    test::TempDir dir;
    test::WriteAll(dir / "a.mp3", Bytes(1234, 1));
    struct timespec when {1700000000, 0};
    // Sets the access time and the write time to the same second.
    ASSERT_TRUE(SetFileTimes(dir / "a.mp3", when, when));
    FileFacts facts;
    ASSERT_TRUE(GetFileFacts(dir / "a.mp3", facts));
    EXPECT_EQ(facts.size, 1234);
    EXPECT_EQ(facts.write.tv_sec, 1700000000);
    EXPECT_EQ(facts.access.tv_sec, 1700000000);
    // errno is cleared first, so the message below comes from the failed call alone.
    errno = 0;
    EXPECT_FALSE(GetFileFacts(dir / "missing", facts));
    EXPECT_EQ(SystemErrorText(errno), "No such file or directory");
    // The folder part keeps its trailing slash.
    EXPECT_EQ(ExtractFilePath("/music/a.mp3"), "/music/");
    EXPECT_EQ(ExtractFileName("/music/a.mp3"), "a.mp3");
    // Only the last extension is replaced, and an empty one removes it; a dot in a folder name is
    // not taken for an extension.
    EXPECT_EQ(ChangeFileExt("/music/01 Song.name.mp3", ""), "/music/01 Song.name");
    EXPECT_EQ(ChangeFileExt("/mu.sic/noext", ".Tag"), "/mu.sic/noext.Tag");
    EXPECT_EQ(ChangeFileExt("/music/a.mp3", ".Tag"), "/music/a.Tag");
}

TEST(BitmapImage, PaletteAndTrueColour)
{
    Bitmap b;
    b.header.width = 2;
    b.header.height = 2;
    b.header.bitCount = 24;
    // Rows are padded to four bytes and stored bottom row first: two 24-bit pixels take 6 bytes
    // plus 2 of padding.
    b.bits = {1, 2, 3, 4, 5, 6, 0, 0,  // bottom row
              7, 8, 9, 10, 11, 12, 0, 0};  // top row
    QImage image = ToQImage(b);
    // Pixel bytes are blue, green, red, so the top row's first pixel 7, 8, 9 reads as qRgb(9, 8,
    // 7).
    EXPECT_EQ(image.pixel(0, 0), qRgb(9, 8, 7));
    EXPECT_EQ(image.pixel(1, 1), qRgb(6, 5, 4));
    // At 8 bits each row holds two palette indexes padded to four bytes.
    b.header.bitCount = 8;
    // Palette entries are blue, green, red and one spare byte, so index 3 gives qRgb(10, 20, 30).
    b.colours[3] = {30, 20, 10, 0};
    b.bits = {3, 3, 0, 0, 3, 3, 0, 0};
    EXPECT_EQ(ToQImage(b).pixel(1, 0), qRgb(10, 20, 30));
}

}  // namespace
}  // namespace quenfold

