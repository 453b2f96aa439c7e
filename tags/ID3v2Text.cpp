#include "ID3v2Text.h"

#include "ID3v2Frames.h"
#include "ID3v2Reader.h"
#include "TagFile.h"

#include <iconv.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

namespace quenfold {

namespace {

// One conversion through iconv, opened and closed within the call. With `strict`, a
// character the target cannot hold fails the conversion; otherwise bytes that the source
// does not define become `replacement` and the conversion goes on.
// A conversion descriptor per direction, kept for the thread: opening one costs far more
// than a short conversion. Each use starts from the initial shift state; no locale is touched.
struct DescriptorCache {
    std::vector<std::tuple<std::string, std::string, iconv_t>> entries;
    ~DescriptorCache()
    {
        for (const auto& entry : entries) {
            ::iconv_close(std::get<2>(entry));
        }
    }
};

iconv_t Descriptor(const std::string& from, const std::string& to)
{
    thread_local DescriptorCache cache;
    for (const auto& [f, t, cd] : cache.entries) {
        if (f == from && t == to) {
            ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
            return cd;
        }
    }
    iconv_t cd = ::iconv_open(to.c_str(), from.c_str());
    if (cd != reinterpret_cast<iconv_t>(-1)) {
        cache.entries.emplace_back(from, to, cd);
    }
    return cd;
}

// One conversion through iconv. With `strict`, a character the target cannot hold fails the
// conversion; otherwise bytes that the source does not define become `replacement` and the
// conversion goes on.
std::optional<std::string> Convert(const std::string& from, const std::string& to, std::string_view input,
                                   bool strict, std::string_view replacement)
{
    iconv_t cd = Descriptor(from, to);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    std::string out;
    out.resize(input.size() * 4 + 16);
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    const std::size_t unit = from.rfind("UTF-16", 0) == 0 ? 2 : 1;
    while (inLeft > 0) {
        std::size_t r = ::iconv(cd, &in, &inLeft, &dst, &dstLeft);
        if (r != static_cast<std::size_t>(-1)) {
            break;
        }
        if (errno == E2BIG) {
            std::size_t used = static_cast<std::size_t>(dst - out.data());
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = out.size() - used;
            continue;
        }
        if (strict) {
            return std::nullopt;
        }
        // EILSEQ or EINVAL (a sequence cut off at the end): replace one unit and go on.
        std::size_t used = static_cast<std::size_t>(dst - out.data());
        out.resize(used);
        out.append(replacement);
        out.resize(out.size() + inLeft * 4 + 16);
        dst = out.data() + used + replacement.size();
        dstLeft = out.size() - used - replacement.size();
        std::size_t skip = std::min(unit, inLeft);
        in += skip;
        inLeft -= skip;
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(static_cast<std::size_t>(dst - out.data()));
    return out;
}

std::string_view UpToZero(std::string_view bytes)
{
    return bytes.substr(0, bytes.find('\0'));
}

std::u16string FromUtf16Le(const std::string& bytes)
{
    return Utf16FromBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string ToUtf16Le(std::u16string_view text)
{
    Bytes b = Utf16Bytes(text);
    return std::string(b.begin(), b.end());
}

const std::string kReplacementUtf16 = ToUtf16Le(u"\uFFFD");

std::uint8_t WritableEncoding(std::uint8_t encoding)
{
    return encoding == 0 || encoding == 1 || encoding == 3 ? encoding : 1;
}

// The text as the frame will hold it; encoding 0 becomes 1 when the code page cannot
// represent the text, and `encoding` tells which was used.
Bytes FrameFormOf(std::u16string_view text, std::uint8_t& encoding)
{
    encoding = WritableEncoding(encoding);
    if (auto bytes = EncodeFrameText(text, encoding)) {
        return *bytes;
    }
    encoding = 1;
    return *EncodeFrameText(text, 1);
}

std::uint32_t Terminator(std::uint8_t encoding) { return encoding == 1 || encoding == 2 ? 2 : 1; }

}  // namespace

namespace {

std::string g_codePageOverride;
// The kept choice as last read: unread, or read (and possibly absent). Files are read on
// several threads at once, so it is read and set under the lock.
std::mutex g_storedLock;
std::optional<std::optional<std::string>> g_storedCodePage;

void SetLoadedCodePage(std::optional<std::optional<std::string>> choice)
{
    const std::lock_guard<std::mutex> lock(g_storedLock);
    g_storedCodePage = std::move(choice);
}

std::filesystem::path CodePageFile()
{
    const std::filesystem::path folder = DefaultSettingsFolder();
    return folder.empty() ? folder : folder / "codepage";
}

}  // namespace

std::filesystem::path DefaultSettingsFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && *config == '/') {
        return std::filesystem::path(config) / "quenfold";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / ".config" / "quenfold";
    }
    return {};
}

std::optional<std::string> EnvironmentAnsiCodePage()
{
    const char* env = std::getenv("QUENFOLD_ANSI_CODEPAGE");
    return env != nullptr && *env != '\0' ? std::optional<std::string>(env) : std::nullopt;
}

std::string AnsiCodePage()
{
    if (!g_codePageOverride.empty()) {
        return g_codePageOverride;
    }
    if (auto env = EnvironmentAnsiCodePage()) {
        return *env;
    }
    const std::lock_guard<std::mutex> lock(g_storedLock);
    if (!g_storedCodePage) {
        g_storedCodePage = StoredAnsiCodePage();
    }
    return g_storedCodePage->value_or("CP932");
}

void SetAnsiCodePageOverride(const std::string& name) { g_codePageOverride = name; }

bool IsKnownCodePage(const std::string& name)
{
    return !name.empty() && Descriptor(name, "UTF-16LE") != reinterpret_cast<iconv_t>(-1) &&
           Descriptor("UTF-16LE", name) != reinterpret_cast<iconv_t>(-1);
}

std::optional<std::string> StoredAnsiCodePage()
{
    const std::filesystem::path file = CodePageFile();
    if (file.empty()) {
        return std::nullopt;
    }
    std::ifstream in(file);
    std::string name;
    if (!std::getline(in, name)) {
        return std::nullopt;
    }
    while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) {
        name.pop_back();
    }
    if (!IsKnownCodePage(name)) {
        return std::nullopt;
    }
    return name;
}

