/*
 * Reads and writes the 128-byte ID3v1/ID3v1.1 record at the end of a file, and maps genre codes to
 * rows of a shared name table. Reading checks for "TAG" 128 bytes before the end, copies the
 * fixed-width fields into NUL-terminated arrays and trims their space padding. Writing packs the
 * record back into 128 bytes and hands them to a FileChange, which puts them in place of the
 * trailing tag (or removes it) only on Commit. The SetID3v1Field overloads choose the field by
 * ID3v2 frame ID, so the same edits can be fed to both tag kinds.
 */
#include "ID3v1.h"

#include "FileChange.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quenfold {

namespace {

// Fixed record size. The field offsets used below are title 3, artist 33, album 63, year 93,
// comment 97 and genre 127; ID3v1.1 puts a zero at 125 and the track at 126.
constexpr std::int64_t kTagSize = 128;

// Every caller passes width = N - 1 (30 into 31, 4 into 5), so all stored bytes survive and the
// forced NUL lands just after them, even when the field on disk has no terminator.
template <std::size_t N>
void CopyField(std::array<char, N>& field, const std::uint8_t* src, std::size_t width)
{
    std::memcpy(field.data(), src, width);
    field[N - 1] = '\0';
}

// Trailing spaces are padding as much as NULs are; leading spaces belong to the text.
template <std::size_t N>
void TrimTrailingSpaces(std::array<char, N>& field)
{
    // Scanning starts at the first NUL, so spaces after an embedded NUL are left alone; e.g. "Abc
    // " becomes "Abc", with the two spaces overwritten by NULs.
    std::size_t end = FieldText(field).size();
    while (end > 0 && field[end - 1] == ' ') {
        field[--end] = '\0';
    }
}

// Writes the text up to its first NUL, cut to `width`, and pads the rest with spaces rather than
// NULs; e.g. year "99" is stored as "99" plus two spaces, which TrimTrailingSpaces removes again
// on the next read.
template <std::size_t N>
void PutField(std::uint8_t* dst, const std::array<char, N>& field, std::size_t width)
{
    std::string_view text = FieldText(field);
    std::size_t n = std::min(text.size(), width);
    std::memcpy(dst, text.data(), n);
    std::memset(dst + n, ' ', width - n);
}

template <std::size_t N>
void SetText(std::array<char, N>& field, const char* text)
{
    // The last byte is never written, so the field stays terminated; a long text is cut at
    // the byte limit even inside a double-byte character, as the format only counts bytes.
    std::size_t n = std::min(std::strlen(text), N - 1);
    // The whole array is cleared first, so bytes of a longer earlier text cannot reappear after a
    // shorter new one.
    std::fill(field.begin(), field.end(), '\0');
    std::memcpy(field.data(), text, n);
}

}  // namespace

std::int64_t GetFileLength(TagFile& file)
{
    // A negative size from TagFile counts as an empty file, which makes HasID3v1 answer false.
    std::int64_t length = file.Size();
    return length < 0 ? 0 : length;
}

bool HasID3v1(TagFile& file)
{
    std::int64_t length = GetFileLength(file);
    // A file shorter than one record has no room for a tag, and this check also keeps the seek
    // below from going before the start.
    if (length < kTagSize) {
        return false;
    }
    // The position is saved and restored even when the seek or read fails, so a caller in the
    // middle of reading is not disturbed.
    std::int64_t pos = file.Tell();
    char id[3] = {};
    bool ok = file.Seek(length - kTagSize) && file.ReadExact(id, 3);
    file.Seek(pos);
    return ok && std::memcmp(id, "TAG", 3) == 0;
}

void ClearID3v1(ID3v1Tag& tag) { tag = ID3v1Tag{}; }

bool ReadID3v1(const std::filesystem::path& path, ID3v1Tag& tag)
{
    TagFile file(path, TagFile::Mode::Read);
    return ReadID3v1(file, tag);
}

