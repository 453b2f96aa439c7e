/*
 * Implements the tag tests' helpers: a temporary folder owned by an object, whole-file read and
 * write, shell quoting, and byte builders for ID3v2 frames and tags, ID3v1 tags and MPEG audio.
 * The builders only fill headers and concatenate, so callers compose them, for example Tag(4,
 * Cat({Frame(4, "TIT2", d1), Frame(4, "TPE1", d2)})). A static initialiser sets environment
 * variables when the program starts. Describe turns an ID3v2Tag into text so that two tags can be
 * compared with EXPECT_EQ.
 */
#include "TestSupport.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "ID3v2Model.h"

namespace {

// The tests expect the default code page (CP932) and the C library's English messages,
// whatever the environment that runs them says, and no settings of the user who runs them:
// the settings folder does not exist unless a test makes one.
const bool g_pinned = [] {
    ::unsetenv("QUENFOLD_ANSI_CODEPAGE");
    ::setenv("XDG_CONFIG_HOME", "/nonexistent/quenfold-tests/config", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    // The value exists only so that the lambda runs during static initialisation.
    return true;
}();

}  // namespace

namespace quenfold::test {

TempDir::TempDir()
{
    // mkdtemp replaces the trailing XXXXXX in place, so the string's own buffer is passed and
    // afterwards holds the name of the folder it created.
    std::string pattern = (std::filesystem::temp_directory_path() / "quenfold-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Owner permissions are added back first, so a folder a test made unreadable or read-only can
    // still be removed. Errors go to ec instead of being thrown.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

Bytes ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened gives an empty vector.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes B(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// Each UTF-16 code unit is written low byte first, and a surrogate pair stays as two units. For
// example, u"A" gives 41 00, or FF FE 41 00 with the mark.
Bytes Utf16Le(std::u16string_view text, bool mark)
{
    Bytes out;
    if (mark) {
        out = {0xFF, 0xFE};
    }
    for (char16_t c : text) {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}

std::string ShellQuote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) {
        // Each single quote ends the quoted run, adds an escaped quote and starts a new run: it's
        // becomes 'it'\''s'.
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

// Builds a 10-byte header: the ID at offset 0, with zero bytes after it if it is shorter than 4
// characters, the size at 4, and the flags at 8 and 9. Only version 4 gets a syncsafe size; any
// other version gets a plain big-endian one.
Bytes Frame(int version, std::string_view id, const Bytes& data, std::uint8_t statusFlags, std::uint8_t formatFlags)
{
    Bytes out(id.begin(), id.end());
    out.resize(10);
    auto size = static_cast<std::uint32_t>(data.size());
    if (version == 4) {
        EncodeSyncsafe(size, out.data() + 4);
    } else {
        EncodeBigEndian32(size, out.data() + 4);
    }
    out[8] = statusFlags;
    out[9] = formatFlags;
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes Tag(int version, const Bytes& body, std::uint8_t flags, long declaredSize)
{
    Bytes out = {'I', 'D', '3', static_cast<std::uint8_t>(version), 0, flags, 0, 0, 0, 0};
    // A negative declaredSize means the real body size. The tag size is syncsafe for every
    // version, and the revision byte stays zero.
    EncodeSyncsafe(static_cast<std::uint32_t>(declaredSize >= 0 ? declaredSize : static_cast<long>(body.size())), out.data() + 6);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The title goes at offset 3, the comment at 97 and the genre in the last byte, and every other
// byte stays zero. The copies are not bounded, so callers pass at most 30 bytes each.
Bytes ID3v1Bytes(std::string_view title, std::string_view comment30, std::uint8_t genre)
{
    Bytes out(128, 0);
    out[0] = 'T';
    out[1] = 'A';
    out[2] = 'G';
    std::copy(title.begin(), title.end(), out.begin() + 3);
    std::copy(comment30.begin(), comment30.end(), out.begin() + 97);
    out[127] = genre;
    return out;
}

Bytes MpegFrames(int count)
{
    Bytes out;
    for (int i = 0; i < count; ++i) {
        // The filler byte cycles through 0x11 to 0x17 with the frame index, so neighbouring frames
        // differ.
        Bytes frame(417, static_cast<std::uint8_t>(0x11 + i % 7));
        frame[0] = 0xFF;
        frame[1] = 0xFB;
        frame[2] = 0x90;
        frame[3] = 0x64;
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

}  // namespace quenfold::test

#include <sstream>

#include "ID3v2Text.h"

namespace quenfold::test {

namespace {

std::string Utf8(const std::u16string& s) { return WideToUtf8(s); }

// Gives two lowercase digits per byte, high nibble first: {0xFF, 0x0A} gives "ff0a".
std::string Hex(std::span<const std::uint8_t> b)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::uint8_t c : b) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace

// Empty texts count as absent: the writer leaves out a frame that holds nothing.
std::string Describe(const ID3v2Tag& tag)
{
    std::ostringstream os;
    for (const TextSlot& s : kTextSlots) {
        // Each slot names its frame through a member pointer. The text is compared after decoding,
        // so the stored form and encoding don't change the output.
        const ID3v2TextFrame& f = tag.*s.slot;
        if (!SlotText(f.text, f.form, f.encoding).empty()) {
            os << f.header.Id() << "=" << Utf8(SlotText(f.text, f.form, f.encoding)) << "\n";
        }
    }
    const ID3v2UrlFrame& u = tag.userUrl;
    // The user URL is listed when either the URL or the description is non-empty.
    if ((u.url && !u.url->empty()) || !SlotText(u.description, u.form, u.encoding).empty()) {
        os << "WXXX " << Utf8(SlotText(u.description, u.form, u.encoding)) << "=" << u.url.value_or("") << "\n";
    }
    // Comment and lyrics share one frame type and are printed the same way, including their three
    // language bytes.
    for (const ID3v2CommentFrame* c : {&tag.comment, &tag.lyrics}) {
        if (!SlotText(c->text, c->form, c->encoding).empty() || !SlotText(c->description, c->form, c->encoding).empty()) {
            os << c->header.Id() << " " << std::string(c->language.data(), 3) << " "
               << Utf8(SlotText(c->description, c->form, c->encoding)) << "="
               << Utf8(SlotText(c->text, c->form, c->encoding)) << "\n";
        }
    }
    const ID3v2SyncedLyricsFrame& y = tag.syncedLyrics;
    if (!y.lines.empty()) {
        // Synced lyrics are printed as raw hex with their encoding number, so they are compared as
        // bytes, not as decoded text.
        os << "SYLT enc" << int(y.encoding) << " " << std::string(y.language.data(), 3) << " " << Hex(y.descriptor);
        for (const ID3v2SyncedText& l : y.lines) {
            os << " " << Hex(l.text) << "@" << Hex(Bytes(l.timeStamp.begin(), l.timeStamp.end()));
        }
        os << "\n";
    }
    // Pictures are listed in slot order. A link shows its text, and embedded data shows its hex.
    for (const ID3v2PictureFrame& p : tag.pictures) {
        if (p.data) {
            os << "APIC " << int(p.pictureType) << " " << p.mimeType << " "
               << Utf8(SlotText(p.description, p.form, p.encoding)) << " "
               << (p.IsLink() ? Utf8(LinkText(p)) : Hex(*p.data)) << "\n";
        }
    }
    // Kept frames show both flag bytes and the raw data, so a rewrite that changed either one
    // would show in the comparison.
    for (const ID3v2OtherFrame& f : tag.otherFrames) {
        os << "kept " << f.header.Id() << " " << int(f.header.frameFlags[0]) << "/" << int(f.header.frameFlags[1])
           << " " << Hex(f.data) << "\n";
    }
    return os.str();
}

}  // namespace quenfold::test
