#include "ID3v2Writer.h"

#include <algorithm>
#include <cstring>

#include "ID3v1.h"
#include "FileChange.h"
#include "ID3v2Frames.h"
#include "ID3v2Text.h"

namespace quenfold {

namespace {

constexpr std::uint32_t kMaxSyncsafe = 0x0FFFFFFF;

std::size_t UnitOf(std::uint8_t encoding) { return encoding == 1 || encoding == 2 ? 2 : 1; }

void Append(Bytes& out, std::span<const std::uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
void Append(Bytes& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }
void Zeros(Bytes& out, std::size_t n) { out.insert(out.end(), n, 0); }

// The frame-form bytes of a slot string. A display-form string (as read) goes back to the
// slot's encoding; frame-form strings are written as held.
std::optional<Bytes> FrameBytes(const OptBytes& s, TextForm form, std::uint8_t encoding)
{
    if (!s) {
        return Bytes();
    }
    if (form == TextForm::Frame) {
        return *s;
    }
    std::u16string text = DisplayText(s);
    switch (encoding) {
    case 0: return EncodeFrameText(text, 0);
    case 3: return EncodeFrameText(text, 3);
    case 2: return EncodeFrameText(text, 2);
    default: {
        // UTF-16 as it was read: with the mark it was stored with, or none.
        return Utf16Bytes(text);
    }
    }
}

// Converts the display-form strings of one frame together, so that they share an encoding:
// if encoding 0 cannot hold one of them (a U+FFFD read from an undefined byte), the whole
// frame moves to UTF-16.
bool FrameStrings(std::initializer_list<std::pair<const OptBytes*, Bytes*>> strings, TextForm form,
                  std::uint8_t& encoding)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool ok = true;
        for (auto [in, out] : strings) {
            auto bytes = FrameBytes(*in, form, encoding);
            if (!bytes) {
                ok = false;
                break;
            }
            *out = std::move(*bytes);
        }
        if (ok) {
            return true;
        }
        encoding = 1;
    }
    return false;
}

std::size_t BeginFrame(Bytes& out, std::string_view id, std::array<std::uint8_t, 2> flags)
{
    std::size_t start = out.size();
    Append(out, id.substr(0, 4));
    Zeros(out, 4);
    out.push_back(flags[0]);
    out.push_back(flags[1]);
    return start;
}

// Writes the size field of the frame that begins at `start` and returns its full length.
std::size_t EndFrame(int version, Bytes& out, std::size_t start)
{
    auto size = static_cast<std::uint32_t>(out.size() - start - 10);
    if (version == 4) {
        EncodeSyncsafe(size, out.data() + start + 4);
    } else {
        EncodeBigEndian32(size, out.data() + start + 4);
    }
    return out.size() - start;
}

// Parsed frames are written without the additional fields they may have been read with
// (group ID, data length, unsynchronisation), so their format flags are cleared; the
// status flags stay.
std::array<std::uint8_t, 2> BuiltFlags(const ID3v2FrameHeader& h) { return {h.frameFlags[0], 0}; }

bool IsEmpty(const Bytes& b) { return b.empty() || (b[0] == 0 && (b.size() < 2 || b[1] == 0)); }

}  // namespace

std::size_t BuildTextFrame(int version, Bytes& out, const ID3v2TextFrame& slot)
{
    if (!slot.text || slot.text->empty()) {
        return 0;
    }
    std::uint8_t encoding = slot.encoding;
    Bytes text;
    if (!FrameStrings({{&slot.text, &text}}, slot.form, encoding) || text.empty()) {
        return 0;
    }
    std::size_t start = BeginFrame(out, slot.header.Id(), BuiltFlags(slot.header));
    out.push_back(encoding);
    Append(out, text);
    Zeros(out, UnitOf(encoding));
    return EndFrame(version, out, start);
}

std::size_t BuildUrlFrame(int version, Bytes& out, const ID3v2UrlFrame& slot)
{
    bool hasUrl = slot.url && !slot.url->empty() && slot.url->front() != '\0';
    if (!hasUrl && (!slot.description || IsEmpty(*slot.description))) {
        return 0;
    }
    std::uint8_t encoding = slot.encoding;
    Bytes description;
    if (!FrameStrings({{&slot.description, &description}}, slot.form, encoding)) {
        return 0;
    }
    std::size_t start = BeginFrame(out, "WXXX", BuiltFlags(slot.header));
    out.push_back(encoding);
    Append(out, description);
    Zeros(out, UnitOf(encoding));
    if (slot.url) {
        Append(out, std::string_view(*slot.url).substr(0, slot.url->find('\0')));
    }
    out.push_back(0);
    return EndFrame(version, out, start);
}

