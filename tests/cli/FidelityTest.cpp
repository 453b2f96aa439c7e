// A one-field edit of a tag written by another program changes that field and nothing else:
// every other frame reads the same to mutagen afterwards, and the audio is untouched. Each
// case runs through the tag library (as the window saves) and through `quenfold-tag set`.
#include <gtest/gtest.h>

#include <regex>

#include "CliRun.h"
#include "ID3v2Reader.h"
#include "ID3v2Text.h"
#include "ID3v2Writer.h"
#include "MutagenInterop.h"
#include "TestSupport.h"

namespace quenfold {
namespace {

struct EditCase {
    const char* name;
    const char* fixture;
    const char* frame;      // the frame edited, as `set --v2` names it ("" with `option`)
    const char* value;      // UTF-8
    std::vector<std::string> changedKeys;  // mutagen keys the edit may change
    std::string expectKey;  // and what one of them must read afterwards
    std::string expectFragment;
    std::vector<std::string> option = {};  // a `set` option instead of --v2 FRAME=VALUE
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

// Where the audio begins: after the tag and a 2.4 footer.
Bytes AudioOf(const std::filesystem::path& path)
{
    Bytes all = test::ReadAll(path);
    TagFile file(path, TagFile::Mode::Read);
    std::int64_t extent = ID3v2Extent(file);
    return Bytes(all.begin() + std::max<std::int64_t>(extent, 0), all.end());
}

// What the window's save does: every slot passes through the setter with the value it shows,
// then the edited one gets the new value.
void EditThroughLibrary(const std::filesystem::path& path, const EditCase& c)
{
    ID3v2Tag tag;
    ASSERT_TRUE(ReadID3v2(path, tag));
    for (const TextSlot& s : kTextSlots) {
        const ID3v2TextFrame& f = tag.*s.slot;
        SetID3v2Frame(tag, s.frameId, SlotText(f.text, f.form, f.encoding));
    }
    const ID3v2CommentFrame& comment = tag.comment;
    SetID3v2Frame(tag, "COMM", SlotText(comment.text, comment.form, comment.encoding),
                  SlotText(comment.description, comment.form, comment.encoding));
    const ID3v2UrlFrame& url = tag.userUrl;
    SetID3v2Frame(tag, "WXXX", url.url ? AnsiToWide(*url.url, false) : u"", SlotText(url.description, url.form, url.encoding));
    for (int type = 0; type < kPictureTypes; ++type) {
        const ID3v2PictureFrame& p = tag.pictures[static_cast<std::size_t>(type)];
        if (p.data) {
            Bytes data = p.IsLink() ? Utf16Bytes(LinkText(p)) : p.data->ToBytes();
            SetID3v2Frame(tag, "APIC", type, SlotText(p.description, p.form, p.encoding), data, p.IsLink(), p.mimeType);
        }
    }
    const std::string option = c.option.empty() ? "" : c.option[0];
    if (option == "--remove-picture") {
        SetID3v2Frame(tag, "APIC", std::stoi(c.option[1]), u"", Bytes(), false);
    } else {
        SetID3v2Frame(tag, c.frame, Utf8ToWide(c.value, false));
    }
    ASSERT_TRUE(WriteID3v2(path, tag));
}

class FidelityTest : public testing::TestWithParam<EditCase> {};

TEST_P(FidelityTest, OneEditChangesOnlyItself)
{
    if (!test::MutagenAvailable()) {
        GTEST_SKIP() << "python3-mutagen is not installed";
    }
    const EditCase& c = GetParam();
    for (bool cli : {false, true}) {
        SCOPED_TRACE(cli ? "quenfold-tag set" : "tag library");
        test::TempDir dir;
        const std::filesystem::path file = dir / "f.mp3";
        ASSERT_TRUE(test::MutagenFixture(c.fixture, file));
        auto before = test::MutagenDump(file);
        ASSERT_TRUE(before);
        const Bytes audio = AudioOf(file);

        if (cli) {
            std::vector<std::string> args = {"set"};
            if (c.option.empty()) {
                args.insert(args.end(), {"--v2", std::string(c.frame) + "=" + c.value});
            } else {
                args.insert(args.end(), c.option.begin(), c.option.end());
            }
            args.push_back(file.string());
            test::Result r = test::RunTool(args, dir.path());
            ASSERT_EQ(r.exit, 0) << r.err;
        } else {
            EditThroughLibrary(file, c);
        }

        auto after = test::MutagenDump(file);
        ASSERT_TRUE(after) << "mutagen cannot read the edited tag";
        auto was = test::MutagenFrames(*before);
        auto now = test::MutagenFrames(*after);
        for (const auto& key : c.changedKeys) {
            was.erase(key);
            now.erase(key);
        }
        if (std::string(c.fixture) == "v22") {
            EXPECT_EQ(now["version"], "[2, 3, 0]");  // written in the version that follows 2.2
            was.erase("version");
            now.erase("version");
        }
        EXPECT_EQ(now, was);
        if (!c.expectKey.empty()) {
            auto edited = test::MutagenFrames(*after)[c.expectKey];
            EXPECT_NE(edited.find(c.expectFragment), std::string::npos) << c.expectKey << ": " << edited;
        }
        EXPECT_EQ(AudioOf(file), audio);
    }
}

const std::vector<std::string> kTitle = {"TIT2"};

INSTANTIATE_TEST_SUITE_P(OtherProgramsTags, FidelityTest,
    testing::Values(
        // iTunes' described comments stay; the plain comment is the one the user edits.
        EditCase{"itunes_title", "itunes_comments", "TIT2", "Edited", kTitle, "TIT2", "\"Edited\""},
        EditCase{"itunes_comment", "itunes_comments", "COMM", "new note", {"COMM::eng"}, "COMM::eng", "\"new note\""},
        // Values separated by zeros stay whole; an edited value is split again.
        EditCase{"multi_value_title", "multi_value", "TIT2", "Edited", kTitle, "TIT2", "\"Edited\""},
        EditCase{"multi_value_edit", "multi_value", "TPE1", "Carol\\\\Dave", {"TPE1"}, "TPE1", "[\"Carol\", \"Dave\"]"},
        // ISO-8859-1 text keeps its accents and its encoding.
        EditCase{"latin1_accents", "latin1_accents", "TIT2", "Edited", kTitle, "TIT2", "\"Edited\""},
        // Second pictures of a type and second URL frames stay; removing the type takes both.
        EditCase{"duplicates_title", "duplicates", "TIT2", "Edited", kTitle, "TIT2", "\"Edited\""},
        EditCase{"duplicates_removed", "duplicates", "", "", {"APIC:a", "APIC:b"}, "", "", {"--remove-picture", "3"}},
        // XSOP and an unknown ID do not end the walk: the TXXX and the cover after them stay.
        EditCase{"unknown_ids", "unknown_ids", "TIT2", "Edited", kTitle, "TIT2", "\"Edited\""},
        // Pictures beginning with a zero byte, SYLT lines beginning with an empty text.
        EditCase{"binary_edges", "binary_edges", "TIT2", "Edited", kTitle, "TIT2", "\"Edited\""},
        // An unsynchronised 2.3 tag whose last byte is FF.
        EditCase{"unsync_23_ff", "unsync_23_ff", "TIT2", "Edited", kTitle, "TIT2", "\"Edited\""},
        // iTunes' 2.2: every frame comes across into 2.3.
        EditCase{"v22", "v22", "TIT2", "Edited", kTitle, "TIT2", "\"Edited\""},
        // A 2.4 footer goes with the old tag.
        EditCase{"footer_24", "footer_24", "TIT2", "Edited", kTitle, "TIT2", "\"Edited\""},
        // Data length indicator, grouping, dates and people lists of 2.4.
        EditCase{"flags_24", "flags_24", "TIT2", "Edited", kTitle, "TIT2", "\"Edited\""}),
    [](const testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

// 2.4 to 2.3 and back: every frame stays readable, and comes back as it was.
TEST(FidelityVersions, ConversionThereAndBack)
{
    if (!test::MutagenAvailable()) {
        GTEST_SKIP() << "python3-mutagen is not installed";
    }
    for (const char* fixture : {"flags_24", "binary_edges", "duplicates", "itunes_comments"}) {
        SCOPED_TRACE(fixture);
        test::TempDir dir;
        const std::filesystem::path file = dir / "f.mp3";
        ASSERT_TRUE(test::MutagenFixture(fixture, file));
        auto before = test::MutagenDump(file);
        ASSERT_TRUE(before);
        const Bytes audio = AudioOf(file);
        auto original = test::MutagenFrames(*before);
        const bool from24 = original["version"] == "[2, 4, 0]";
        for (const char* version : {from24 ? "2.3" : "2.4", from24 ? "2.4" : "2.3"}) {
            test::Result r = test::RunTool({"set", "--version", version, file.string()}, dir.path());
            ASSERT_EQ(r.exit, 0) << r.err;
            auto dump = test::MutagenDump(file);
            ASSERT_TRUE(dump) << "mutagen cannot read the " << version << " tag";
            auto frames = test::MutagenFrames(*dump);
            frames.erase("version");
            auto expected = original;
            expected.erase("version");
            // 2.3 has no UTF-8: such text comes back as UTF-16, also in 2.4 afterwards. mutagen
            // shows a 2.3 date with seconds.
            if (std::string(version) == "2.3") {
                for (const auto& [key, json] : frames) {
                    EXPECT_EQ(json.find("\"encoding\": 3"), std::string::npos) << key;
                }
            }
            auto normal = [](std::string json) {
                json = std::regex_replace(json, std::regex("\"encoding\": [0-9], "), "");
                return std::regex_replace(json, std::regex("([0-9][0-9]:[0-9][0-9]):00"), "$1");
            };
            for (auto& [key, json] : expected) {
                EXPECT_EQ(normal(frames[key]), normal(json)) << key << " in " << version;
            }
            EXPECT_EQ(frames.size(), expected.size()) << version;
            EXPECT_EQ(AudioOf(file), audio);
        }
    }
}

}  // namespace
}  // namespace quenfold
