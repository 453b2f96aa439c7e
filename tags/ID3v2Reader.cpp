#include "ID3v2Reader.h"

#include <algorithm>
#include <cstring>

#include "ID3v2Frames.h"
#include "ID3v2Text.h"

namespace quenfold {

namespace {

using Span = std::span<const std::uint8_t>;

std::size_t UnitOf(std::uint8_t encoding) { return encoding == 1 || encoding == 2 ? 2 : 1; }

// A zero-terminated string at the front of `data`, in units of 1 or 2 bytes. A string
// without a terminator ends at the end of the data. `next` is the offset after the
// terminator (or the data's size).
Span TerminatedString(Span data, std::size_t unit, std::size_t& next)
{
    std::size_t i = 0;
    if (unit == 1) {
        while (i < data.size() && data[i] != 0) {
            ++i;
        }
        next = std::min(i + 1, data.size());
        return data.first(i);
    }
    while (i + 1 < data.size() && (data[i] != 0 || data[i + 1] != 0)) {
        i += 2;
    }
    if (i + 1 >= data.size()) {  // no terminator: the rest, less an odd last byte
        next = data.size();
        return data.first(std::min(i, data.size()));
    }
    next = i + 2;
    return data.first(i);
}

std::string_view Chars(Span s) { return {reinterpret_cast<const char*>(s.data()), s.size()}; }

// A stored string in display form: UTF-16 in host order. Encodings 0 and 3 get a leading
// U+FEFF; UTF-16 keeps the mark it was stored with (big-endian text is turned round, so
// the mark reads U+FEFF). An unknown encoding gives no text.
OptBytes ToDisplay(Span stored, std::uint8_t encoding)
{
    switch (encoding) {
    case 0: return Utf16Bytes(AnsiToWide(Chars(stored), true));
    case 3: return Utf16Bytes(Utf8ToWide(Chars(stored), true));
    case 1: {
        bool bigEndian = stored.size() >= 2 && stored[0] == 0xFE && stored[1] == 0xFF;
        std::u16string text = Utf16FromBytes(stored, bigEndian);
        return Utf16Bytes(text.substr(0, text.find(u'\0')));
    }
    case 2: {
        std::u16string text = Utf16FromBytes(stored, true);
        return Utf16Bytes(text.substr(0, text.find(u'\0')));
    }
    default: return std::nullopt;
    }
}

bool ValidFrameIdChar(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool ValidFrameId(Span id)
{
    return id.size() >= 4 && std::all_of(id.begin(), id.begin() + 4, ValidFrameIdChar);
}

// Where a frame of `size` bytes starting at `pos` would be followed by something a tag can
// hold next: another frame, padding, or the end of the body.
bool PlausibleNext(Span body, std::size_t pos, std::uint64_t size)
{
    std::uint64_t next = pos + 10 + size;
    if (next == body.size()) {
        return true;
    }
    if (next + 4 > body.size()) {
        return false;
    }
    return body[next] == 0 || ValidFrameId(body.subspan(static_cast<std::size_t>(next), 4));
}

// Reads the extended header; returns where the frames begin. A size that does not fit the
// body means there is no real extended header (some writers set the flag without one), so
// the frames are read from the start of the body.
std::size_t ReadExtendedHeader(ID3v2Tag& tag, Span body, int version)
{
    if (body.size() < 6) {
        return 0;
    }
    if (version == 3) {
        std::uint32_t size = DecodeBigEndian32(body.data());
        if (size < 6 || std::uint64_t{size} + 4 > body.size()) {
            return 0;
        }
        tag.extSize = size;
        tag.extFlags = {body[4], body[5]};
        if (body.size() >= 10) {
            tag.paddingSize = DecodeBigEndian32(body.data() + 6);
        }
        if ((body[4] & 0x80) != 0 && size >= 10 && body.size() >= 14) {
            tag.crc = DecodeBigEndian32(body.data() + 10);
        }
        return 4 + size;
    }
    std::uint32_t size = DecodeSyncsafe(body.data());
    if (size < 6 || size > body.size()) {
        return 0;
    }
    tag.extSize = size;
    tag.extFlags = {body[4], body[5]};
    return size;
}

}  // namespace

void ParseTextFrame(int, ID3v2TextFrame& slot, Span data, const ID3v2FrameHeader& header)
{
    slot = ID3v2TextFrame{};
    slot.header = header;
    slot.form = TextForm::Display;
    if (data.empty()) {
        return;
    }
    slot.encoding = data[0];
    if (slot.encoding > 3) {
        return;
    }
    // Every value of the frame, joined for showing; a frame of one value reads as before.
    std::u16string text = TextFrameValue(data);
    slot.text = text.empty() ? Bytes() : Utf16Bytes(u"\uFEFF" + text);
}

namespace {

// The description that opens COMM, USLT and WXXX data at `pos`; returns the offset of what
// follows it. A zero byte right after the terminator of a single-byte description is
// skipped too, as some writers put two.
std::size_t ReadDescription(Span data, std::size_t pos, std::uint8_t encoding, OptBytes& out, bool skipExtraZero = true)
{
    std::size_t next = 0;
    Span stored = TerminatedString(data.subspan(pos), UnitOf(encoding), next);
    out = ToDisplay(stored, encoding);
    pos += next;
    if (skipExtraZero && UnitOf(encoding) == 1 && pos < data.size() && data[pos] == 0) {
        ++pos;
    }
    return pos;
}

// Link text of an APIC frame. A link is an ISO-8859-1 URL by the standard; links written
// in the frame's encoding are read too: UTF-16 by its byte-order mark, UTF-8 when valid,
// code-page text as all single-byte text is.
OptBytes LinkDisplay(Span stored, std::uint8_t encoding)
{
    std::size_t next = 0;
    if ((encoding == 1 || encoding == 2) && stored.size() >= 2 &&
        ((stored[0] == 0xFF && stored[1] == 0xFE) || (stored[0] == 0xFE && stored[1] == 0xFF) || encoding == 2)) {
        return ToDisplay(TerminatedString(stored, 2, next), encoding);
    }
    Span text = TerminatedString(stored, 1, next);
    if (encoding == 3) {
        std::u16string utf8 = Utf8ToWide(Chars(text), true);
        if (utf8.find(u'\uFFFD') == std::u16string::npos) {
            return Utf16Bytes(utf8);
        }
    }
    return Utf16Bytes(AnsiToWide(Chars(text), true));
}

}  // namespace

void ParseCommentFrame(int, ID3v2CommentFrame& slot, Span data, const ID3v2FrameHeader& header)
{
    slot = ID3v2CommentFrame{};
    slot.header = header;
    slot.form = TextForm::Display;
    if (data.size() < 4) {
        if (!data.empty()) {
            slot.encoding = data[0];
        }
        return;
    }
    slot.encoding = data[0];
    std::memcpy(slot.language.data(), data.data() + 1, 3);
    std::size_t pos = ReadDescription(data, 4, slot.encoding, slot.description);
    slot.text = ToDisplay(data.subspan(pos), slot.encoding);
}

void ParseUrlFrame(int, ID3v2UrlFrame& slot, Span data, const ID3v2FrameHeader& header)
{
    slot = ID3v2UrlFrame{};
    slot.header = header;
    slot.form = TextForm::Display;
    if (data.empty()) {
        return;
    }
    slot.encoding = data[0];
    std::size_t pos = ReadDescription(data, 1, slot.encoding, slot.description);
    std::string_view url = Chars(data.subspan(std::min(pos, data.size())));
    slot.url = std::string(url.substr(0, url.find('\0')));
}

bool ParsePictureFrame(int, ID3v2PictureFrame& frame, Span data, const ID3v2FrameHeader& header,
                       const std::shared_ptr<const Bytes>& source)
{
    frame = ID3v2PictureFrame{};
    frame.header = header;
    frame.form = TextForm::Display;
    if (data.empty()) {
        return false;
    }
    frame.encoding = data[0];
    std::size_t next = 0;
    Span mime = TerminatedString(data.subspan(1), 1, next);
    frame.mimeType = std::string(Chars(mime));
    std::size_t pos = 1 + next;
    if (pos >= data.size()) {
        return false;
    }
    frame.pictureType = data[pos++];
    pos = ReadDescription(data, pos, frame.encoding, frame.description, false);
    Span rest = data.subspan(std::min(pos, data.size()));
    // Some writers put a second zero after a single-byte description. The picture keeps a
    // first zero byte of its own (ICO, HEIF) unless only the bytes after it are a known
    // picture.
    if (UnitOf(frame.encoding) == 1 && !rest.empty() && rest[0] == 0 && !frame.IsLink() &&
        PictureMimeType(rest).empty() && !PictureMimeType(rest.subspan(1)).empty()) {
        rest = rest.subspan(1);
    }
    if (frame.IsLink()) {
        frame.data = LinkDisplay(rest, frame.encoding);
    } else if (source && !rest.empty() && rest.data() >= source->data() && rest.data() + rest.size() <= source->data() + source->size()) {
        frame.data = SharedBytes(source, rest);  // a view: the picture is not copied
    } else {
        frame.data = Bytes(rest.begin(), rest.end());
    }
    return true;
}

void ParseSyncedLyricsFrame(int, ID3v2SyncedLyricsFrame& slot, Span data, const ID3v2FrameHeader& header)
{
    slot = ID3v2SyncedLyricsFrame{};
    slot.header = header;
    if (data.size() < 6) {
        return;
    }
    slot.encoding = data[0];
    std::memcpy(slot.language.data(), data.data() + 1, 3);
    slot.timeStampFormat = data[4];
    slot.contentType = data[5];
    std::size_t unit = UnitOf(slot.encoding);
    std::size_t next = 0;
    Span descriptor = TerminatedString(data.subspan(6), unit, next);
    slot.descriptor.assign(descriptor.begin(), descriptor.end());
    std::size_t pos = 6 + next;
    while (pos < data.size()) {
        Span text = TerminatedString(data.subspan(pos), unit, next);
        if (pos + next + 4 > data.size()) {
            break;
        }
        ID3v2SyncedText line;
        line.text.assign(text.begin(), text.end());
        std::memcpy(line.timeStamp.data(), data.data() + pos + next, 4);
        slot.lines.push_back(std::move(line));
        pos += next + 4;
    }
}

void KeepOtherFrame(int, std::vector<ID3v2OtherFrame>& list, Span stored, const ID3v2FrameHeader& header)
{
    list.push_back(ID3v2OtherFrame{header, Bytes(stored.begin(), stored.end())});
}

namespace {

StoredFrame Store(const ID3v2FrameHeader& header, Span stored)
{
    return StoredFrame{header, Bytes(stored.begin(), stored.end()), false};
}

bool SlotHolds(const ID3v2TextFrame& s) { return s.stored.has_value() || s.text.has_value(); }

bool IsUnicode(std::uint8_t encoding) { return encoding >= 1 && encoding <= 3; }

// Puts one frame into its slot, or among the other frames when it has none, when its slot is
// taken, or when its content cannot be parsed (compressed, encrypted, damaged). `stored` is
// everything after the frame header.
void TakeFrame(ID3v2Tag& tag, int version, const ID3v2FrameHeader& fh, Span stored, bool& sawUnicode,
               const std::shared_ptr<const Bytes>& source)
{
    FrameContent content;
    const bool decoded = DecodeFrameContent(version, fh, stored, content) && !content.compressed && !content.encrypted;
    const Span data = content.payload;
    const std::string_view id = fh.Id();
    auto keep = [&] { KeepOtherFrame(version, tag.otherFrames, stored, fh); };
    if (!decoded) {
        keep();
        return;
    }
    auto noteEncoding = [&](std::uint8_t encoding) {
        if (!sawUnicode && IsUnicode(encoding)) {
            tag.encodingChoice = encoding == 2 ? 1 : encoding;
            sawUnicode = true;
        }
    };
    if (ID3v2TextFrame* slot = TextSlotFor(tag, id)) {
        if (SlotHolds(*slot)) {
            keep();
            return;
        }
        ParseTextFrame(version, *slot, data, fh);
        slot->stored = Store(fh, stored);
        noteEncoding(slot->encoding);
    } else if (id == "COMM") {
        ID3v2CommentFrame parsed;
        ParseCommentFrame(version, parsed, data, fh);
        parsed.stored = Store(fh, stored);
        noteEncoding(parsed.encoding);
        // The comment slot takes the first comment without a description (players keep
        // their own data in described comments), else the first comment.
        const bool slotTaken = tag.comment.stored.has_value();
        const bool parsedPlain = SlotText(parsed.description, parsed.form, parsed.encoding).empty();
        const bool slotPlain = slotTaken && SlotText(tag.comment.description, tag.comment.form, tag.comment.encoding).empty();
        if (!slotTaken) {
            tag.comment = std::move(parsed);
        } else if (parsedPlain && !slotPlain) {
            tag.otherFrames.push_back(ID3v2OtherFrame{tag.comment.stored->header, std::move(tag.comment.stored->data)});
            tag.comment = std::move(parsed);
        } else {
            keep();
        }
    } else if (id == "USLT" && !tag.lyrics.stored) {
        ParseCommentFrame(version, tag.lyrics, data, fh);
        tag.lyrics.stored = Store(fh, stored);
    } else if (id == "WXXX" && !tag.userUrl.stored) {
        ParseUrlFrame(version, tag.userUrl, data, fh);
        tag.userUrl.stored = Store(fh, stored);
    } else if (id == "SYLT" && !tag.syncedLyrics.stored) {
        ParseSyncedLyricsFrame(version, tag.syncedLyrics, data, fh);
        tag.syncedLyrics.stored = Store(fh, stored);
    } else if (id == "APIC") {
        ID3v2PictureFrame frame;
        if (!ParsePictureFrame(version, frame, data, fh, content.owner ? content.owner : source) || frame.pictureType >= kPictureTypes ||
            tag.pictures[frame.pictureType].stored) {
            keep();
            return;
        }
        // The picture's bytes are not held twice when they end the stored frame as they are.
        const std::size_t n = frame.IsLink() ? 0 : frame.dataLength();
        if (n > 0 && stored.size() >= n &&
            (stored.data() + stored.size() - n == frame.data->data() ||
             std::memcmp(stored.data() + stored.size() - n, frame.data->data(), n) == 0)) {
            frame.stored = StoredFrame{fh, Bytes(stored.begin(), stored.end() - static_cast<std::ptrdiff_t>(n)), true};
        } else {
            frame.stored = Store(fh, stored);
        }
        tag.pictures[frame.pictureType] = std::move(frame);
    } else {
        keep();
    }
}

bool ValidLegacyId(Span id)
{
    return id.size() >= 3 && std::all_of(id.begin(), id.begin() + 3, ValidFrameIdChar);
}

// A 2.2 body: frames of a 6-byte header (3-character ID, 3-byte size), taken in their 2.3
// form.
void ReadFrames22(ID3v2Tag& tag, Span all, bool& sawUnicode)
{
    std::size_t pos = 0;
    while (pos + 6 <= all.size() && ValidLegacyId(all.subspan(pos, 3))) {
        std::size_t size = (std::size_t{all[pos + 3]} << 16) | (std::size_t{all[pos + 4]} << 8) | all[pos + 5];
        if (pos + 6 + size > all.size()) {
            break;
        }
        std::string_view id(reinterpret_cast<const char*>(all.data() + pos), 3);
        Span data = all.subspan(pos + 6, size);
        if (auto converted = FrameFrom22(id, data)) {
            ID3v2FrameHeader fh;
            fh.SetId(converted->first);
            fh.frameSize = static_cast<std::uint32_t>(converted->second.size());
            TakeFrame(tag, 3, fh, converted->second, sawUnicode, nullptr);
        } else {
            ID3v2FrameHeader fh;
            fh.SetId(id);
            fh.frameSize = static_cast<std::uint32_t>(size);
            tag.legacyFrames.push_back(ID3v2OtherFrame{fh, Bytes(data.begin(), data.end())});
        }
        ++tag.frameCount;
        pos += 6 + size;
    }
}

}  // namespace

bool ReadID3v2(const std::filesystem::path& path, ID3v2Tag& tag)
{
    TagFile file(path, TagFile::Mode::Read);
    return ReadID3v2(file, tag);
}

bool ReadID3v2(TagFile& file, ID3v2Tag& tag)
{
    if (!file.IsOpen() || !HasID3v2(file)) {
        return false;
    }
    std::uint8_t header[10] = {};
    file.Seek(0);
    if (!file.ReadExact(header, 10)) {
        return false;
    }
    FreeID3v2(tag);
    std::memcpy(tag.identifier.data(), header, 3);
    tag.version = {header[3], header[4]};
    tag.flags = header[5];
    if (header[3] < 2 || header[3] > 4 || header[4] == 0xFF) {
        return false;
    }
    const int version = header[3];
    // A 2.2 tag is offered for writing as 2.3, its nearest successor.
    tag.versionChoice = version == 4 ? 2 : 1;
    tag.storedVersion = version == 4 ? 4 : 3;
    tag.hasFooter = version == 4 && (tag.flags & 0x10) != 0;
    tag.size = DecodeSyncsafe(header + 6);

    // Only what the file really holds is read, whatever the header claims.
    Bytes read = file.ReadAt(10, tag.size);
    const bool tagUnsync = (tag.flags & 0x80) != 0;
    if (tagUnsync) {
        tag.unsyncChoice = true;
        // Versions 2.2 and 2.3 unsynchronise the whole body; in 2.4 the flag means that every
        // frame is unsynchronised on its own, and frame sizes count the stored bytes.
        if (version != 4) {
            RemoveUnsync(read);
            tag.size = static_cast<std::uint32_t>(read.size());
        }
    }
    // One buffer for the whole body; pictures are views of it.
    const std::shared_ptr<const Bytes> body = std::make_shared<const Bytes>(std::move(read));
    Span all(*body);
    bool sawUnicode = false;
    if (version == 2) {
        // 2.2 flag 0x40 is compression of the whole tag, which no scheme was ever defined for.
        if ((tag.flags & 0x40) == 0) {
            ReadFrames22(tag, all, sawUnicode);
        }
    } else {
        std::size_t pos = (tag.flags & 0x40) != 0 ? ReadExtendedHeader(tag, all, version) : 0;
        while (pos + 10 <= all.size()) {
            Span raw = all.subspan(pos, 10);
            // Padding, or data that cannot be a frame, ends the walk.
            if (!ValidFrameId(raw)) {
                break;
            }
            ID3v2FrameHeader fh;
            std::memcpy(fh.frameId.data(), raw.data(), 4);
            std::uint64_t size = version == 4 ? DecodeSyncsafe(raw.data() + 4) : DecodeBigEndian32(raw.data() + 4);
            if (version == 4) {
                // Some writers store 2.4 frame sizes as plain integers; take that reading when
                // only it lands on the next frame.
                std::uint64_t plain = DecodeBigEndian32(raw.data() + 4);
                if (plain != size && !PlausibleNext(all, pos, size) && PlausibleNext(all, pos, plain)) {
                    size = plain;
                }
            }
            if (pos + 10 + size > all.size()) {
                break;
            }
            fh.frameSize = static_cast<std::uint32_t>(size);
            fh.frameFlags = {raw[8], raw[9]};
            // A 2.4 frame unsynchronised by the tag's flag alone keeps that fact in its own
            // flags, so that it stays readable when written into a tag without the flag.
            if (version == 4 && tagUnsync) {
                fh.frameFlags[1] |= 0x02;
            }
            TakeFrame(tag, version, fh, all.subspan(pos + 10, static_cast<std::size_t>(size)), sawUnicode, body);
            ++tag.frameCount;
            pos += 10 + static_cast<std::size_t>(size);
        }
    }
    if (!sawUnicode) {
        bool anyText = std::any_of(kTextSlots.begin(), kTextSlots.end(), [&](const TextSlot& s) { return (tag.*s.slot).stored.has_value(); }) ||
                       tag.comment.stored.has_value();
        // Without any text frame there is nothing to follow: new text goes in as UTF-16,
        // which every reader shows as typed.
        tag.encodingChoice = anyText ? 0 : 1;
    }
    tag.readEncodingChoice = tag.encodingChoice;
    tag.present = true;
    return true;
}

}  // namespace quenfold