bool StoreAnsiCodePage(const std::string& name)
{
    const std::filesystem::path file = CodePageFile();
    if (file.empty()) {
        return false;
    }
    std::error_code ec;
    if (name.empty()) {
        std::filesystem::remove(file, ec);
        SetLoadedCodePage(std::optional<std::string>());
        return !ec;
    }
    std::filesystem::create_directories(file.parent_path(), ec);
    // Written beside and renamed over, so that a reader sees the old choice or the new one.
    const std::filesystem::path temporary = file.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << name << '\n';
        out.flush();
        if (!out) {
            std::filesystem::remove(temporary, ec);
            return false;
        }
    }
    std::filesystem::rename(temporary, file, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return false;
    }
    SetLoadedCodePage(std::optional<std::string>(name));
    return true;
}

void ForgetLoadedAnsiCodePage() { SetLoadedCodePage(std::nullopt); }

std::optional<std::string> WideToAnsi(std::u16string_view text)
{
    if (!text.empty() && (text.front() == 0xFEFF || text.front() == 0xFFFE)) {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::string();
    }
    return Convert("UTF-16LE", AnsiCodePage(), ToUtf16Le(text), true, {});
}

std::string WideToAnsiReplacing(std::u16string_view text)
{
    if (text.empty()) {
        return {};
    }
    return Convert("UTF-16LE", AnsiCodePage(), ToUtf16Le(text), false, "?").value_or(std::string());
}

void AppendUtf8(std::string& out, std::u16string_view text)
{
    // Encoded here rather than through iconv: output of many files goes through this, and a
    // lone surrogate becomes U+FFFD as iconv's replacement made it.
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
}

std::string WideToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    AppendUtf8(out, text);
    return out;
}

namespace {

// Strict code-page reading: nullopt when a byte sequence is undefined in the code page, or
// when it decodes only to the code page's user-defined area (U+E000-U+F8FF). Western text
// written as ISO-8859-1 ("Caf\xE9", "Bj\xF6rk") lands there in CP932.
std::optional<std::u16string> StrictAnsi(std::string_view bytes)
{
    auto converted = Convert(AnsiCodePage(), "UTF-16LE", bytes, true, {});
    if (!converted) {
        return std::nullopt;
    }
    std::u16string text = FromUtf16Le(*converted);
    for (char16_t c : text) {
        if (c >= 0xE000 && c <= 0xF8FF) {
            return std::nullopt;
        }
    }
    return text;
}

}  // namespace