std::size_t BuildCommentFrame(int version, Bytes& out, const ID3v2CommentFrame& slot)
{
    if ((!slot.description || IsEmpty(*slot.description)) && (!slot.text || IsEmpty(*slot.text))) {
        return 0;
    }
    std::uint8_t encoding = slot.encoding;
    Bytes description;
    Bytes text;
    if (!FrameStrings({{&slot.description, &description}, {&slot.text, &text}}, slot.form, encoding)) {
        return 0;
    }
    std::size_t start = BeginFrame(out, slot.header.Id(), BuiltFlags(slot.header));
    out.push_back(encoding);
    Append(out, std::string_view(slot.language.data(), 3));
    Append(out, description);
    Zeros(out, UnitOf(encoding));
    Append(out, text);
    Zeros(out, UnitOf(encoding));
    return EndFrame(version, out, start);
}

std::size_t BuildSyncedLyricsFrame(int version, Bytes& out, const ID3v2SyncedLyricsFrame& slot)
{
    if (slot.lines.empty()) {
        return 0;
    }
    std::size_t unit = UnitOf(slot.encoding);
    std::size_t start = BeginFrame(out, "SYLT", BuiltFlags(slot.header));
    out.push_back(slot.encoding);
    Append(out, std::string_view(slot.language.data(), 3));
    out.push_back(slot.timeStampFormat);
    out.push_back(slot.contentType);
    Append(out, slot.descriptor);
    Zeros(out, unit);
    for (const ID3v2SyncedText& line : slot.lines) {
        Append(out, line.text);
        Zeros(out, unit);
        Append(out, line.timeStamp);
    }
    return EndFrame(version, out, start);
}

std::size_t BuildPictureFrame(int version, Bytes& out, const ID3v2PictureFrame& p)
{
    if (!p.data) {
        return 0;
    }
    std::uint8_t encoding = p.encoding;
    Bytes description;
    Bytes data;
    if (p.IsLink() && p.form == TextForm::Display) {
        // A link read from a tag goes back as an ISO-8859-1 URL where it can.
        std::u16string link = LinkText(p);
        if (auto latin1 = WideToLatin1(link)) {
            if (!FrameStrings({{&p.description, &description}}, p.form, encoding)) {
                return 0;
            }
            data.assign(latin1->begin(), latin1->end());
        } else {
            const OptBytes link = p.data->ToBytes();
            if (!FrameStrings({{&p.description, &description}, {&link, &data}}, p.form, encoding)) {
                return 0;
            }
        }
    } else {
        if (!FrameStrings({{&p.description, &description}}, p.form, encoding)) {
            return 0;
        }
        if (p.IsLink()) {
            data = p.data->ToBytes();
        }
    }
    std::size_t start = BeginFrame(out, "APIC", BuiltFlags(p.header));
    out.push_back(encoding);
    Append(out, std::string_view(p.mimeType).substr(0, p.mimeType.find('\0')));
    out.push_back(0);
    out.push_back(p.pictureType);
    Append(out, description);
    Zeros(out, UnitOf(encoding));
    Append(out, p.IsLink() ? std::span<const std::uint8_t>(data) : std::span<const std::uint8_t>(*p.data));
    return EndFrame(version, out, start);
}

namespace {

// Unsynchronises every frame of a 2.4 body on its own: the frame gets flag 0x02 and its
// size counts the stuffed bytes. Frames that already carry the flag are stored so.
Bytes UnsyncFrames24(const Bytes& frames)
{
    Bytes out;
    std::size_t pos = 0;
    while (pos + 10 <= frames.size()) {
        std::uint32_t size = DecodeSyncsafe(frames.data() + pos + 4);
        std::span<const std::uint8_t> data(frames.data() + pos + 10, size);
        std::size_t start = out.size();
        out.insert(out.end(), frames.begin() + static_cast<std::ptrdiff_t>(pos),
                   frames.begin() + static_cast<std::ptrdiff_t>(pos + 10));
        if ((frames[pos + 9] & 0x02) != 0) {
            Append(out, data);
        } else {
            Append(out, ApplyUnsync(data));
            // A frame ending in 0xFF would run into the next frame's first byte; a 0x00
            // after it keeps that pair out of sync and is dropped again by every reader.
            if (out.back() == 0xFF) {
                out.push_back(0x00);
            }
            out[start + 9] |= 0x02;
        }
        EncodeSyncsafe(static_cast<std::uint32_t>(out.size() - start - 10), out.data() + start + 4);
        pos += 10 + size;
    }
    return out;
}

// True when some frame of a 2.4 body holds a byte pair that unsynchronisation would change.
bool NeedsUnsync24(const Bytes& frames)
{
    std::size_t pos = 0;
    while (pos + 10 <= frames.size()) {
        std::uint32_t size = DecodeSyncsafe(frames.data() + pos + 4);
        std::span<const std::uint8_t> data(frames.data() + pos + 10, size);
        if ((frames[pos + 9] & 0x02) == 0 && ApplyUnsync(data).size() != data.size()) {
            return true;
        }
        pos += 10 + size;
    }
    return false;
}

}  // namespace