bool ReadID3v1(TagFile& file, ID3v1Tag& tag)
{
    // HasID3v1 is checked before anything touches `tag`, which is what leaves the record unchanged
    // when there is no tag. After a successful read the file position is at the end of the file.
    if (!file.IsOpen() || !HasID3v1(file)) {
        return false;
    }
    std::uint8_t raw[kTagSize];
    if (!file.Seek(GetFileLength(file) - kTagSize) || !file.ReadExact(raw, kTagSize)) {
        return false;
    }
    // Cleared only once the 128 bytes are in hand, so values such as hasTrack from a previous tag
    // do not carry over.
    ClearID3v1(tag);
    std::memcpy(tag.tagId.data(), raw, 3);
    CopyField(tag.title, raw + 3, 30);
    CopyField(tag.artist, raw + 33, 30);
    CopyField(tag.album, raw + 63, 30);
    CopyField(tag.year, raw + 93, 4);
    CopyField(tag.comment, raw + 97, 30);
    tag.genre = raw[127];
    // Byte 125 zero marks ID3v1.1 even when the track is 0, because writers pad the comment
    // with zeros; the comment then ends there.
    if (raw[125] == 0) {
        tag.track = raw[126];
        tag.hasTrack = true;
    }
    // Trimming removes the space padding that PutField writes, so a text survives a write and a
    // re-read unchanged.
    TrimTrailingSpaces(tag.title);
    TrimTrailingSpaces(tag.artist);
    TrimTrailingSpaces(tag.album);
    TrimTrailingSpaces(tag.year);
    TrimTrailingSpaces(tag.comment);
    tag.present = true;
    return true;
}

// Builds the record from scratch in a zero-filled buffer. A tag that was never read gets the "TAG"
// marker, while one read from a file keeps its own three bytes. When set, the track overwrites the
// last two bytes of the 30-byte comment, leaving 28 comment bytes. Nothing reaches the file until
// the change is committed.
void StageID3v1(FileChange& change, ID3v1Tag& tag)
{
    if (!tag.present) {
        std::memcpy(tag.tagId.data(), "TAG", 3);
    }
    Bytes raw(kTagSize, 0);
    std::memcpy(raw.data(), tag.tagId.data(), 3);
    PutField(raw.data() + 3, tag.title, 30);
    PutField(raw.data() + 33, tag.artist, 30);
    PutField(raw.data() + 63, tag.album, 30);
    PutField(raw.data() + 93, tag.year, 4);
    PutField(raw.data() + 97, tag.comment, 30);
    raw[127] = tag.genre;
    if (tag.hasTrack) {
        raw[125] = 0;
        raw[126] = tag.track;
    }
    change.ID3v1Part() = std::move(raw);
}

bool WriteID3v1(const std::filesystem::path& path, ID3v1Tag& tag)
{
    FileChange change;
    // Works on a copy, so on any failure the caller's record (its present flag included) stays as
    // it was; the copy is handed back only after Commit succeeds.
    ID3v1Tag staged = tag;
    // `true` lets Open create a missing file, which then holds only the 128 bytes.
    bool ok = change.Open(path, true);
    if (ok) {
        StageID3v1(change, staged);
        ok = change.Commit();
    }
    // Recorded whether Open or Commit failed, so LastChangeError gives the reason either way.
    SetLastChange(change);
    if (ok) {
        tag = staged;
        tag.present = true;
    }
    return ok;
}

bool RemoveID3v1(const std::filesystem::path& path, ID3v1Tag& tag)
{
    FileChange change;
    bool ok = change.Open(path);
    // After a successful Open the part holds the file's trailing ID3v1 tag, so an empty part means
    // there is nothing to remove.
    if (ok && !change.ID3v1Part()) {
        SetLastChangeError("the file has no ID3v1 tag");
        return false;
    }
    if (ok) {
        // An empty part tells Commit to leave no ID3v1 tag, which shortens the file by 128 bytes.
        change.ID3v1Part().reset();
        ok = change.Commit();
    }
    SetLastChange(change);
    if (ok) {
        ClearID3v1(tag);
    }
    return ok;
}

// Only a null text gives false; an unknown frame ID changes nothing but still returns true. A text
// longer than the field is cut, e.g. 40 bytes of title keep the first 30.
bool SetID3v1Field(const char* text, std::string_view frameId, ID3v1Tag& tag)
{
    if (text == nullptr) {
        return false;
    }
    if (frameId == "TIT2") {
        SetText(tag.title, text);
    } else if (frameId == "TPE1") {
        SetText(tag.artist, text);
    } else if (frameId == "TALB") {
        SetText(tag.album, text);
    } else if (frameId == "TYER") {
        SetText(tag.year, text);
    } else if (frameId == "COMM") {
        SetText(tag.comment, text);
    }
    return true;
}

bool SetID3v1Field(int number, std::string_view frameId, ID3v1Tag& tag)
{
    if (frameId == "TRCK") {
        // Only the low byte is kept, so 300 stores 44. A number of 0 clears hasTrack, and
        // StageID3v1 then leaves bytes 125-126 to the comment.
        tag.track = static_cast<std::uint8_t>(number & 0xFF);
        tag.hasTrack = number != 0;
    } else if (frameId == "TCON") {
        tag.genre = static_cast<std::uint8_t>(number & 0xFF);
    }
    return number != 0;
}

