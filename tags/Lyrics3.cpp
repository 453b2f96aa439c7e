/*
 * Reads, locates, stages, writes and removes a LYRICS3 v2.00 tag that sits just before the ID3v1
 * tag or at the end of the file. Locating works backwards from that trailing end: the 9-byte end
 * marker, then six size digits, then the begin marker that the size points to. Reading walks
 * fields of a 3-letter ID, 5 size digits and data. Known IDs fill the named fields, IND becomes
 * flags, and any other ID is kept in file order. Staging serialises the record into the
 * FileChange's LYRICS3 part, which WriteLYRICS3 and RemoveLYRICS3 then commit; SetLYRICS3Field
 * keeps `size` in step with what staging will write.
 */
#include "Lyrics3.h"

#include "FileChange.h"

#include <cstdio>
#include <cstring>

#include "ID3v1.h"

namespace quenfold {

namespace {

// The largest values that five and six decimal digits can hold: the field size and tag size
// fields.
constexpr std::uint32_t kMaxFieldSize = 99999;
constexpr std::uint32_t kMaxTagSize = 999999;
constexpr std::string_view kBegin = "LYRICSBEGIN";
constexpr std::string_view kEnd = "LYRICS200";

// Offset just past the last byte a LYRICS3 tag may occupy: the file length, less the 128-byte
// ID3v1 tag when one is present.
std::int64_t TrailingEnd(TagFile& file)
{
    return GetFileLength(file) - (HasID3v1(file) ? 128 : 0);
}

// Parses ASCII digits only; empty input or any non-digit gives nullopt, so "00123" gives 123 but
// "00 12" fails. Six digits reach at most 999999, which cannot overflow.
std::optional<std::uint32_t> Decimal(std::span<const std::uint8_t> digits)
{
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (std::uint8_t c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

LYRICS3Field* KnownField(LYRICS3Tag& tag, std::string_view id)
{
    if (id == "LYR") return &tag.lyr;
    if (id == "INF") return &tag.inf;
    if (id == "AUT") return &tag.aut;
    if (id == "EAR") return &tag.ear;
    if (id == "EAL") return &tag.eal;
    if (id == "ETT") return &tag.ett;
    if (id == "IMG") return &tag.img;
    return nullptr;
}

void SetId(std::array<char, 4>& fieldId, std::string_view id)
{
    fieldId.fill('\0');
    std::memcpy(fieldId.data(), id.data(), std::min<std::size_t>(id.size(), 3));
}

// The bytes a field adds to `size`: 8 for the ID and size digits plus its data. A field with no
// data counts 0.
std::uint32_t Contribution(const LYRICS3Field& f) { return f.length() != 0 ? static_cast<std::uint32_t>(f.length()) + 8 : 0; }

// Writes the ID, the size as five zero-padded digits, then the data; for example 42 bytes of LYR
// gives "LYR00042" and the data. Callers keep data within 99999 bytes so the digits fit the
// buffer.
void AppendField(Bytes& out, std::string_view id, std::span<const std::uint8_t> data)
{
    char size[8];
    std::snprintf(size, sizeof size, "%05u", static_cast<unsigned>(data.size()));
    out.insert(out.end(), id.begin(), id.begin() + 3);
    out.insert(out.end(), size, size + 5);
    out.insert(out.end(), data.begin(), data.end());
}

}  // namespace

bool HasLYRICS3(TagFile& file)
{
    std::int64_t end = TrailingEnd(file);
    if (end < 9) {
        return false;
    }
    // The read position is restored afterwards, so callers can probe without losing their place.
    std::int64_t pos = file.Tell();
    char marker[9];
    bool ok = file.Seek(end - 9) && file.ReadExact(marker, 9);
    file.Seek(pos);
    return ok && std::string_view(marker, 9) == kEnd;
}

std::optional<LYRICS3Location> LocateLYRICS3(TagFile& file)
{
    if (!HasLYRICS3(file)) {
        return std::nullopt;
    }
    std::int64_t end = TrailingEnd(file);
    std::int64_t pos = file.Tell();
    // The size digits sit in the 6 bytes before the 9-byte end marker, hence 15. With end 1000 and
    // size 200 the begin marker must be at 785, and `size` spans from that marker through the last
    // field.
    Bytes digits = file.ReadAt(end - 15, 6);
    std::optional<std::uint32_t> size = digits.size() == 6 ? Decimal(digits) : std::nullopt;
    std::optional<LYRICS3Location> found;
    // A size reaching before the file start, or a begin marker that does not match, means no tag
    // is found.
    if (size && end - 15 - static_cast<std::int64_t>(*size) >= 0) {
        std::int64_t begin = end - 15 - *size;
        Bytes marker = file.ReadAt(begin, kBegin.size());
        if (marker.size() == kBegin.size() && std::memcmp(marker.data(), kBegin.data(), kBegin.size()) == 0) {
            found = LYRICS3Location{begin, end, *size};
        }
    }
    file.Seek(pos);
    return found;
}

std::int64_t AudioEndBeforeTrailingTags(TagFile& file)
{
    if (auto where = LocateLYRICS3(file)) {
        return where->begin;
    }
    return TrailingEnd(file);
}

void FreeLYRICS3(LYRICS3Tag& tag) { tag = LYRICS3Tag{}; }

bool ReadLYRICS3(const std::filesystem::path& path, LYRICS3Tag& tag)
{
    TagFile file(path, TagFile::Mode::Read);
    return ReadLYRICS3(file, tag);
}

bool ReadLYRICS3(TagFile& file, LYRICS3Tag& tag)
{
    if (!file.IsOpen()) {
        return false;
    }
    FreeLYRICS3(tag);
    auto where = LocateLYRICS3(file);
    if (!where) {
        return false;
    }
    tag.size = where->size;
    Bytes body = file.ReadAt(where->begin, where->size);
    if (body.size() != where->size) {
        return false;
    }
    // Fields start after the 11-byte begin marker.
    std::size_t pos = kBegin.size();
    while (pos + 8 <= body.size()) {
        std::string_view id(reinterpret_cast<const char*>(body.data() + pos), 3);
        std::optional<std::uint32_t> size = Decimal(std::span(body).subspan(pos + 3, 5));
        // A bad size digit or a field running past the body stops the walk; fields before it are
        // kept and the tag still counts as read.
        if (!size || pos + 8 + *size > body.size()) {
            break;
        }
        std::span<const std::uint8_t> data(body.data() + pos + 8, *size);
        if (id == "IND") {
            SetId(tag.ind.fieldId, id);
            tag.ind.length = *size;
            tag.ind.hasLyrics = data.size() >= 1 && data[0] == '1';
            tag.ind.hasTimestamps = data.size() >= 2 && data[1] == '1';
            // Keeps the bytes after the two flag characters; when IND has fewer than two bytes
            // this is empty.
            tag.ind.extra.assign(data.begin() + std::min<std::ptrdiff_t>(2, data.size()), data.end());
        } else if (LYRICS3Field* field = KnownField(tag, id)) {
            SetId(field->fieldId, id);
            field->data = Bytes(data.begin(), data.end());
        } else {
            LYRICS3OtherField other;
            SetId(other.fieldId, id);
            other.data.assign(data.begin(), data.end());
            tag.others.push_back(std::move(other));
        }
        pos += 8 + *size;
    }
    tag.present = true;
    return true;
}

bool StageLYRICS3(FileChange& change, LYRICS3Tag& tag)
{
    // The IND field is always written with size 00002 and two flag characters. Together with the
    // 11-byte begin marker that makes the 21 bytes SetLYRICS3Field counts.
    Bytes out(kBegin.begin(), kBegin.end());
    out.insert(out.end(), {'I', 'N', 'D', '0', '0', '0', '0', '2'});
    out.push_back(tag.ind.hasLyrics ? '1' : '0');
    out.push_back(tag.ind.hasTimestamps ? '1' : '0');
    const std::pair<const char*, const LYRICS3Field*> fields[] = {
        {"LYR", &tag.lyr}, {"INF", &tag.inf}, {"AUT", &tag.aut}, {"EAR", &tag.ear},
        {"EAL", &tag.eal}, {"ETT", &tag.ett}, {"IMG", &tag.img}};
    // Known fields go in this fixed order, and fields with other IDs follow in the order they are
    // held.
    for (auto [id, field] : fields) {
        // A field read from a file goes back as it was, also an empty one; a field set
        // empty is absent.
        if (!field->data) {
            continue;
        }
        if (field->data->size() > kMaxFieldSize) {
            SetLastChangeError("the LYRICS3 field " + std::string(id) + " is over 99999 bytes, more than the format can hold");
            return false;  // the format cannot express it; cutting it would lose text
        }
        AppendField(out, id, *field->data);
    }
    for (const LYRICS3OtherField& other : tag.others) {
        if (other.data.size() > kMaxFieldSize) {
            SetLastChangeError("a LYRICS3 field is over 99999 bytes, more than the format can hold");
            return false;
        }
        AppendField(out, std::string_view(other.fieldId.data(), 3), other.data);
    }
    if (out.size() > kMaxTagSize) {
        SetLastChangeError("the LYRICS3 tag is over 999999 bytes, more than the format can hold");
        return false;
    }
    // The size digits count everything before them: the begin marker, IND and all fields, but not
    // the digits or the end marker.
    auto size = static_cast<std::uint32_t>(out.size());
    char digits[8];
    std::snprintf(digits, sizeof digits, "%06u", static_cast<unsigned>(size));
    out.insert(out.end(), digits, digits + 6);
    out.insert(out.end(), kEnd.begin(), kEnd.end());

    tag.size = size;
    // A damaged tag (its begin marker not where its size says) counts as no tag: the new
    // one goes after it, and nothing before it is cut.
    change.Lyrics3Part() = std::move(out);
    return true;
}

bool WriteLYRICS3(const std::filesystem::path& path, LYRICS3Tag& tag)
{
    FileChange change;
    // Staging works on a copy, so the caller's record changes only when the commit succeeds.
    LYRICS3Tag staged = tag;
    if (!change.Open(path, true)) {
        SetLastChange(change);
        return false;
    }
    if (!StageLYRICS3(change, staged)) {
        return false;  // the reason is set
    }
    bool ok = change.Commit();
    SetLastChange(change);
    if (ok) {
        tag = std::move(staged);
        tag.present = true;
    }
    return ok;
}

bool RemoveLYRICS3(const std::filesystem::path& path, LYRICS3Tag& tag)
{
    FileChange change;
    bool ok = change.Open(path);
    // An empty LYRICS3 part here means the change found no tag whose markers and size agree.
    if (ok && !change.Lyrics3Part()) {
        SetLastChangeError("the file has no whole LYRICS3 tag");
        return false;
    }
    if (ok) {
        change.Lyrics3Part().reset();
        ok = change.Commit();
    }
    SetLastChange(change);
    if (ok) {
        FreeLYRICS3(tag);
    }
    return ok;
}

bool SetLYRICS3Field(const char* text, std::string_view fieldId, LYRICS3Tag& tag)
{
    if (LYRICS3Field* field = KnownField(tag, fieldId)) {
        // The old contribution is taken out before the field is replaced and the new one added, so
        // `size` stays exact. For example, replacing 10 bytes with 4 lowers it by 6.
        tag.size -= Contribution(*field);
        *field = LYRICS3Field{};
        if (text != nullptr && *text != '\0') {
            SetId(field->fieldId, fieldId);
            field->data = Bytes(text, text + std::strlen(text));
        }
        tag.size += Contribution(*field);
        if (fieldId == "LYR") {
            // On a record without IND, setting LYR also brings the begin marker and IND; the check
            // below then sees IND set and adds nothing more.
            if (tag.ind.length == 0) {
                tag.size += 21;  // begin marker and IND field
            }
            BuildLYRICS3Indication(tag.lyr, tag.ind);
        }
    }
    // The first field set on an empty record also brings the begin marker and the IND
    // field, so that `size` always matches what WriteLYRICS3 will write.
    if (tag.ind.length == 0) {
        BuildLYRICS3Indication(tag.lyr, tag.ind);
        tag.size += 21;
    }
    return true;
}

void BuildLYRICS3Indication(const LYRICS3Field& lyr, LYRICS3Indication& ind)
{
    ind = LYRICS3Indication{};
    SetId(ind.fieldId, "IND");
    ind.length = 2;
    if (!lyr.data) {
        return;
    }
    ind.hasLyrics = true;
    const Bytes& t = *lyr.data;
    // Scans for '[' and tests only the punctuation positions: "[01:23]" matches the short form
    // through ':' at +3 and ']' at +6, and "[01:23:45]" matches the long form. The loop stops at
    // the first match.
    for (std::size_t i = 0; i < t.size() && !ind.hasTimestamps; ++i) {
        if (t[i] != '[') {
            continue;
        }
        bool short_ = i + 6 < t.size() && t[i + 3] == ':' && t[i + 6] == ']';
        bool long_ = i + 9 < t.size() && t[i + 3] == ':' && t[i + 6] == ':' && t[i + 9] == ']';
        ind.hasTimestamps = short_ || long_;
    }
}

}  // namespace quenfold