std::u16string Latin1ToWide(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    }
    return out;
}

namespace {

bool IsAscii(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

bool ReadsAsLatin1(std::string_view bytes)
{
    bytes = UpToZero(bytes);
    return !IsAscii(bytes) && !StrictAnsi(bytes);
}

std::u16string AnsiToWide(std::string_view bytes, bool mark)
{
    bytes = UpToZero(bytes);
    std::u16string out;
    if (mark && !bytes.empty()) {
        out.push_back(0xFEFF);
    }
    if (IsAscii(bytes)) {
        out += Latin1ToWide(bytes);
    } else if (auto strict = StrictAnsi(bytes)) {
        out += *strict;
    } else {
        out += Latin1ToWide(bytes);
    }
    return out;
}

std::optional<std::string> WideToLatin1(std::u16string_view text)
{
    if (!text.empty() && (text.front() == 0xFEFF || text.front() == 0xFFFE)) {
        text.remove_prefix(1);
    }
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        if (c > 0xFF) {
            return std::nullopt;
        }
        out.push_back(static_cast<char>(c));
    }
    return out;
}

std::optional<std::string> WideToAnsiLike(std::u16string_view text, std::string_view oldBytes)
{
    if (ReadsAsLatin1(oldBytes)) {
        if (auto latin1 = WideToLatin1(text)) {
            return latin1;
        }
    }
    return WideToAnsi(text);
}

std::u16string Utf8ToWide(std::string_view bytes, bool mark)
{
    bytes = UpToZero(bytes);
    std::u16string out;
    if (mark && !bytes.empty()) {
        out.push_back(0xFEFF);
    }
    if (auto converted = Convert("UTF-8", "UTF-16LE", bytes, false, kReplacementUtf16)) {
        out += FromUtf16Le(*converted);
    }
    return out;
}

Bytes Utf16Bytes(std::u16string_view text)
{
    Bytes out;
    out.reserve(text.size() * 2);
    for (char16_t c : text) {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}

std::u16string Utf16FromBytes(std::span<const std::uint8_t> bytes, bool bigEndian)
{
    std::u16string out;
    out.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::uint8_t lo = bigEndian ? bytes[i + 1] : bytes[i];
        std::uint8_t hi = bigEndian ? bytes[i] : bytes[i + 1];
        out.push_back(static_cast<char16_t>(lo | (hi << 8)));
    }
    return out;
}

std::u16string DisplayText(const OptBytes& bytes)
{
    return bytes ? Utf16FromBytes(*bytes) : std::u16string();
}

std::u16string StripBOM(std::u16string_view text)
{
    if (!text.empty() && (text.front() == 0xFEFF || text.front() == 0xFFFE)) {
        text.remove_prefix(1);
    }
    return std::u16string(text);
}

std::u16string SlotText(const OptBytes& bytes, TextForm form, std::uint8_t encoding)
{
    if (!bytes) {
        return {};
    }
    if (form == TextForm::Display) {
        return StripBOM(DisplayText(bytes));
    }
    std::string_view raw(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    switch (encoding) {
    case 0: return AnsiToWide(raw, false);
    case 3: return Utf8ToWide(raw, false);
    case 2: return Utf16FromBytes(*bytes, true);
    default: {
        bool bigEndian = bytes->size() >= 2 && (*bytes)[0] == 0xFE && (*bytes)[1] == 0xFF;
        return StripBOM(Utf16FromBytes(*bytes, bigEndian));
    }
    }
}

std::optional<Bytes> EncodeFrameText(std::u16string_view text, std::uint8_t encoding)
{
    if (!text.empty() && text.front() == 0xFEFF) {
        text.remove_prefix(1);
    }
    switch (encoding) {
    case 0: {
        // Only a text that reads back as written: CP932 stores U+2014 (em dash) as the bytes
        // every reader takes for U+2015, and such a text goes in UTF-16 instead.
        auto ansi = WideToAnsi(text);
        if (!ansi || Convert(AnsiCodePage(), "UTF-16LE", *ansi, true, {}) != ToUtf16Le(text)) {
            return std::nullopt;
        }
        return Bytes(ansi->begin(), ansi->end());
    }
    case 3: {
        std::string utf8 = WideToUtf8(text);
        return Bytes(utf8.begin(), utf8.end());
    }
    case 2: {
        Bytes out;
        for (char16_t c : text) {
            out.push_back(static_cast<std::uint8_t>(c >> 8));
            out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        }
        return out;
    }
    default: {
        Bytes out{0xFF, 0xFE};
        Bytes units = Utf16Bytes(text);
        out.insert(out.end(), units.begin(), units.end());
        return out;
    }
    }
}

std::uint32_t SetTextFrame(ID3v2TextFrame& slot, std::string_view frameId, std::uint8_t encoding,
                           std::u16string_view text, int version)
{
    slot = ID3v2TextFrame{};
    const std::u16string plain = StripBOM(text);
    if (plain.empty()) {
        return 0;
    }
    // Values separated by kValueSeparator: 2.4 stores them separated by zeros, 2.3 knows one
    // value and joins them with "/", as other writers do.
    std::vector<std::u16string> values = SplitValues(plain);
    if (version != 4 && values.size() > 1) {
        std::u16string joined = values[0];
        for (std::size_t i = 1; i < values.size(); ++i) {
            joined += u"/" + values[i];
        }
        values = {joined};
    }
    encoding = WritableEncoding(encoding);
    Bytes bytes;
    for (int attempt = 0; attempt < 2; ++attempt) {
        bytes.clear();
        bool ok = true;
        for (std::size_t i = 0; i < values.size() && ok; ++i) {
            if (i > 0) {
                bytes.insert(bytes.end(), Terminator(encoding), 0);
            }
            auto value = EncodeFrameText(values[i], encoding);
            ok = value.has_value();
            if (ok) {
                bytes.insert(bytes.end(), value->begin(), value->end());
            }
        }
        if (ok) {
            break;
        }
        encoding = 1;  // the code page cannot hold a value: UTF-16 loses nothing
    }
    slot.header.SetId(frameId);
    slot.text = std::move(bytes);
    slot.encoding = encoding;
    slot.form = TextForm::Frame;
    slot.header.frameSize = 1 + static_cast<std::uint32_t>(slot.text->size()) + Terminator(encoding);
    return slot.header.frameSize;
}

std::uint32_t SetUrlFrame(ID3v2UrlFrame& slot, std::uint8_t encoding,
                          std::u16string_view description, std::u16string_view url)
{
    slot = ID3v2UrlFrame{};
    if (StripBOM(description).empty() && StripBOM(url).empty()) {
        return 0;
    }
    slot.header.SetId("WXXX");
    slot.description = FrameFormOf(description, encoding);
    slot.encoding = encoding;
    // The URL field is ISO-8859-1 whatever the frame's encoding. A URL that cannot be held
    // there goes into the code page, else UTF-8, rather than being dropped.
    if (auto latin1 = WideToLatin1(url)) {
        slot.url = std::move(*latin1);
    } else {
        slot.url = WideToAnsi(url).value_or(WideToUtf8(StripBOM(url)));
    }
    slot.header.frameSize = 1 + static_cast<std::uint32_t>(slot.description->size()) +
                            Terminator(encoding) + static_cast<std::uint32_t>(slot.url->size()) + 1;
    return slot.header.frameSize;
}

std::uint32_t SetCommentFrame(ID3v2CommentFrame& slot, std::string_view frameId,
                              std::uint8_t encoding, std::u16string_view description,
                              std::u16string_view text)
{
    // An edited comment keeps the language it was stored with; a new one is English.
    std::array<char, 3> language = slot.language;
    if (!std::all_of(language.begin(), language.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); })) {
        language = {'e', 'n', 'g'};
    }
    slot = ID3v2CommentFrame{};
    if (StripBOM(description).empty() && StripBOM(text).empty()) {
        return 0;
    }
    encoding = WritableEncoding(encoding);
    // Description and text share the frame's encoding, so one that the code page cannot
    // hold moves both to UTF-16.
    if (encoding == 0 && (!EncodeFrameText(description, 0) || !EncodeFrameText(text, 0))) {
        encoding = 1;
    }
    slot.header.SetId(frameId);
    slot.encoding = encoding;
    slot.language = language;
    slot.description = EncodeFrameText(description, encoding);
    slot.text = EncodeFrameText(text, encoding);
    slot.header.frameSize = 4 + static_cast<std::uint32_t>(slot.description->size()) +
                            static_cast<std::uint32_t>(slot.text->size()) + 2 * Terminator(encoding);
    return slot.header.frameSize;
}

