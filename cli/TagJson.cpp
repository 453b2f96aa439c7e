/*
 * Reads a file's ID3v1, ID3v2 and LYRICS3 tags and its first MPEG audio frame into one
 * FileRecords, then renders that record either as a JSON object or as an indented plain-text
 * summary. ReadRecords opens the file once and hands the same TagFile to each reader in turn;
 * AppendJson and AppendSummary only read the finished record. JSON goes through a small writer
 * class that tracks commas per nesting level, with one helper function per tag kind. Frames kept
 * without a dedicated field are decoded by DescribeKept, which both output paths share, so both
 * show the same text, URL or size for them.
 */
#include "TagJson.h"

#include <cstdio>
#include <span>
#include <system_error>

#include "ID3v2Frames.h"
#include "ID3v2Reader.h"
#include "ID3v2Text.h"

namespace quenfold::cli {

namespace {

using Span = std::span<const std::uint8_t>;

// At most this many bytes are shown by HexPrefix, that is up to 32 hex digits.
constexpr std::size_t kHexPrefix = 16;

// Raw tag bytes go through AnsiToWide and then to UTF-8, so both outputs are always UTF-8.
std::string Ansi(std::string_view bytes) { return WideToUtf8(AnsiToWide(bytes, false)); }
std::string Ansi(Span bytes) { return Ansi(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())); }

std::string HexPrefix(Span bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    // High nibble first, two lowercase digits per byte: the bytes 0xAB 0x01 give "ab01".
    for (std::size_t i = 0; i < std::min(bytes.size(), kHexPrefix); ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

// Turns an optional stored string into UTF-8 using the frame's text form and encoding byte.
std::string Slot(const OptBytes& s, TextForm form, std::uint8_t encoding) { return WideToUtf8(SlotText(s, form, encoding)); }

// A string stored in a frame's own encoding (SYLT), as Unicode.
std::string StoredText(const Bytes& bytes, std::uint8_t encoding) { return WideToUtf8(SlotText(bytes, TextForm::Frame, encoding)); }

// Offset after the zero-terminated string at `pos` (units of 1 or 2 bytes).
std::size_t AfterString(Span data, std::size_t pos, std::size_t unit)
{
    // Steps by whole units from `pos`, so a two-byte terminator is only found at an offset aligned
    // with `pos`. Example with unit 2, pos 1: bytes 'a',0 at 1..2 do not match, 0,0 at 3..4 do,
    // and 5 is returned. With no terminator the result is the data size, so the string takes the
    // rest.
    while (pos + unit <= data.size()) {
        if (data[pos] == 0 && (unit == 1 || data[pos + 1] == 0)) {
            return pos + unit;
        }
        pos += unit;
    }
    return data.size();
}

std::string Latin1Text(Span data, std::size_t from)
{
    // When `from` equals the size the view is empty; with no NUL, find gives npos and substr keeps
    // the whole rest.
    std::string_view rest(reinterpret_cast<const char*>(data.data()) + from, data.size() - from);
    return Ansi(rest.substr(0, rest.find('\0')));
}

// Major and revision bytes after "2.", so version {3, 0} prints as "2.3.0".
std::string Version2(const ID3v2Tag& tag) { return "2." + std::to_string(tag.version[0]) + "." + std::to_string(tag.version[1]); }

// What can be shown of a kept frame: the text of text frames (a TXXX with its description),
// the description and text of comments, the URL of link frames; else a hex prefix.
struct KeptFacts {
    std::string id;
    int flags = 0;
    std::size_t size = 0;
    // Every member is optional so that the JSON writer emits only the keys that this frame
    // actually has.
    std::optional<int> encoding;
    std::optional<std::string> language, description, text, url, hexPrefix;
    std::optional<std::u16string> values;  // the text whose values are listed
};

KeptFacts DescribeKept(int version, const ID3v2OtherFrame& f)
{
    KeptFacts k;
    k.id.assign(f.header.Id().data(), 4);
    // The two flag bytes combine big-endian: {0x40, 0x00} becomes 0x4000, which is 16384.
    k.flags = (f.header.frameFlags[0] << 8) | f.header.frameFlags[1];
    k.size = f.data.size();
    FrameContent c;
    const std::string_view id = f.header.Id();
    // Frames that cannot be decoded, are compressed or encrypted, or have no payload fall back to
    // a hex prefix of the stored data; the empty check also guards the read of p[0] below.
    if (!DecodeFrameContent(version, f.header, f.data, c) || c.compressed || c.encrypted || c.payload.empty()) {
        k.hexPrefix = HexPrefix(f.data);
        return k;
    }
    const Span p = c.payload;
    const std::uint8_t encoding = p[0];
    // In ID3v2, encodings 1 and 2 are UTF-16 forms with two-byte units; 0 and 3 use single bytes.
    const std::size_t unit = encoding == 1 || encoding == 2 ? 2 : 1;
    if (id == "COMM" || id == "USLT") {
        ID3v2CommentFrame parsed;
        ParseCommentFrame(version, parsed, p, f.header);
        k.encoding = encoding;
        k.language = std::string(parsed.language.data(), 3);
        k.description = Slot(parsed.description, parsed.form, parsed.encoding);
        k.text = Slot(parsed.text, parsed.form, parsed.encoding);
    } else if (id == "TXXX" || id == "WXXX") {
        // The description starts right after the encoding byte at offset 0; `after` includes its
        // terminator.
        const std::size_t after = AfterString(p, 1, unit);
        k.encoding = encoding;
        k.description = StoredText(Bytes(p.begin() + 1, p.begin() + static_cast<std::ptrdiff_t>(after)), encoding);
        if (id == "WXXX") {
            // The WXXX URL is read as single-byte text whatever the encoding byte says.
            k.url = Latin1Text(p, after);
        } else {
            // The encoding byte is put back in front because TextFrameValue takes a payload that
            // starts with it, as the plain text frame case passes `p` unchanged.
            Bytes value{encoding};
            value.insert(value.end(), p.begin() + static_cast<std::ptrdiff_t>(after), p.end());
            k.values = TextFrameValue(value);
            k.text = WideToUtf8(*k.values);
        }
    } else if (id[0] == 'T') {
        k.encoding = encoding;
        k.values = TextFrameValue(p);
        k.text = WideToUtf8(*k.values);
    } else if (id[0] == 'W') {
        // Link frames carry no encoding byte, so the URL starts at offset 0 and `encoding` stays
        // empty.
        k.url = Latin1Text(p, 0);
    } else {
        k.hexPrefix = HexPrefix(f.data);
    }
    return k;
}

// A JSON writer into a string: objects and arrays put their commas themselves.
class Json {
public:
    explicit Json(std::string& out) : out_(out) {}

    void Begin(char bracket)
    {
        // Called before a nested bracket as well, so j.Key("x").Begin('{') uses the key's pending
        // flag and writes no comma.
        Separate();
        out_ += bracket;
        first_.push_back(true);
    }
    // Writes no separator and pops the level's flag; every Begin must be closed by a matching End.
    void End(char bracket)
    {
        out_ += bracket;
        first_.pop_back();
    }
    Json& Key(std::string_view key)
    {
        Separate();
        Quoted(key);
        out_ += ':';
        // Makes the next value's Separate skip the comma, since the value belongs to this key.
        afterKey_ = true;
        return *this;
    }
    void String(std::string_view utf8)
    {
        Separate();
        Quoted(utf8);
    }
    void String(std::u16string_view text) { String(WideToUtf8(text)); }
    void Int(std::int64_t n)
    {
        Separate();
        out_ += std::to_string(n);
    }
    void Double(double d)
    {
        Separate();
        char buffer[32];
        // Seventeen significant digits are enough to read the same double back.
        std::snprintf(buffer, sizeof buffer, "%.17g", d);
        out_ += buffer;
    }
    void Bool(bool b)
    {
        Separate();
        out_ += b ? "true" : "false";
    }
    void Null()
    {
        Separate();
        out_ += "null";
    }

private:
    // first_ holds one flag per open bracket. For Begin('{'), Key("a"), Int(1), Key("b") the
    // second key finds its level's flag false and writes a comma, giving {"a":1,"b":. Outside any
    // bracket no comma is ever written.
    void Separate()
    {
        if (afterKey_) {
            afterKey_ = false;
            return;
        }
        if (!first_.empty()) {
            if (!first_.back()) {
                out_ += ',';
            }
            first_.back() = false;
        }
    }
    void Quoted(std::string_view s)
    {
        out_ += '"';
        for (unsigned char c : s) {
            switch (c) {
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            case '\n': out_ += "\\n"; break;
            case '\r': out_ += "\\r"; break;
            case '\t': out_ += "\\t"; break;
            case '\b': out_ += "\\b"; break;
            case '\f': out_ += "\\f"; break;
            default:
                if (c < 0x20) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                    out_ += buffer;
                } else {
                    out_ += static_cast<char>(c);
                }
            }
        }
        out_ += '"';
    }

    std::string& out_;
    std::vector<bool> first_;
    bool afterKey_ = false;
};

// Writes the parts that SplitValues finds in the text as a JSON array of strings.
void Values(Json& j, const std::u16string& text)
{
    j.Begin('[');
    for (const std::u16string& v : SplitValues(text)) {
        j.String(v);
    }
    j.End(']');
}

void TextFrameJson(Json& j, const ID3v2TextFrame& f)
{
    const std::u16string text = SlotText(f.text, f.form, f.encoding);
    j.Begin('{');
    j.Key("id").String(std::string_view(f.header.Id().data(), 4));
    j.Key("encoding").Int(f.encoding);
    j.Key("text").String(text);
    j.Key("values");
    Values(j, text);
    j.End('}');
}

void CommentJson(Json& j, const ID3v2CommentFrame& c)
{
    j.Begin('{');
    j.Key("encoding").Int(c.encoding);
    j.Key("language").String(std::string_view(c.language.data(), 3));
    j.Key("description").String(Slot(c.description, c.form, c.encoding));
    j.Key("text").String(Slot(c.text, c.form, c.encoding));
    j.End('}');
}

void ID3v1Json(Json& j, const FileRecords& file)
{
    j.Begin('{');
    j.Key("present").Bool(file.v1Present);
    if (file.v1Present) {
        const ID3v1Tag& tag = file.v1;
        // An ID3v1 tag with a track number is reported as 1.1, otherwise as 1.0.
        j.Key("version").String(tag.hasTrack ? "1.1" : "1.0");
        j.Key("title").String(Ansi(FieldText(tag.title)));
        j.Key("artist").String(Ansi(FieldText(tag.artist)));
        j.Key("album").String(Ansi(FieldText(tag.album)));
        j.Key("year").String(Ansi(FieldText(tag.year)));
        j.Key("comment").String(Ansi(FieldText(tag.comment)));
        j.Key("hasTrack").Bool(tag.hasTrack);
        j.Key("track").Int(tag.track);
        j.Key("genre").Int(tag.genre);
        j.Key("genreName").String(GenreName(tag.genre));
    }
    j.End('}');
}

// Indexed in step with kTextSlots, so both tables must list the slots in the same order.
const char* const kSlotNames[12] = {"title", "artist", "band", "album", "track", "year", "genre",
                                    "composer", "originalArtist", "copyright", "encoderSettings", "encodedBy"};

void ID3v2Json(Json& j, const FileRecords& file)
{
    const ID3v2Tag& tag = file.v2;
    j.Begin('{');
    j.Key("present").Bool(file.v2Present);
    if (!file.v2Present) {
        // The tag was not read, but an identifier starting with 'I' means a header was seen, so
        // its version is still reported.
        if (tag.identifier[0] == 'I') {  // a tag of a version this program does not read
            j.Key("version").String(Version2(tag));
        }
        j.End('}');
        return;
    }
    j.Key("version").String(Version2(tag));
    j.Key("flags").Int(tag.flags);
    j.Key("size").Int(tag.size);
    j.Key("extSize").Int(tag.extSize);
    j.Key("extFlags").Int((tag.extFlags[0] << 8) | tag.extFlags[1]);
    j.Key("paddingSize").Int(tag.paddingSize);
    j.Key("crc").Int(tag.crc);
    j.Key("frameCount").Int(tag.frameCount);
    j.Key("versionChoice").Int(tag.versionChoice);
    j.Key("encodingChoice").Int(tag.encodingChoice);
    j.Key("unsyncChoice").Bool(tag.unsyncChoice);
    j.Key("footer").Bool(tag.hasFooter);
    for (std::size_t i = 0; i < kTextSlots.size(); ++i) {
        // Each kTextSlots entry holds a pointer to member that selects one text frame field of the
        // tag.
        const ID3v2TextFrame& f = tag.*kTextSlots[i].slot;
        if (f.text) {
            j.Key(kSlotNames[i]);
            TextFrameJson(j, f);
        }
    }
    // A user URL is shown if either part is set; a missing URL prints as an empty string.
    if (tag.userUrl.url || tag.userUrl.description) {
        const ID3v2UrlFrame& u = tag.userUrl;
        j.Key("userUrl").Begin('{');
        j.Key("encoding").Int(u.encoding);
        j.Key("description").String(Slot(u.description, u.form, u.encoding));
        j.Key("url").String(Ansi(std::string_view(u.url.value_or(""))));
        j.End('}');
    }
    if (tag.comment.text || tag.comment.description) {
        j.Key("comment");
        CommentJson(j, tag.comment);
    }
    if (tag.lyrics.text || tag.lyrics.description) {
        j.Key("lyrics");
        CommentJson(j, tag.lyrics);
    }
    if (!tag.syncedLyrics.lines.empty()) {
        const ID3v2SyncedLyricsFrame& s = tag.syncedLyrics;
        j.Key("syncedLyrics").Begin('{');
        j.Key("encoding").Int(s.encoding);
        j.Key("language").String(std::string_view(s.language.data(), 3));
        j.Key("timeStampFormat").Int(s.timeStampFormat);
        j.Key("contentType").Int(s.contentType);
        j.Key("descriptor").String(StoredText(s.descriptor, s.encoding));
        j.Key("lines").Begin('[');
        for (const ID3v2SyncedText& line : s.lines) {
            j.Begin('{');
            j.Key("text").String(StoredText(line.text, s.encoding));
            // Each line's stored time stamp is four bytes read big-endian.
            j.Key("timeStamp").Int(DecodeBigEndian32(line.timeStamp.data()));
            j.End('}');
        }
        j.End(']');
        j.End('}');
    }
    j.Key("pictures").Begin('[');
    for (const ID3v2PictureFrame& p : tag.pictures) {
        // Pictures without data are left out of the array entirely.
        if (!p.data) {
            continue;
        }
        j.Begin('{');
        j.Key("type").Int(p.pictureType);
        // The picture type indexes PictureTypeRows directly.
        j.Key("typeName").String(PictureTypeRows[p.pictureType]);
        j.Key("mimeType").String(std::string_view(p.mimeType.c_str()));
        j.Key("encoding").Int(p.encoding);
        j.Key("description").String(Slot(p.description, p.form, p.encoding));
        // A linked picture shows its link; an embedded one shows its byte count and the first
        // bytes in hex.
        if (p.IsLink()) {
            j.Key("link").String(LinkText(p));
        } else {
            j.Key("bytes").Int(static_cast<std::int64_t>(p.data->size()));
            j.Key("hexPrefix").String(HexPrefix(*p.data));
        }
        j.End('}');
    }
    j.End(']');
    j.Key("otherFrames").Begin('[');
    for (const ID3v2OtherFrame& f : tag.otherFrames) {
        // Kept frames are decoded with the version they were stored in, not the version chosen for
        // saving.
        const KeptFacts k = DescribeKept(tag.storedVersion, f);
        j.Begin('{');
        j.Key("id").String(k.id);
        j.Key("flags").Int(k.flags);
        j.Key("size").Int(static_cast<std::int64_t>(k.size));
        if (k.encoding) {
            j.Key("encoding").Int(*k.encoding);
        }
        // Pairs of key and pointer to optional field; only the fields that DescribeKept filled are
        // written, always in this order.
        for (const auto& [key, value] : {std::pair{"language", &k.language}, {"description", &k.description},
                                         {"text", &k.text}, {"url", &k.url}, {"hexPrefix", &k.hexPrefix}}) {
            if (*value) {
                j.Key(key).String(**value);
            }
        }
        if (k.values) {
            j.Key("values");
            Values(j, *k.values);
        }
        j.End('}');
    }
    j.End(']');
    if (!tag.legacyFrames.empty()) {
        // 2.2 frames without a later counterpart: a save in 2.3 or 2.4 leaves them out.
        j.Key("droppedOnSave").Begin('[');
        for (const ID3v2OtherFrame& f : tag.legacyFrames) {
            j.Begin('{');
            // Version 2.2 frame ids are three characters long.
            j.Key("id").String(std::string_view(f.header.Id().data(), 3));
            j.Key("size").Int(static_cast<std::int64_t>(f.data.size()));
            j.Key("hexPrefix").String(HexPrefix(f.data));
            j.End('}');
        }
        j.End(']');
    }
    j.End('}');
}

void FieldJson(Json& j, const char* key, const LYRICS3Field& f)
{
    j.Key(key);
    // An absent field is written as null, so it can be told apart from a field that is present but
    // empty.
    if (f.data) {
        j.String(Ansi(Span(*f.data)));
    } else {
        j.Null();
    }
}

void Lyrics3Json(Json& j, const FileRecords& file)
{
    const LYRICS3Tag& tag = file.lyrics3;
    j.Begin('{');
    j.Key("present").Bool(file.lyrics3Present);
    if (file.lyrics3Present) {
        j.Key("size").Int(tag.size);
        j.Key("ind").Begin('{');
        // The IND field is reported as present when its stored length is nonzero.
        j.Key("present").Bool(tag.ind.length != 0);
        j.Key("hasLyrics").Bool(tag.ind.hasLyrics);
        j.Key("hasTimestamps").Bool(tag.ind.hasTimestamps);
        j.Key("extra").String(HexPrefix(tag.ind.extra));
        j.End('}');
        FieldJson(j, "lyr", tag.lyr);
        FieldJson(j, "inf", tag.inf);
        FieldJson(j, "aut", tag.aut);
        FieldJson(j, "ear", tag.ear);
        FieldJson(j, "eal", tag.eal);
        FieldJson(j, "ett", tag.ett);
        FieldJson(j, "img", tag.img);
        j.Key("others").Begin('[');
        for (const LYRICS3OtherField& f : tag.others) {
            j.Begin('{');
            j.Key("id").String(std::string_view(f.fieldId.data(), 3));
            j.Key("size").Int(static_cast<std::int64_t>(f.data.size()));
            j.Key("text").String(Ansi(Span(f.data)));
            j.End('}');
        }
        j.End(']');
    }
    j.End('}');
}

// Indexed by the version bits of the MPEG header, where index 1 is reserved and so has no name.
const char* const kVersions[4] = {"MPEG-2.5", "", "MPEG-2", "MPEG-1"};
// Indexed directly by layerIndex, which must lie in 0..2.
const char* const kLayers[3] = {"III", "II", "I"};

std::string HeaderHex(std::uint32_t header)
{
    char buffer[16];
    // Uppercase hex without leading zeros, for example 0xFFFB9064 prints as "FFFB9064".
    std::snprintf(buffer, sizeof buffer, "%X", header);
    return buffer;
}

void MpegJson(Json& j, const FileRecords& file)
{
    const MpegInfo& info = file.mpeg;
    j.Begin('{');
    j.Key("found").Bool(file.mpegFound);
    // The data size is written even when no audio frame was found.
    j.Key("dataSize").Int(info.dataSize);
    if (file.mpegFound) {
        j.Key("header").String(HeaderHex(info.header));
        j.Key("versionIndex").Int(info.versionIndex);
        j.Key("version").String(kVersions[info.versionIndex]);
        j.Key("layerIndex").Int(info.layerIndex);
        j.Key("layer").String(kLayers[info.layerIndex]);
        j.Key("crcProtected").Bool(info.crcProtected);
        j.Key("bitrateIndex").Int(info.bitrateIndex);
        j.Key("bitrate").Int(info.bitrate);
        j.Key("sampleRate").Int(info.sampleRate);
        j.Key("padding").Bool(info.padding);
        j.Key("privateBit").Bool(info.privateBit);
        j.Key("channelMode").Int(info.channelMode);
        j.Key("channelModeName").String(std::string_view(info.channelModeName));
        j.Key("modeExtension").Int(info.modeExtension);
        j.Key("modeExtensionValue").Int(info.modeExtensionValue);
        j.Key("copyrighted").Bool(info.copyrighted);
        j.Key("original").Bool(info.original);
        j.Key("emphasis").Int(info.emphasis);
        j.Key("emphasisName").String(std::string_view(info.emphasisName));
        j.Key("vbr").Bool(info.HasVbr());
        // The VBR header fields are written only when the frame carries that header information.
        if (info.HasFrameHeaderInfo()) {
            j.Key("vbrId").String(std::string_view(info.vbrId.data(), 4));
            j.Key("vbrFlags").Int(info.vbrFlags);
            j.Key("vbrFrames").Int(info.vbrFrames);
            j.Key("vbrBytes").Int(info.vbrBytes);
            j.Key("vbrQuality").Int(info.vbrQuality);
        }
        j.Key("frameLength").Int(info.frameLength);
        j.Key("frameCount").Int(info.frameCount);
        j.Key("frameDuration").Double(info.frameDuration);
        j.Key("playTime").Int(info.playTime);
    }
    j.End('}');
}

// "  label:          value", continuation lines indented under the value; nothing for an
// empty value.
void Line(std::string& out, std::string_view label, std::string value)
{
    if (value.empty()) {
        return;
    }
    out += "  ";
    out += label;
    out += ':';
    // The colon counts as one; each byte that is not a UTF-8 continuation byte (10xxxxxx) starts a
    // character, so "title" gives a width of 6.
    std::size_t width = 1;  // in characters, as a terminal shows them
    for (unsigned char c : label) {
        width += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    // Pads up to 16 columns, so every value starts at column 19 (2 + 16 + 1); labels of 15 or more
    // characters get only the single space that follows.
    for (std::size_t n = width; n < 16; ++n) {
        out += ' ';
    }
    out += ' ';
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Only the CR of a CR LF pair is dropped; a lone CR is kept as it is.
        if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') {
            continue;  // CR LF is one line break
        }
        out += value[i];
        if (value[i] == '\n') {
            // Continuation lines are indented by 19 spaces, the column where the value begins.
            out.append(19, ' ');
        }
    }
    out += '\n';
}

}  // namespace

