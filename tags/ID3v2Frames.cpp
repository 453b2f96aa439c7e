/*
 * Moves ID3v2 frames between tag versions. It takes apart and rebuilds the flag-controlled fields
 * between a frame header and its payload, converts a list of frames to ID3v2.3 or 2.4, maps
 * ID3v2.2 three-letter frames to four-letter IDs, and reads text values and picture types out of
 * stored frames. For conversion, each frame's data and tail are joined and decoded by
 * DecodeFrameContent. The payload is then renamed, rewritten or re-encoded as the target needs,
 * and EncodeFrameContent sets the new format flags and prefix fields. Frames that cannot be
 * carried across are left out and described in `dropped`.
 */
#include "ID3v2Frames.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "ID3v2Text.h"

namespace quenfold {

namespace {

using Span = std::span<const std::uint8_t>;

// Encodings 1 and 2 (UTF-16 with byte order mark, UTF-16BE) use two-byte units and terminators; 0
// and 3 (ISO-8859-1, UTF-8) use single bytes.
std::size_t UnitOf(std::uint8_t encoding) { return encoding == 1 || encoding == 2 ? 2 : 1; }

void Append(Bytes& out, Span bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
void Append(Bytes& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

// Length of the zero-terminated string at `pos` in units of `unit` bytes, and whether a
// terminator was found.
std::size_t StringEnd(Span data, std::size_t pos, std::size_t unit, bool& terminated)
{
    // Returns the terminator's index, not a count: for "ab\0c" from 0 with unit 1 it gives 2. Only
    // unit-aligned positions are tested, so in UTF-16 two zero bytes that straddle characters do
    // not end the string. Without a terminator it returns data.size(), and a final odd byte is
    // never examined.
    std::size_t i = pos;
    while (i + unit <= data.size()) {
        if (data[i] == 0 && (unit == 1 || data[i + 1] == 0)) {
            terminated = true;
            return i;
        }
        i += unit;
    }
    terminated = false;
    return data.size();
}

}  // namespace

bool DecodeFrameContent(int version, const ID3v2FrameHeader& header, Span stored, FrameContent& out)
{
    // Reset first, so optional fields from an earlier use of `out` cannot survive.
    out = FrameContent{};
    const std::uint8_t format = header.frameFlags[1];
    // 2.4: unsynchronisation covers everything after the frame header, the additional
    // fields included.
    if (version == 4 && (format & 0x02) != 0) {
        // The de-unsynchronised copy is handed to `out` and parsing continues over out.payload, so
        // the returned payload points into `out`, not into the caller's bytes.
        Bytes plain(stored.begin(), stored.end());
        RemoveUnsync(plain);
        out.Own(std::move(plain));
        stored = out.payload;
    }
    std::size_t pos = 0;
    // The additional fields, in the order of their flags; false when the frame is too short.
    auto byteField = [&](bool present, std::optional<std::uint8_t>& into) {
        if (!present) {
            return true;
        }
        if (pos + 1 > stored.size()) {
            return false;
        }
        into = stored[pos++];
        return true;
    };
    auto lengthField = [&](bool present, bool syncsafe) {
        if (!present) {
            return true;
        }
        if (pos + 4 > stored.size()) {
            return false;
        }
        // 2.3 stores the decompressed size big-endian, while 2.4 stores it syncsafe (seven bits
        // per byte).
        out.dataLength = syncsafe ? DecodeSyncsafe(stored.data() + pos) : DecodeBigEndian32(stored.data() + pos);
        pos += 4;
        return true;
    };
    bool ok = false;
    // Format bits differ by version. 2.3 has compression 0x80, encryption 0x40 and grouping 0x20,
    // with fields in that order, and its length field comes with compression. 2.4 has grouping
    // 0x40, compression 0x08, encryption 0x04 and data length 0x01, with fields ordered group,
    // method, length; the length field comes only with its own flag.
    if (version == 3) {
        out.compressed = (format & 0x80) != 0;
        out.encrypted = (format & 0x40) != 0;
        ok = lengthField(out.compressed, false) && byteField(out.encrypted, out.encryptionMethod) &&
             byteField((format & 0x20) != 0, out.group);
    } else {
        out.compressed = (format & 0x08) != 0;
        out.encrypted = (format & 0x04) != 0;
        ok = byteField((format & 0x40) != 0, out.group) && byteField(out.encrypted, out.encryptionMethod) &&
             lengthField((format & 0x01) != 0, true);
    }
    // A frame shorter than its flagged fields fails, with `out` left partly filled.
    if (!ok) {
        return false;
    }
    out.payload = stored.subspan(pos);
    return true;
}

namespace {

// Builds the header flags and stored bytes of a frame in `version`; false when the content
// cannot be said in that version (a 2.4 compressed frame without its data length).
bool EncodeFrameContent(int version, const FrameContent& c, ID3v2FrameHeader& header, Bytes& stored)
{
    // Writes the fields in the order DecodeFrameContent reads them. The unsynchronisation flag is
    // never set, so the stored bytes are plain. A missing encryption method is written as 0, and
    // the status byte is left to the caller.
    stored.clear();
    std::uint8_t format = 0;
    if (version == 3) {
        if (c.compressed) {
            if (!c.dataLength) {
                return false;
            }
            format |= 0x80;
            stored.resize(4);
            EncodeBigEndian32(*c.dataLength, stored.data());
        }
        if (c.encrypted) {
            format |= 0x40;
            stored.push_back(c.encryptionMethod.value_or(0));
        }
        if (c.group) {
            format |= 0x20;
            stored.push_back(*c.group);
        }
    } else {
        if (c.group) {
            format |= 0x40;
            stored.push_back(*c.group);
        }
        if (c.encrypted) {
            format |= 0x04;
            stored.push_back(c.encryptionMethod.value_or(0));
        }
        if (c.compressed) {
            format |= 0x08;
        }
        // In 2.4 a known data length is kept only for compressed or encrypted frames, so a plain
        // frame loses its indicator.
        if (c.dataLength && (c.compressed || c.encrypted)) {
            format |= 0x01;
            std::size_t at = stored.size();
            stored.resize(at + 4);
            EncodeSyncsafe(*c.dataLength, stored.data() + at);
        }
    }
    Append(stored, c.payload);
    header.frameFlags[1] = format;
    return true;
}

// Status flags: 2.3 keeps tag alter, file alter and read only in bits 7-5, 2.4 in bits 6-4.
std::uint8_t ConvertStatus(std::uint8_t status, int target)
{
    // E.g. all three flags set in 2.3 (0xE0) give 0x70 in 2.4, and 0x70 gives 0xE0 back; the masks
    // drop every other status bit.
    return target == 4 ? static_cast<std::uint8_t>((status >> 1) & 0x70) : static_cast<std::uint8_t>((status << 1) & 0xE0);
}

// Layouts of the frames whose strings carry the frame's encoding, for turning UTF-8 and
// UTF-16BE into UTF-16 when a frame goes into a 2.3 tag:
//   e encoding byte   l language (3 bytes)   b one byte   8 eight bytes
//   L ISO-8859-1 string with terminator      S encoded string with terminator
//   T encoded strings to the end             Y SYLT lines (encoded string, 4-byte time) to the end
//   D binary to the end
const char* LayoutOf(std::string_view id)
{
    static const std::map<std::string_view, const char*> kLayouts = {
        {"TXXX", "eST"}, {"WXXX", "eSD"}, {"COMM", "elST"}, {"USLT", "elST"}, {"SYLT", "elbbSY"},
        {"APIC", "eLbSD"}, {"GEOB", "eLSSD"}, {"USER", "elT"}, {"OWNE", "eL8T"},
        {"COMR", "eL8LbSSLD"}, {"IPLS", "eT"}, {"TIPL", "eT"}, {"TMCL", "eT"},
    };
    // Listed frames win over the generic rule, so TXXX gets its description string ahead of the
    // values.
    if (auto it = kLayouts.find(id); it != kLayouts.end()) {
        return it->second;
    }
    // Any other T frame is an encoding byte followed by its values. Frames with no layout have no
    // known encoded strings, and ConvertFrames keeps their bytes as they are.
    if (!id.empty() && id[0] == 'T') {
        return "eT";
    }
    return nullptr;
}

void AppendUtf16(Bytes& out, std::u16string_view text)
{
    // Encoding 1 needs a byte order mark on each string, so FF FE goes before every one, empty
    // ones included.
    out.push_back(0xFF);
    out.push_back(0xFE);
    Append(out, Utf16Bytes(text));
}

std::u16string Decode(Span bytes, std::uint8_t encoding)
{
    return SlotText(Bytes(bytes.begin(), bytes.end()), TextForm::Frame, encoding);
}

// The zero-separated strings of `data` from `pos` to its end, decoded, without the empty
// ones a trailing terminator leaves.
std::vector<std::u16string> DecodeValues(Span data, std::size_t pos, std::uint8_t encoding)
{
    const std::size_t unit = UnitOf(encoding);
    std::vector<std::u16string> values;
    // With encoding 0, "a\0\0" yields "a" and an empty value, and the empty one is then dropped. A
    // lone empty value is kept, and data that ends at `pos` gives no values at all.
    while (pos < data.size()) {
        bool terminated = false;
        std::size_t end = StringEnd(data, pos, unit, terminated);
        values.push_back(Decode(data.subspan(pos, end - pos), encoding));
        pos = terminated ? end + unit : data.size();
    }
    while (values.size() > 1 && values.back().empty()) {
        values.pop_back();
    }
    return values;
}

// Re-encodes the strings of a frame of known layout from `encoding` to UTF-16; `joinValues`
// joins a text frame's zero-separated values with "/" (2.3 knows only one value). nullopt
// when the data does not follow the layout.
std::optional<Bytes> ToUtf16(const char* layout, Span data, bool joinValues)
{
    // The output always uses encoding 1, whatever `encoding` was. The language, plain bytes,
    // ISO-8859-1 strings and binary parts are copied unchanged. 'e' skips the input's encoding
    // byte, which every layout starts with.
    if (data.empty()) {
        return std::nullopt;
    }
    const std::uint8_t encoding = data[0];
    const std::size_t unit = UnitOf(encoding);
    Bytes out;
    std::size_t pos = 0;
    for (const char* l = layout; *l != '\0'; ++l) {
        switch (*l) {
        case 'e':
            out.push_back(1);
            pos += 1;
            break;
        case 'b':
        case 'l':
        case '8': {
            std::size_t n = *l == 'b' ? 1 : *l == 'l' ? 3 : 8;
            if (pos + n > data.size()) {
                return std::nullopt;
            }
            Append(out, data.subspan(pos, n));
            pos += n;
            break;
        }
        // An ISO-8859-1 string must be terminated or the layout fails; it is copied together with
        // its terminator.
        case 'L': {
            bool terminated = false;
            std::size_t end = StringEnd(data, pos, 1, terminated);
            if (!terminated) {
                return std::nullopt;
            }
            Append(out, data.subspan(pos, end + 1 - pos));
            pos = end + 1;
            break;
        }
        case 'S': {
            bool terminated = false;
            // An unterminated encoded string takes the rest of the data, but the output always
            // gets a two-byte terminator.
            std::size_t end = StringEnd(data, pos, unit, terminated);
            AppendUtf16(out, Decode(data.subspan(pos, end - pos), encoding));
            out.push_back(0);
            out.push_back(0);
            pos = terminated ? end + unit : data.size();
            break;
        }
        case 'T': {
            std::vector<std::u16string> values = DecodeValues(data, pos, encoding);
            pos = data.size();
            // E.g. the values "A" and "B" become the single value "A/B".
            if (joinValues && values.size() > 1) {
                std::u16string joined = values[0];
                for (std::size_t i = 1; i < values.size(); ++i) {
                    joined += u"/" + values[i];
                }
                values = {joined};
            }
            // Without joining, values stay separated by two zero bytes, with no terminator after
            // the last one.
            for (std::size_t i = 0; i < values.size(); ++i) {
                AppendUtf16(out, values[i]);
                if (i + 1 < values.size()) {
                    out.push_back(0);
                    out.push_back(0);
                }
            }
            break;
        }
        case 'Y':
            // Each SYLT line needs its terminator and its four time bytes, or the whole frame
            // fails.
            while (pos < data.size()) {
                bool terminated = false;
                std::size_t end = StringEnd(data, pos, unit, terminated);
                if (!terminated || end + unit + 4 > data.size()) {
                    return std::nullopt;
                }
                AppendUtf16(out, Decode(data.subspan(pos, end - pos), encoding));
                out.push_back(0);
                out.push_back(0);
                Append(out, data.subspan(end + unit, 4));
                pos = end + unit + 4;
            }
            break;
        case 'D':
            Append(out, data.subspan(std::min(pos, data.size())));
            pos = data.size();
            break;
        }
    }
    return out;
}

// A text frame in the encoding of `like` (turned into UTF-16 where 2.3 cannot hold it).
Bytes TextData(std::u16string_view text, std::uint8_t like, int target)
{
    // 2.3 knows only encodings 0 and 1, so any other becomes UTF-16, while 2.4 keeps the encoding
    // of `like` (e.g. 3 stays UTF-8). When EncodeFrameText cannot produce the text in that
    // encoding, the frame falls back to encoding 1.
    std::uint8_t encoding = like;
    if (target == 3 && encoding != 0) {
        encoding = 1;
    }
    Bytes out{encoding};
    auto bytes = EncodeFrameText(text, encoding);
    if (!bytes) {
        out[0] = 1;
        bytes = EncodeFrameText(text, 1);
    }
    Append(out, *bytes);
    return out;
}

std::string IdOf(const OutFrame& f) { return std::string(f.header.Id()); }

bool Plain(const OutFrame& f)
{
    const std::uint8_t format = f.header.frameFlags[1];
    // Plain means neither compressed nor encrypted (2.3 bits 0xC0, 2.4 bits 0x0C); grouping and
    // unsynchronisation still leave the text readable.
    return f.version == 3 ? (format & 0xC0) == 0 : (format & 0x0C) == 0;
}

// The text of a plain text frame among `frames` of their own version.
std::optional<std::u16string> TextOf(const OutFrame& f)
{
    if (!Plain(f)) {
        return std::nullopt;
    }
    // A frame's stored bytes are its data followed by its tail, so both are joined before
    // decoding.
    Bytes whole = f.data;
    Append(whole, f.tail);
    FrameContent c;
    if (!DecodeFrameContent(f.version, f.header, whole, c) || c.payload.empty()) {
        return std::nullopt;
    }
    return StripBOM(TextFrameValue(c.payload));
}

std::uint8_t EncodingOf(const OutFrame& f)
{
    Bytes whole = f.data;
    Append(whole, f.tail);
    FrameContent c;
    if (!DecodeFrameContent(f.version, f.header, whole, c) || c.payload.empty()) {
        // Gives 0 when the frame cannot be decoded or has no payload.
        return 0;
    }
    return c.payload[0];
}

bool AllDigits(std::u16string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

std::u16string TextFrameValue(Span data)
{
    if (data.empty()) {
        return {};
    }
    // Values start after the encoding byte and are joined with kValueSeparator, so a multi-value
    // frame reads as one string.
    const std::vector<std::u16string> values = DecodeValues(data, 1, data[0]);
    std::u16string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            out += kValueSeparator;
        }
        out += values[i];
    }
    return out;
}

void ConvertFrames(std::vector<OutFrame>& frames, int target, std::vector<std::string>& dropped)
{
    // Nothing to do when every frame already has the target version; such frames pass through both
    // steps below untouched.
    if (std::none_of(frames.begin(), frames.end(), [&](const OutFrame& f) { return f.version != target; })) {
        return;
    }
    // Date frames: 2.3 splits the date into TYER, TDAT (DDMM) and TIME (HHMM); 2.4 has TDRC.
    auto findOld = [&](std::string_view id) {
        // Searches only frames of the other version, so date frames already in the target form are
        // not converted again.
        return std::find_if(frames.begin(), frames.end(), [&](const OutFrame& f) { return f.version != target && f.header.Id() == id; });
    };
    // A four-character year followed by a four-digit TDAT "ddMM" gives "yyyy-MM-dd", and a
    // four-digit TIME "HHmm" adds "THH:mm". When TDAT does not qualify, TYER alone becomes TDRC,
    // and TDAT and TIME are dropped below as 2.3-only frames.
    if (target == 4) {
        auto year = findOld("TYER");
        auto date = findOld("TDAT");
        auto time = findOld("TIME");
        if (year != frames.end()) {
            auto y = TextOf(*year);
            if (y) {
                std::u16string value = *y;
                auto d = date != frames.end() ? TextOf(*date) : std::nullopt;
                if (d && d->size() == 4 && AllDigits(*d) && value.size() == 4) {
                    value += u"-" + d->substr(2, 2) + u"-" + d->substr(0, 2);
                    auto t = time != frames.end() ? TextOf(*time) : std::nullopt;
                    if (t && t->size() == 4 && AllDigits(*t)) {
                        value += u"T" + t->substr(0, 2) + u":" + t->substr(2, 2);
                    }
                    // Once TDAT has merged, TIME is marked "----" even when its own text was
                    // unusable, so it is skipped below rather than reported.
                    if (time != frames.end()) {
                        time->header.SetId("----");  // merged into TDRC
                    }
                    date->header.SetId("----");
                }
                // The new TDRC takes TYER's place and is already version 4, so the loop keeps it.
                // A TYER whose text cannot be read stays and passes through the loop as TYER.
                OutFrame tdrc;
                tdrc.header.SetId("TDRC");
                tdrc.header.frameFlags[0] = ConvertStatus(year->header.frameFlags[0], 4);
                tdrc.data = TextData(value, EncodingOf(*year), 4);
                tdrc.version = 4;
                *year = std::move(tdrc);
            }
        }
    } else {
        auto tdrc = findOld("TDRC");
        if (tdrc != frames.end()) {
            if (auto value = TextOf(*tdrc)) {
                // yyyy[-MM[-dd[THH[:mm[:ss]]]]]
                std::u16string v = *value;
                // "yyyy-MM-ddTHH:mm" gives TYER yyyy, TDAT ddMM and TIME HHmm, and seconds are
                // lost. Only TYER is made when positions 4 and 7 are not dashes.
                std::uint8_t encoding = EncodingOf(*tdrc);
                std::uint8_t status = ConvertStatus(tdrc->header.frameFlags[0], 3);
                std::vector<OutFrame> made;
                auto make = [&](const char* id, std::u16string_view text) {
                    OutFrame f;
                    f.header.SetId(id);
                    f.header.frameFlags[0] = status;
                    f.data = TextData(text, encoding, 3);
                    f.version = 3;
                    made.push_back(std::move(f));
                };
                make("TYER", v.substr(0, std::min<std::size_t>(4, v.size())));
                if (v.size() >= 10 && v[4] == u'-' && v[7] == u'-') {
                    make("TDAT", v.substr(8, 2) + v.substr(5, 2));
                    if (v.size() >= 16 && v[10] == u'T' && v[13] == u':') {
                        make("TIME", v.substr(11, 2) + v.substr(14, 2));
                    }
                }
                // The index is taken before erase, which invalidates tdrc, and the new frames go
                // in at TDRC's old position.
                std::size_t at = static_cast<std::size_t>(tdrc - frames.begin());
                frames.erase(tdrc);
                frames.insert(frames.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(made.begin()),
                              std::make_move_iterator(made.end()));
            }
        }
    }

    // Frames renamed between versions with unchanged content; both TIPL and TMCL map to IPLS in
    // 2.3.
    static const std::map<std::string_view, std::string_view> kTo24 = {
        {"TORY", "TDOR"}, {"IPLS", "TIPL"}, {"XSOA", "TSOA"}, {"XSOP", "TSOP"}, {"XSOT", "TSOT"}};
    static const std::map<std::string_view, std::string_view> kTo23 = {
        {"TDOR", "TORY"}, {"TIPL", "IPLS"}, {"TMCL", "IPLS"}};
    // Frames one version defines and the other replaced by frames of another layout (or
    // that describe the old tag's own structure); no peer carries them across.
    static const std::vector<std::string_view> kOnly23 = {"EQUA", "RVAD", "TRDA", "TSIZ", "TDAT", "TIME"};
    static const std::vector<std::string_view> kOnly24 = {"ASPI", "EQU2", "RVA2", "SEEK", "SIGN", "TDEN",
                                                          "TDRL", "TDTG", "TMOO", "TPRO", "TSST"};

    std::vector<OutFrame> out;
    out.reserve(frames.size());
    for (OutFrame& f : frames) {
        if (f.version == target) {
            out.push_back(std::move(f));
            continue;
        }
        std::string id = IdOf(f);
        if (id == "----") {
            continue;  // merged into another frame above
        }
        const auto& only = target == 4 ? kOnly23 : kOnly24;
        // Frames with no counterpart in the target are dropped, with a reason naming the target
        // version.
        if (std::find(only.begin(), only.end(), id) != only.end()) {
            dropped.push_back(id + " (not defined in ID3v2." + std::to_string(target) + ")");
            continue;
        }
        Bytes whole = f.data;
        Append(whole, f.tail);
        FrameContent content;
        // A frame whose flagged fields do not fit is dropped rather than copied under a header
        // that would not match it.
        if (!DecodeFrameContent(f.version, f.header, whole, content)) {
            dropped.push_back(id + " (damaged frame header fields)");
            continue;
        }
        const auto& ids = target == 4 ? kTo24 : kTo23;
        std::string newId = id;
        if (auto it = ids.find(id); it != ids.end()) {
            newId = std::string(it->second);
        }
        // E.g. a TDOR of "yyyy-MM-dd" keeps only its first four characters as TORY.
        if (target == 3 && id == "TDOR") {
            // TORY holds the year alone.
            if (auto text = TextOf(f)) {
                content.Own(TextData(text->substr(0, std::min<std::size_t>(4, text->size())), EncodingOf(f), 3));
            }
        }
        // TMCL becomes IPLS only when no frame already placed in `out` is IPLS; otherwise it is
        // dropped with a reason.
        if (target == 3 && id == "TMCL" &&
            std::any_of(out.begin(), out.end(), [](const OutFrame& o) { return o.header.Id() == "IPLS"; })) {
            dropped.push_back("TMCL (2.3 holds one list of people, IPLS, taken by TIPL)");
            continue;
        }
        // For 2.3, readable strings in UTF-16BE (2) or UTF-8 (3) are re-encoded as UTF-16 with
        // byte order marks, and T frames also get their values joined with "/". A frame with no
        // layout keeps its bytes, while one that does not follow its layout is dropped.
        if (target == 3 && !content.compressed && !content.encrypted && !content.payload.empty() &&
            (content.payload[0] == 2 || content.payload[0] == 3)) {
            const char* layout = LayoutOf(newId);
            std::optional<Bytes> converted = layout ? ToUtf16(layout, content.payload, newId[0] == 'T') : std::nullopt;
            if (!converted) {
                if (layout != nullptr) {
                    dropped.push_back(id + " (its text cannot be turned into UTF-16)");
                    continue;
                }
            } else {
                content.Own(std::move(*converted));
                // The payload here is neither compressed nor encrypted, so its new size is the
                // size a data length field must state.
                if (content.dataLength) {
                    content.dataLength = static_cast<std::uint32_t>(content.payload.size());
                }
            }
        } else if (target == 3 && (content.compressed || content.encrypted) && LayoutOf(newId) != nullptr &&
                   f.version == 4) {
            // The text inside cannot be looked at: it may be UTF-8, which 2.3 does not have.
            dropped.push_back(id + " (compressed or encrypted text that may be UTF-8)");
            continue;
        }
        // Status bits move to the target's positions, and EncodeFrameContent sets the format byte
        // and prefix fields; the only failure is a 2.3 compressed frame without a known size.
        OutFrame g;
        g.header.SetId(newId);
        g.header.frameFlags[0] = ConvertStatus(f.header.frameFlags[0], target);
        if (!EncodeFrameContent(target, content, g.header, g.data)) {
            dropped.push_back(id + " (compressed without its decompressed size)");
            continue;
        }
        g.version = target;
        out.push_back(std::move(g));
    }
    frames = std::move(out);
}

std::optional<std::pair<std::string, Bytes>> FrameFrom22(std::string_view id, Span data)
{
    // Mapped IDs keep their bytes unchanged under the four-letter ID; unknown IDs give nullopt.
    static const std::map<std::string_view, std::string_view> kMap = {
        {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"EQU", "EQUA"},
        {"ETC", "ETCO"}, {"GEO", "GEOB"}, {"IPL", "IPLS"}, {"MCI", "MCDI"}, {"MLL", "MLLT"},
        {"POP", "POPM"}, {"REV", "RVRB"}, {"RVA", "RVAD"}, {"SLT", "SYLT"}, {"STC", "SYTC"},
        {"TAL", "TALB"}, {"TBP", "TBPM"}, {"TCM", "TCOM"}, {"TCO", "TCON"}, {"TCR", "TCOP"},
        {"TDA", "TDAT"}, {"TDY", "TDLY"}, {"TEN", "TENC"}, {"TFT", "TFLT"}, {"TIM", "TIME"},
        {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"}, {"TMT", "TMED"}, {"TOA", "TOPE"},
        {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"}, {"TOT", "TOAL"}, {"TP1", "TPE1"},
        {"TP2", "TPE2"}, {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TPA", "TPOS"}, {"TPB", "TPUB"},
        {"TRC", "TSRC"}, {"TRD", "TRDA"}, {"TRK", "TRCK"}, {"TSI", "TSIZ"}, {"TSS", "TSSE"},
        {"TT1", "TIT1"}, {"TT2", "TIT2"}, {"TT3", "TIT3"}, {"TXT", "TEXT"}, {"TXX", "TXXX"},
        {"TYE", "TYER"}, {"UFI", "UFID"}, {"ULT", "USLT"}, {"WAF", "WOAF"}, {"WAR", "WOAR"},
        {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"}, {"WPB", "WPUB"}, {"WXX", "WXXX"},
        // iTunes' own 2.2 frames, which peers map the same way.
        {"TCP", "TCMP"}, {"TST", "TSOT"}, {"TSP", "TSOP"}, {"TSA", "TSOA"}, {"TS2", "TSO2"},
        {"TSC", "TSOC"}, {"TDR", "TDRL"}, {"TDS", "TDES"}, {"TID", "TGID"}, {"WFD", "WFED"},
        {"PCS", "PCST"}, {"TCT", "TCAT"}, {"TKW", "TKWD"}, {"MVN", "MVNM"}, {"MVI", "MVIN"},
        {"GP1", "GRP1"},
    };
    if (id == "PIC") {
        // encoding, image format (3 characters), picture type, description, data
        if (data.size() < 5) {
            return std::nullopt;
        }
        std::string format(reinterpret_cast<const char*>(data.data() + 1), 3);
        std::string lower = format;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
        // E.g. "JPG" becomes "image/jpeg" and "PNG" becomes "image/png". "-->" is kept, since it
        // marks a linked picture in both PIC and APIC. A NUL inside the format cuts the MIME type
        // there.
        std::string mime = lower == "jpg" ? "image/jpeg" : lower == "-->" ? "-->" : "image/" + lower;
        mime = mime.substr(0, mime.find('\0'));
        Bytes out{data[0]};
        Append(out, mime);
        out.push_back(0);
        // From byte 4 on, the picture type, description and data are laid out as in APIC, so they
        // follow the new terminated MIME string unchanged.
        Append(out, data.subspan(4));
        return std::make_pair(std::string("APIC"), std::move(out));
    }
    auto it = kMap.find(id);
    if (it == kMap.end()) {
        return std::nullopt;
    }
    return std::make_pair(std::string(it->second), Bytes(data.begin(), data.end()));
}

std::optional<int> StoredPictureType(int version, const ID3v2FrameHeader& header, Span stored)
{
    FrameContent c;
    // Reads APIC's layout: encoding byte, a terminated ISO-8859-1 MIME type, then the picture type
    // byte. Compressed or encrypted frames, and frames with nothing after the MIME terminator,
    // give nullopt; the frame ID is not checked.
    if (!DecodeFrameContent(version, header, stored, c) || c.compressed || c.encrypted || c.payload.empty()) {
        return std::nullopt;
    }
    bool terminated = false;
    std::size_t end = StringEnd(c.payload, 1, 1, terminated);
    if (!terminated || end + 1 >= c.payload.size()) {
        return std::nullopt;
    }
    return c.payload[end + 1];
}

}  // namespace quenfold