namespace {

// One frame for the list: built by `build` into the form of `version`.
template <typename Build>
void AddBuilt(std::vector<OutFrame>& list, int version, Build build)
{
    Bytes bytes;
    if (build(bytes) == 0) {
        return;
    }
    OutFrame f;
    std::memcpy(f.header.frameId.data(), bytes.data(), 4);
    f.header.frameFlags = {bytes[8], bytes[9]};
    f.data.assign(bytes.begin() + 10, bytes.end());
    f.version = version;
    list.push_back(std::move(f));
}

void AddStored(std::vector<OutFrame>& list, const StoredFrame& s, int version, std::span<const std::uint8_t> tail = {})
{
    list.push_back(OutFrame{s.header, s.data, tail, version});
}

// The tag's frames in the order they are written: the slots, then every other frame. Slots
// that still hold what was read go as they were stored; edited ones are built anew.
std::vector<OutFrame> CollectFrames(const ID3v2Tag& tag, int version)
{
    const int stored = tag.storedVersion != 0 ? tag.storedVersion : version;
    std::vector<OutFrame> list;
    for (const TextSlot& s : kTextSlots) {
        const ID3v2TextFrame& slot = tag.*s.slot;
        if (slot.stored) {
            AddStored(list, *slot.stored, stored);
        } else {
            AddBuilt(list, version, [&](Bytes& b) { return BuildTextFrame(version, b, slot); });
        }
    }
    if (tag.userUrl.stored) {
        AddStored(list, *tag.userUrl.stored, stored);
    } else {
        AddBuilt(list, version, [&](Bytes& b) { return BuildUrlFrame(version, b, tag.userUrl); });
    }
    for (const ID3v2CommentFrame* c : {&tag.comment, &tag.lyrics}) {
        if (c->stored) {
            AddStored(list, *c->stored, stored);
        } else {
            AddBuilt(list, version, [&](Bytes& b) { return BuildCommentFrame(version, b, *c); });
        }
    }
    if (tag.syncedLyrics.stored) {
        AddStored(list, *tag.syncedLyrics.stored, stored);
    } else {
        AddBuilt(list, version, [&](Bytes& b) { return BuildSyncedLyricsFrame(version, b, tag.syncedLyrics); });
    }
    for (const ID3v2PictureFrame& p : tag.pictures) {
        if (p.stored) {
            std::span<const std::uint8_t> tail;
            if (p.stored->pictureFollows && p.data) {
                tail = *p.data;
            }
            AddStored(list, *p.stored, stored, tail);
        } else {
            AddBuilt(list, version, [&](Bytes& b) { return BuildPictureFrame(version, b, p); });
        }
    }
    for (const ID3v2OtherFrame& f : tag.otherFrames) {
        list.push_back(OutFrame{f.header, f.data, {}, stored});
    }
    return list;
}

}  // namespace

namespace {

// Lengthens a built tag with padding to `total` bytes.
bool PadTag(Bytes& tag, std::size_t total)
{
    if (total < tag.size() || total - 10 > kMaxSyncsafe) {
        return false;
    }
    tag.resize(total, 0);
    EncodeSyncsafe(static_cast<std::uint32_t>(total - 10), tag.data() + 6);
    return true;
}

}  // namespace