std::optional<FileRecords> ReadRecords(const std::filesystem::path& path, const QString& shownPath, int& error)
{
    // One descriptor for every reader: the file is opened once.
    TagFile opened(path, TagFile::Mode::Read);
    // `error` is set only on this path; on success it is left untouched.
    if (!opened.IsOpen()) {
        error = opened.Error();
        return std::nullopt;
    }
    FileRecords file;
    file.shownPath = shownPath.toStdString();
    // A negative size means it is unknown, so `size` stays empty and later prints as null or is
    // left out.
    if (const std::int64_t size = opened.Size(); size >= 0) {
        file.size = size;
    }
    // Every reader gets the same open TagFile, and each reports through its return value whether
    // it found its tag.
    file.v1Present = ReadID3v1(opened, file.v1);
    file.v2Present = ReadID3v2(opened, file.v2);
    file.lyrics3Present = ReadLYRICS3(opened, file.lyrics3);
    file.mpegFound = ReadMpegInfo(opened, file.mpeg);
    return file;
}

// Appends a single JSON object with no trailing newline, so callers can join several records
// themselves.
void AppendJson(std::string& out, const FileRecords& file)
{
    Json j(out);
    j.Begin('{');
    j.Key("path").String(file.shownPath);
    j.Key("size");
    if (file.size) {
        j.Int(*file.size);
    } else {
        j.Null();
    }
    j.Key("id3v1");
    ID3v1Json(j, file);
    j.Key("id3v2");
    ID3v2Json(j, file);
    j.Key("lyrics3");
    Lyrics3Json(j, file);
    j.Key("mpeg");
    MpegJson(j, file);
    j.End('}');
}