std::u16string ReadableFileName(std::u16string_view name)
{
    auto escaped = [](char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; };
    if (std::none_of(name.begin(), name.end(), escaped)) {
        return std::u16string(name);
    }
    const std::string bytes = FileNameFromUtf16(name);
    if (!ReadsAsLatin1(bytes)) {
        return AnsiToWide(bytes, false);
    }
    std::u16string shown;
    for (char16_t c : name) {
        if (escaped(c)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(c - 0xDC00));
            shown.append(hex, hex + 4);
        } else {
            shown.push_back(c);
        }
    }
    return shown;
}

std::string PictureMimeType(std::span<const std::uint8_t> b)
{
    auto starts = [&](std::initializer_list<std::uint8_t> sig) {
        return b.size() >= sig.size() && std::equal(sig.begin(), sig.end(), b.begin());
    };
    if (starts({0xFF, 0xD8})) {
        return "image/jpeg";
    }
    if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) {
        return "image/png";
    }
    if (starts({'G', 'I', 'F', '8'})) {
        return "image/gif";
    }
    if (starts({'B', 'M'})) {
        return "image/bmp";
    }
    if (b.size() >= 12 && starts({'R', 'I', 'F', 'F'}) && std::memcmp(b.data() + 8, "WEBP", 4) == 0) {
        return "image/webp";
    }
    return {};
}

