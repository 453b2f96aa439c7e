#include "ID3v2Reader.h"

#include <algorithm>
#include <cstring>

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
    slot.text = ToDisplay(data.subspan(1), slot.encoding);
}

namespace {

// The description that opens COMM, USLT, WXXX and APIC data at `pos`; returns the offset of
// what follows it. A zero byte right after the terminator of a single-byte description is
// skipped too, as some writers put two.
std::size_t ReadDescription(Span data, std::size_t pos, std::uint8_t encoding, OptBytes& out)
{
    std::size_t next = 0;
    Span stored = TerminatedString(data.subspan(pos), UnitOf(encoding), next);
    out = ToDisplay(stored, encoding);
    pos += next;
    if (UnitOf(encoding) == 1 && pos < data.size() && data[pos] == 0) {
        ++pos;
    }
    return pos;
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
    std::string_view url = Chars(data.subspan(pos));
    slot.url = std::string(url.substr(0, url.find('\0')));
}

bool ParsePictureFrame(int, std::array<ID3v2PictureFrame, kPictureTypes>& pictures, Span data,
                       const ID3v2FrameHeader& header)
{
    ID3v2PictureFrame frame;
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
    pos = ReadDescription(data, pos, frame.encoding, frame.description);
    Span rest = data.subspan(std::min(pos, data.size()));
    if (frame.IsLink()) {
        frame.data = ToDisplay(rest, frame.encoding);
    } else {
        frame.data = Bytes(rest.begin(), rest.end());
    }
    if (frame.pictureType >= kPictureTypes) {
        return false;
    }
    pictures[frame.pictureType] = std::move(frame);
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
    if (unit == 1 && pos < data.size() && data[pos] == 0) {
        ++pos;
    }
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

bool ReadID3v2(const std::filesystem::path& path, ID3v2Tag& tag)
{
    TagFile file(path, TagFile::Mode::Read);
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
    if ((header[3] != 3 && header[3] != 4) || header[4] != 0) {
        return false;
    }
    const int version = header[3];
    tag.versionChoice = version == 3 ? 1 : 2;
    tag.size = DecodeSyncsafe(header + 6);

    // Only what the file really holds is read, whatever the header claims.
    Bytes body = file.ReadAt(10, tag.size);
    file.Close();
    const bool tagUnsync = (tag.flags & 0x80) != 0;
    if (tagUnsync) {
        tag.unsyncChoice = true;
        // Version 2.3 unsynchronises the whole body; in 2.4 the flag means that every frame
        // is unsynchronised on its own, and frame sizes count the stored bytes.
        if (version == 3) {
            RemoveUnsync(body);
            tag.size = static_cast<std::uint32_t>(body.size());
        }
    }
    Span all(body);
    std::size_t pos = (tag.flags & 0x40) != 0 ? ReadExtendedHeader(tag, all, version) : 0;

    while (pos + 11 <= all.size()) {
        Span raw = all.subspan(pos, 10);
        // Padding, data that is not a frame ID, or an ID of a family this program does not
        // take (X..., N...: experimental and non-standard frames) ends the walk.
        if (!ValidFrameId(raw) || std::string_view("ACEGILMOPRSTUW").find(static_cast<char>(raw[0])) == std::string_view::npos) {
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
        Span stored = all.subspan(pos + 10, static_cast<std::size_t>(size));
        const std::uint8_t format = raw[9];

        // Strip the additional fields and frame unsynchronisation; a frame too short for
        // the fields its flags announce has no data. Only unsynchronised frames are copied.
        Bytes unsynced;
        Span data;
        bool encoded = false;  // compressed or encrypted: never decoded
        if (version == 3) {
            std::size_t skip = ((format & 0x80) ? 4 : 0) + ((format & 0x40) ? 1 : 0) + ((format & 0x20) ? 1 : 0);
            encoded = (format & 0xC0) != 0;
            data = stored.subspan(std::min(skip, stored.size()));
        } else {
            data = stored.subspan(std::min<std::size_t>((format & 0x40) ? 1 : 0, stored.size()));
            if ((format & 0x02) != 0 || tagUnsync) {
                unsynced.assign(data.begin(), data.end());
                RemoveUnsync(unsynced);
                data = unsynced;
            }
            std::size_t extra = ((format & 0x01) ? 4 : 0) + ((format & 0x04) ? 1 : 0);
            data = data.subspan(std::min(extra, data.size()));
            encoded = (format & 0x0C) != 0;
        }

        std::string_view id = fh.Id();
        ID3v2TextFrame* textSlot = TextSlotFor(tag, id);
        // Compressed or encrypted frames are kept as stored: parsing their bytes as text
        // would turn them into garbage that the next save writes back uncompressed.
        if (encoded) {
            textSlot = nullptr;
        }
        if (!encoded && textSlot != nullptr) {
            ParseTextFrame(version, *textSlot, data, fh);
            tag.encodingChoice = textSlot->encoding;
        } else if (!encoded && id == "COMM") {
            ParseCommentFrame(version, tag.comment, data, fh);
            tag.encodingChoice = tag.comment.encoding;
        } else if (!encoded && id == "USLT") {
            ParseCommentFrame(version, tag.lyrics, data, fh);
        } else if (!encoded && id == "WXXX") {
            ParseUrlFrame(version, tag.userUrl, data, fh);
        } else if (!encoded && id == "SYLT") {
            ParseSyncedLyricsFrame(version, tag.syncedLyrics, data, fh);
        } else if (!encoded && id == "APIC") {
            ParsePictureFrame(version, tag.pictures, data, fh);
        } else {
            ID3v2FrameHeader kept = fh;
            // A 2.4 frame unsynchronised by the tag's flag alone keeps that fact in its own
            // flags, so that it stays readable when written into a tag without the flag.
            if (version == 4 && tagUnsync) {
                kept.frameFlags[1] |= 0x02;
            }
            KeepOtherFrame(version, tag.otherFrames, stored, kept);
        }
        ++tag.frameCount;
        pos += 10 + static_cast<std::size_t>(size);
    }
    tag.present = true;
    return true;
}

}  // namespace quenfold