void AppendSummary(std::string& out, const FileRecords& file)
{
    out += file.shownPath;
    out += '\n';
    if (file.size) {
        Line(out, "size", std::to_string(*file.size));
    }
    if (file.v1Present) {
        const ID3v1Tag& v1 = file.v1;
        // Tag headings are indented by one space, and their fields by two through Line.
        out += v1.hasTrack ? " ID3v1.1\n" : " ID3v1.0\n";
        Line(out, "title", Ansi(FieldText(v1.title)));
        Line(out, "artist", Ansi(FieldText(v1.artist)));
        Line(out, "album", Ansi(FieldText(v1.album)));
        Line(out, "year", Ansi(FieldText(v1.year)));
        Line(out, "comment", Ansi(FieldText(v1.comment)));
        if (v1.hasTrack) {
            Line(out, "track", std::to_string(v1.track));
        }
        Line(out, "genre", std::to_string(v1.genre) + " " + std::string(GenreName(v1.genre)));
    }
    const ID3v2Tag& v2 = file.v2;
    if (file.v2Present) {
        // The heading shows the version, the tag size and the frame count.
        out += " ID3v" + Version2(v2) + " (" + std::to_string(v2.size) + " bytes, " + std::to_string(v2.frameCount) + " frames)\n";
        for (std::size_t i = 0; i < kTextSlots.size(); ++i) {
            const ID3v2TextFrame& f = v2.*kTextSlots[i].slot;
            if (f.text) {
                Line(out, kSlotNames[i], Slot(f.text, f.form, f.encoding));
            }
        }
        if (v2.userUrl.url || v2.userUrl.description) {
            Line(out, "url", Ansi(std::string_view(v2.userUrl.url.value_or(""))));
        }
        if (v2.comment.text || v2.comment.description) {
            Line(out, "comment", Slot(v2.comment.text, v2.comment.form, v2.comment.encoding));
        }
        if (v2.lyrics.text || v2.lyrics.description) {
            Line(out, "lyrics", Slot(v2.lyrics.text, v2.lyrics.form, v2.lyrics.encoding));
        }
        for (const ID3v2PictureFrame& p : v2.pictures) {
            if (!p.data) {
                continue;
            }
            const std::string what = p.IsLink() ? "link " + WideToUtf8(LinkText(p))
                                                : std::string(p.mimeType.c_str()) + ", " + std::to_string(p.data->size()) + " bytes";
            Line(out, "picture " + std::to_string(p.pictureType), std::string(PictureTypeRows[p.pictureType]) + ": " + what);
        }
        for (const ID3v2OtherFrame& f : v2.otherFrames) {
            const KeptFacts k = DescribeKept(v2.storedVersion, f);
            std::string key = k.id;
            if (k.description && !k.description->empty()) {
                key += ":" + *k.description;
            }
            // Prefers the decoded text, then the URL, and otherwise the frame's byte count.
            Line(out, key, k.text ? *k.text : k.url ? *k.url : std::to_string(k.size) + " bytes");
        }
        for (const ID3v2OtherFrame& f : v2.legacyFrames) {
            Line(out, std::string_view(f.header.Id().data(), 3),
                 std::to_string(f.data.size()) + " bytes (ID3v2.2 only: left out when saved)");
        }
    } else if (v2.identifier[0] == 'I') {
        // A tag that was seen but not read is named with its version only.
        out += " ID3v" + Version2(v2) + " (not read)\n";
    }
    if (file.lyrics3Present) {
        const LYRICS3Tag& l3 = file.lyrics3;
        out += " LYRICS3 v2.00 (" + std::to_string(l3.size) + " bytes)\n";
        // These fields are listed in a fixed order that differs from the JSON output; absent ones
        // are skipped.
        for (const auto& [key, field] : {std::pair{"ett", &l3.ett}, {"ear", &l3.ear}, {"eal", &l3.eal}, {"aut", &l3.aut},
                                         {"inf", &l3.inf}, {"img", &l3.img}, {"lyr", &l3.lyr}}) {
            if (field->data) {
                Line(out, key, Ansi(Span(*field->data)));
            }
        }
    }
    if (file.mpegFound) {
        const MpegInfo& m = file.mpeg;
        out += std::string(" ") + kVersions[m.versionIndex] + " Layer " + kLayers[m.layerIndex] + ", " + std::to_string(m.bitrate) +
               " kbit/s, " + std::to_string(m.sampleRate) + " Hz, " + m.channelModeName + ", " + std::to_string(m.playTime) + " s\n";
    } else {
        // This line is always printed when no audio frame was found, so every summary ends with an
        // MPEG line.
        out += " no MPEG audio frame found\n";
    }
}

}  // namespace quenfold::cli