// The genre lists show row indexes, not codes. Row 0 is the empty entry for code 255, and lookups
// by code go through GenreRowForCode.
const std::array<GenreRow, 193> GenreTable = {{
    GenreRow{255, ""},
    GenreRow{123, "A capella"},
    GenreRow{148, "Abstract"},
    GenreRow{34, "Acid"},
    GenreRow{74, "Acid Jazz"},
    GenreRow{73, "Acid Punk"},
    GenreRow{99, "Acoustic"},
    GenreRow{133, "Afro-punk"},
    GenreRow{40, "Alt. Rock"},
    GenreRow{20, "Alternative"},
    GenreRow{26, "Ambient"},
    GenreRow{145, "Anime"},
    GenreRow{149, "Art Rock"},
    GenreRow{184, "Audio theatre"},
    GenreRow{183, "Audiobook"},
    GenreRow{90, "Avantgarde"},
    GenreRow{116, "Ballad"},
    GenreRow{150, "Baroque"},
    GenreRow{41, "Bass"},
    GenreRow{135, "Beat"},
    GenreRow{85, "Bebob"},
    GenreRow{151, "Bhangra"},
    GenreRow{96, "Big Band"},
    GenreRow{152, "Big beat"},
    GenreRow{138, "Black Metal"},
    GenreRow{89, "Bluegrass"},
    GenreRow{0, "Blues"},
    GenreRow{107, "Booty Bass"},
    GenreRow{153, "Breakbeat"},
    GenreRow{132, "BritPop"},
    GenreRow{65, "Cabaret"},
    GenreRow{88, "Celtic"},
    GenreRow{104, "Chamber Music"},
    GenreRow{102, "Chanson"},
    GenreRow{154, "Chillout"},
    GenreRow{97, "Chorus"},
    GenreRow{136, "Christian gangsta rap"},
    GenreRow{61, "Christian Rap"},
    GenreRow{141, "Christian Rock"},
    GenreRow{1, "Classic Rock"},
    GenreRow{32, "Classical"},
    GenreRow{112, "Club"},
    GenreRow{128, "Club-House"},
    GenreRow{57, "Comedy"},
    GenreRow{140, "Contemporary Christian"},
    GenreRow{2, "Country"},
    GenreRow{139, "Crossover"},
    GenreRow{58, "Cult"},
    GenreRow{3, "Dance"},
    GenreRow{125, "Dance Hall"},
    GenreRow{50, "Darkwave（英語版）"},
    GenreRow{22, "Death Metal"},
    GenreRow{4, "Disco"},
    GenreRow{155, "Downtempo"},
    GenreRow{55, "Dream"},
    GenreRow{127, "Drum & Bass"},
    GenreRow{122, "Drum Solo"},
    GenreRow{156, "Dub"},
    GenreRow{189, "Dubstep"},
    GenreRow{120, "Duet"},
    GenreRow{98, "Easy Listening"},
    GenreRow{157, "EBM"},
    GenreRow{158, "Eclectic"},
    GenreRow{159, "Electro"},
    GenreRow{160, "Electroclash"},
    GenreRow{52, "Electronic"},
    GenreRow{161, "Emo"},
    GenreRow{48, "Ethnic"},
    GenreRow{124, "Euro-House"},
    GenreRow{25, "Euro-Techno"},
    GenreRow{54, "Eurodance"},
    GenreRow{162, "Experimental"},
    GenreRow{84, "Fast Fusion"},
    GenreRow{80, "Folk"},
    GenreRow{81, "Folk-Rock"},
    GenreRow{115, "Folklore"},
    GenreRow{119, "Freestyle"},
    GenreRow{5, "Funk"},
    GenreRow{30, "Fusion"},
    GenreRow{188, "G-Funk"},
    GenreRow{36, "Game"},
    GenreRow{59, "Gangsta"},
    GenreRow{163, "Garage"},
    GenreRow{190, "Garage Rock"},
    GenreRow{164, "Global"},
    GenreRow{126, "Goa"},
    GenreRow{38, "Gospel"},
    GenreRow{49, "Gothic"},
    GenreRow{91, "Gothic Rock"},
    GenreRow{6, "Grunge"},
    GenreRow{79, "Hard Rock"},
    GenreRow{129, "Hardcore"},
    GenreRow{137, "Heavy Metal"},
    GenreRow{7, "Hip-Hop"},
    GenreRow{35, "House"},
    GenreRow{100, "Humour"},
    GenreRow{165, "IDM"},
    GenreRow{166, "Illbient"},
    GenreRow{131, "Indie"},
    GenreRow{187, "Indie-Rock"},
    GenreRow{19, "Industrial"},
    GenreRow{167, "Industro-Goth"},
    GenreRow{33, "Instrumental"},
    GenreRow{46, "Instrumental pop"},
    GenreRow{47, "Instrumental rock（英語版）"},
    GenreRow{168, "Jam Band"},
    GenreRow{8, "Jazz"},
    GenreRow{29, "Jazz-funk"},
    GenreRow{146, "JPop"},
    GenreRow{63, "Jungle"},
    GenreRow{169, "Krautrock"},
    GenreRow{86, "Latin"},
    GenreRow{170, "Leftfield"},
    GenreRow{71, "Lo-Fi"},
    GenreRow{171, "Lounge"},
    GenreRow{172, "Math Rock"},
    GenreRow{45, "Meditative"},
    GenreRow{142, "Merengue"},
    GenreRow{9, "Metal"},
    GenreRow{77, "Musical"},
    GenreRow{82, "National Folk（英語版）"},
    GenreRow{64, "Native American"},
    GenreRow{182, "Neoclassical"},
    GenreRow{185, "Neue Deutsche Welle"},
    GenreRow{10, "New Age"},
    GenreRow{173, "New Romantic"},
    GenreRow{66, "New Wave"},
    GenreRow{39, "Noise"},
    GenreRow{174, "Nu-Breakz"},
    GenreRow{11, "Oldies"},
    GenreRow{103, "Opera"},
    GenreRow{12, "Other（その他）"},
    GenreRow{186, "Podcast"},
    GenreRow{75, "Polka"},
    GenreRow{134, "Polsk Punk"},
    GenreRow{13, "Pop"},
    GenreRow{53, "Pop-folk"},
    GenreRow{62, "Pop/Funk"},
    GenreRow{109, "Porn Groove"},
    GenreRow{175, "Post-Punk"},
    GenreRow{176, "Post-Rock"},
    GenreRow{117, "Power Ballad"},
    GenreRow{23, "Pranks（英語版）"},
    GenreRow{108, "Primus"},
    GenreRow{92, "Progressive Rock"},
    GenreRow{191, "Psybient"},
    GenreRow{67, "Psychedelic"},
    GenreRow{93, "Psychedelic Rock"},
    GenreRow{177, "Psytrance"},
    GenreRow{43, "Punk"},
    GenreRow{121, "Punk Rock"},
    GenreRow{14, "R&B"},
    GenreRow{15, "Rap"},
    GenreRow{68, "Rave（英語版）"},
    GenreRow{16, "Reggae"},
    GenreRow{76, "Retro"},
    GenreRow{87, "Revival"},
    GenreRow{118, "Rhythmic Soul"},
    GenreRow{17, "Rock"},
    GenreRow{78, "Rock & Roll"},
    GenreRow{143, "Salsa"},
    GenreRow{114, "Samba"},
    GenreRow{110, "Satire"},
    GenreRow{178, "Shoegaze"},
    GenreRow{69, "Showtunes"},
    GenreRow{21, "Ska"},
    GenreRow{111, "Slow Jam"},
    GenreRow{95, "Slow Rock"},
    GenreRow{105, "Sonata"},
    GenreRow{42, "Soul"},
    GenreRow{37, "Sound Clip（英語版）"},
    GenreRow{24, "Soundtrack"},
    GenreRow{56, "Southern Rock"},
    GenreRow{179, "Space Rock"},
    GenreRow{44, "Space（英語版）"},
    GenreRow{101, "Speech"},
    GenreRow{83, "Swing"},
    GenreRow{94, "Symphonic Rock"},
    GenreRow{106, "Symphony"},
    GenreRow{147, "Synthpop"},
    GenreRow{113, "Tango"},
    GenreRow{18, "Techno"},
    GenreRow{51, "Techno-Industrial"},
    GenreRow{130, "Terror"},
    GenreRow{144, "Thrash Metal"},
    GenreRow{60, "Top 40"},
    GenreRow{70, "Trailer"},
    GenreRow{31, "Trance"},
    GenreRow{72, "Tribal（英語版）"},
    GenreRow{27, "Trip-Hop"},
    GenreRow{180, "Trop Rock"},
    GenreRow{28, "Vocal"},
    GenreRow{181, "World Music"},
}};

int GenreRowForCode(int code)
{
    // Linear search that returns the first row holding the code; e.g. 255 gives row 0, and a code
    // with no row gives -1.
    for (std::size_t i = 0; i < GenreTable.size(); ++i) {
        if (GenreTable[i].code == code) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string_view GenreName(int code)
{
    int row = GenreRowForCode(code);
    // Code 255 yields row 0's empty name, the same result as a code with no row, so an empty view
    // does not tell the two apart.
    return row < 0 ? std::string_view() : std::string_view(GenreTable[row].name);
}

}  // namespace quenfold