std::uint32_t SetPictureFrame(std::array<ID3v2PictureFrame, kPictureTypes>& pictures,
                              std::uint8_t encoding, int pictureType,
                              std::u16string_view description, std::span<const std::uint8_t> bytes,
                              bool isLink, std::string_view mimeType)
{
    if (pictureType < 0 || pictureType >= kPictureTypes) {
        return 0;
    }
    // The inputs may be the slot's own buffers: take copies before the slot is released.
    std::u16string desc(description);
    Bytes data(bytes.begin(), bytes.end());
    std::string mime(mimeType);
    ID3v2PictureFrame& slot = pictures[static_cast<std::size_t>(pictureType)];
    slot = ID3v2PictureFrame{};
    if (data.empty()) {
        return 0;
    }
    encoding = WritableEncoding(encoding);
    std::u16string link = isLink ? Utf16FromBytes(data) : std::u16string();
    link.resize(std::min(link.size(), link.find(u'\0')));  // a link ends at its terminator
    // A link is an ISO-8859-1 URL by the standard, whatever the frame's encoding; only a
    // link ISO-8859-1 cannot hold is written in the frame's encoding.
    std::optional<std::string> latin1Link = isLink ? WideToLatin1(link) : std::nullopt;
    if (encoding == 0 && (!EncodeFrameText(desc, 0) || (isLink && !latin1Link && !EncodeFrameText(link, 0)))) {
        encoding = 1;
    }
    slot.header.SetId("APIC");
    slot.encoding = encoding;
    slot.pictureType = static_cast<std::uint8_t>(pictureType);
    slot.description = EncodeFrameText(desc, encoding);
    if (isLink) {
        slot.mimeType = "-->";
        if (latin1Link) {
            slot.data = Bytes(latin1Link->begin(), latin1Link->end());
        } else {
            slot.data = EncodeFrameText(link, encoding);
        }
    } else {
        std::string known = PictureMimeType(data);
        slot.mimeType = !known.empty() ? known : !mime.empty() && mime != "-->" ? mime : "application/octet-stream";
        slot.data = std::move(data);
    }
    slot.header.frameSize = static_cast<std::uint32_t>(slot.mimeType.size() + slot.description->size()) +
                            Terminator(encoding) + 3 + slot.dataLength();
    return slot.header.frameSize;
}