bool StageID3v2(FileChange& change, ID3v2Tag& tag, std::vector<std::string>* dropped)
{
    const int version = tag.versionChoice == 2 ? 4 : 3;
    const std::int64_t oldEnd = change.HeadLength();
    if (oldEnd < 0) {
        SetLastChangeError("the ID3v2 tag claims more bytes than the file holds; where the audio begins is unknown");
        return false;
    }
    const std::int64_t oldBody = oldEnd > 0 ? oldEnd - 10 : 0;

    std::vector<std::string> lost;
    for (const ID3v2OtherFrame& f : tag.legacyFrames) {
        lost.push_back(std::string(f.header.Id().substr(0, 3)) + " (ID3v2.2 frame without a later counterpart)");
    }
    // Sizes are checked before anything is built: a picture over the limit is not copied.
    std::uint64_t estimate = 0;
    for (const ID3v2PictureFrame& p : tag.pictures) {
        estimate += p.dataLength();
        if (version == 4 && p.dataLength() > kMaxSyncsafe) {
            SetLastChangeError("the APIC frame is over 256 MB, more than ID3v2.4 can hold");
            return false;
        }
    }
    for (const ID3v2OtherFrame& f : tag.otherFrames) {
        estimate += f.data.size() + 10;
    }
    if (estimate > kMaxSyncsafe) {
        SetLastChangeError("the ID3v2 tag would be over 256 MB, more than ID3v2 can hold");
        return false;
    }
    std::vector<OutFrame> list = CollectFrames(tag, version);
    ConvertFrames(list, version, lost);

    std::size_t total = 0;
    for (const OutFrame& f : list) {
        if (version == 4 && f.Size() > kMaxSyncsafe) {
            SetLastChangeError("the " + std::string(f.header.Id()) + " frame is over 256 MB, more than ID3v2.4 can hold");
            return false;
        }
        total += 10 + f.Size();
    }
    if (total > kMaxSyncsafe) {
        SetLastChangeError("the ID3v2 tag would be over 256 MB, more than ID3v2 can hold");
        return false;
    }
    Bytes frames;
    frames.reserve(std::max<std::size_t>(total, static_cast<std::size_t>(oldBody)));
    for (const OutFrame& f : list) {
        std::size_t start = BeginFrame(frames, f.header.Id(), f.header.frameFlags);
        Append(frames, f.data);
        Append(frames, f.tail);
        EndFrame(version, frames, start);
    }

    Bytes body;
    std::uint8_t flags = 0;
    if (tag.unsyncChoice && version == 3) {
        Bytes stuffed = ApplyUnsync(frames);
        if (stuffed.size() > frames.size()) {
            flags = 0x80;
            // A body that ends in FF would sync with what follows: a zero after it is
            // dropped again by every reader.
            if (stuffed.back() == 0xFF) {
                stuffed.push_back(0x00);
            }
            body = std::move(stuffed);
        }
    } else if (tag.unsyncChoice && NeedsUnsync24(frames)) {
        flags = 0x80;
        body = UnsyncFrames24(frames);
    }
    if (flags == 0) {
        body = std::move(frames);
    }
    // Padding (zeros need no unsynchronisation) keeps the tag at least its old size.
    body.resize(std::max<std::size_t>(body.size(), static_cast<std::size_t>(oldBody)), 0);
    if (body.size() > kMaxSyncsafe) {
        SetLastChangeError("the ID3v2 tag would be over 256 MB, more than ID3v2 can hold");
        return false;
    }

    std::uint8_t header[10] = {'I', 'D', '3', static_cast<std::uint8_t>(version), 0, flags, 0, 0, 0, 0};
    EncodeSyncsafe(static_cast<std::uint32_t>(body.size()), header + 6);
    body.insert(body.begin(), std::begin(header), std::end(header));
    const std::size_t written = body.size();
    change.SetHead(std::move(body), PadTag);

    if (!tag.present) {
        std::memcpy(tag.identifier.data(), "ID3", 3);
    }
    tag.version = {static_cast<std::uint8_t>(version), 0};
    tag.flags = flags;
    tag.size = static_cast<std::uint32_t>(written - 10);
    tag.present = true;
    if (dropped != nullptr) {
        *dropped = std::move(lost);
    }
    return true;
}

bool WriteID3v2(const std::filesystem::path& path, ID3v2Tag& tag, std::vector<std::string>* dropped)
{
    FileChange change;
    if (!change.Open(path, true)) {
        SetLastChange(change);
        return false;
    }
    // The record's header fields change only with the file.
    const auto identifier = tag.identifier;
    const auto version = tag.version;
    const auto flags = tag.flags;
    const auto size = tag.size;
    const bool present = tag.present;
    if (!StageID3v2(change, tag, dropped)) {
        return false;
    }
    bool ok = change.Commit();
    SetLastChange(change);
    if (!ok) {
        tag.identifier = identifier;
        tag.version = version;
        tag.flags = flags;
        tag.size = size;
        tag.present = present;
    }
    return ok;
}

bool RemoveID3v2(const std::filesystem::path& path, ID3v2Tag& tag)
{
    FileChange change;
    bool ok = change.Open(path);
    if (ok && change.HeadLength() == 0) {
        SetLastChangeError("the file has no ID3v2 tag");
        return false;
    }
    if (ok && change.HeadLength() < 0) {
        SetLastChangeError("the ID3v2 tag claims more bytes than the file holds; where the audio begins is unknown");
        return false;
    }
    if (ok) {
        // A 2.4 footer belongs to the tag and goes with it.
        change.SetHead(Bytes());
        ok = change.Commit();
    }
    SetLastChange(change);
    if (ok) {
        FreeID3v2(tag);
    }
    return ok;
}

}  // namespace quenfold