namespace {

// Keeps the record's body size current around a setter.
template <typename Slot, typename Set>
void Resize(ID3v2Tag& tag, Slot& slot, Set set)
{
    if (slot.header.frameSize != 0) {
        tag.size -= slot.header.frameSize + 10;
    }
    std::uint32_t size = set();
    if (size != 0) {
        tag.size += size + 10;
    }
}

}  // namespace

namespace {

// The encoding a setter uses: the tag's choice, except that 2.3 has no UTF-8.
std::uint8_t ChosenEncoding(const ID3v2Tag& tag)
{
    return tag.versionChoice != 2 && tag.encodingChoice == 3 ? 1 : tag.encodingChoice;
}

// True when a slot still holds what was read and the user's value is the same: the slot
// keeps its stored bytes. A change of the encoding choice re-encodes every value.
template <typename Slot>
bool Unchanged(const ID3v2Tag& tag, const Slot& slot, bool same, bool empty)
{
    if (!same) {
        return false;
    }
    // A slot set before is set again, so that a changed encoding choice reaches it too; an
    // empty slot stays empty without touching the other frames.
    return slot.stored ? tag.encodingChoice == tag.readEncodingChoice : empty;
}

// Removes the other frames that `match` accepts.
template <typename Match>
void DropOthers(ID3v2Tag& tag, Match match)
{
    const int version = tag.storedVersion != 0 ? tag.storedVersion : 3;
    auto& list = tag.otherFrames;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const ID3v2OtherFrame& f) { return match(version, f); }),
               list.end());
}

bool Encoded(int version, const ID3v2OtherFrame& f)
{
    const std::uint8_t format = f.header.frameFlags[1];
    return version == 4 ? (format & 0x0C) != 0 : (format & 0xC0) != 0;
}

std::u16string UrlText(const ID3v2UrlFrame& u)
{
    return u.url ? StripBOM(AnsiToWide(*u.url, false)) : std::u16string();
}

// The description and language of a stored COMM, when they can be read.
std::optional<std::pair<std::u16string, std::string>> CommentKey(int version, const ID3v2OtherFrame& f)
{
    FrameContent c;
    if (!DecodeFrameContent(version, f.header, f.data, c) || c.compressed || c.encrypted || c.payload.size() < 4) {
        return std::nullopt;
    }
    ID3v2CommentFrame parsed;
    ParseCommentFrame(version, parsed, c.payload, f.header);
    return std::make_pair(SlotText(parsed.description, parsed.form, parsed.encoding),
                          std::string(parsed.language.data(), 3));
}

}  // namespace

std::vector<std::u16string> SplitValues(std::u16string_view text)
{
    std::vector<std::u16string> values;
    std::size_t pos = 0;
    while (true) {
        std::size_t at = text.find(kValueSeparator, pos);
        values.emplace_back(text.substr(pos, at == std::u16string_view::npos ? std::u16string_view::npos : at - pos));
        if (at == std::u16string_view::npos) {
            break;
        }
        pos = at + kValueSeparator.size();
    }
    return values;
}

bool SetID3v2Frame(ID3v2Tag& tag, std::string_view frameId, std::u16string_view text,
                   std::u16string_view description)
{
    const std::uint8_t enc = ChosenEncoding(tag);
    const int version = tag.versionChoice == 2 ? 4 : 3;
    if (ID3v2TextFrame* slot = TextSlotFor(tag, frameId)) {
        if (Unchanged(tag, *slot, SlotText(slot->text, slot->form, slot->encoding) == StripBOM(text), slot->header.frameSize == 0 && !slot->text)) {
            return true;
        }
        std::string id(frameId);
        if (slot == &tag.year) {
            id = tag.versionChoice == 2 ? "TDRC" : "TYER";
        }
        Resize(tag, *slot, [&] { return SetTextFrame(*slot, id, enc, text, version); });
        const bool emptied = slot->header.frameSize == 0;
        const bool year = slot == &tag.year;
        // An emptied slot takes its duplicates with it, so a deleted value does not come
        // back from a second frame; a value typed over a frame kept compressed or encrypted
        // replaces that frame.
        DropOthers(tag, [&](int v, const ID3v2OtherFrame& f) {
            bool sameId = f.header.Id() == id || (year && (f.header.Id() == "TYER" || f.header.Id() == "TDRC"));
            return sameId && (emptied || Encoded(v, f));
        });
    } else if (frameId == "WXXX") {
        ID3v2UrlFrame& u = tag.userUrl;
        if (Unchanged(tag, u, UrlText(u) == StripBOM(text) && SlotText(u.description, u.form, u.encoding) == StripBOM(description),
                      !u.url && !u.description)) {
            return true;
        }
        Resize(tag, u, [&] { return SetUrlFrame(u, enc, description, text); });
        if (u.header.frameSize == 0) {
            DropOthers(tag, [](int, const ID3v2OtherFrame& f) { return f.header.Id() == "WXXX"; });
        }
    } else if (frameId == "COMM") {
        ID3v2CommentFrame& c = tag.comment;
        const std::u16string oldDescription = SlotText(c.description, c.form, c.encoding);
        const std::string oldLanguage(c.language.data(), 3);
        if (Unchanged(tag, c, SlotText(c.text, c.form, c.encoding) == StripBOM(text) && oldDescription == StripBOM(description),
                      !c.text && !c.description)) {
            return true;
        }
        Resize(tag, c, [&] { return SetCommentFrame(c, "COMM", enc, description, text); });
        if (c.header.frameSize == 0) {
            // Only comments of the same description and language are copies of this one.
            DropOthers(tag, [&](int v, const ID3v2OtherFrame& f) {
                if (f.header.Id() != "COMM") {
                    return false;
                }
                auto key = CommentKey(v, f);
                return key && key->first == oldDescription && key->second == oldLanguage;
            });
        }
    }
    return true;
}

bool SetID3v2Frame(ID3v2Tag& tag, std::string_view frameId, int pictureType,
                   std::u16string_view description, std::span<const std::uint8_t> bytes,
                   bool isLink, std::string_view mimeType)
{
    if (frameId != "APIC" || pictureType < 0 || pictureType >= kPictureTypes) {
        return true;
    }
    ID3v2PictureFrame& slot = tag.pictures[static_cast<std::size_t>(pictureType)];
    bool same = slot.IsLink() == isLink && SlotText(slot.description, slot.form, slot.encoding) == StripBOM(description);
    if (same && isLink) {
        std::u16string link = Utf16FromBytes(bytes);
        link.resize(std::min(link.size(), link.find(u'\0')));
        same = LinkText(slot) == StripBOM(link);
    } else if (same) {
        same = slot.dataLength() == bytes.size() && (bytes.empty() || std::equal(bytes.begin(), bytes.end(), slot.data->begin()));
    }
    if (Unchanged(tag, slot, same, !slot.data)) {
        return true;
    }
    Resize(tag, slot, [&] {
        return SetPictureFrame(tag.pictures, ChosenEncoding(tag), pictureType, description, bytes, isLink, mimeType);
    });
    if (slot.header.frameSize == 0) {
        DropOthers(tag, [&](int v, const ID3v2OtherFrame& f) {
            return f.header.Id() == "APIC" && StoredPictureType(v, f.header, f.data) == pictureType;
        });
    }
    return true;
}

std::u16string LinkText(const ID3v2PictureFrame& p)
{
    if (!p.IsLink() || !p.data) {
        return {};
    }
    const OptBytes link = p.data->ToBytes();  // a link is a short text
    if (p.form == TextForm::Display) {
        return StripBOM(DisplayText(link));
    }
    // Frame form: ISO-8859-1 unless it carries the frame's UTF-16 mark or encoding.
    const Bytes& d = *link;
    if (p.encoding == 1 && d.size() >= 2 && ((d[0] == 0xFF && d[1] == 0xFE) || (d[0] == 0xFE && d[1] == 0xFF))) {
        return SlotText(link, TextForm::Frame, 1);
    }
    if (p.encoding == 0) {
        return SlotText(link, TextForm::Frame, 0);
    }
    if (p.encoding == 3) {
        std::u16string utf8 = SlotText(link, TextForm::Frame, 3);
        if (utf8.find(u'\uFFFD') == std::u16string::npos) {
            return utf8;
        }
    }
    return Latin1ToWide(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
}

}  // namespace quenfold
