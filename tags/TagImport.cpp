/*
 * Copies the tags of another file into an open document and stages the copied kinds for a save.
 * ImportTagsFrom reads the source's ID3v1, ID3v2 and LYRICS3 tags into local records, replaces
 * each document record whose kind the source holds, and reports those kinds in ImportedKinds;
 * StageTags then adds them to a FileChange in save order.
 */
#include "TagImport.h"

#include <string>

#include "FileChange.h"
#include "ID3v2Reader.h"
#include "ID3v2Writer.h"

namespace quenfold {

namespace {

// A field without data yields an empty string, so the document's field is still set, from empty
// text.
std::string FieldString(const LYRICS3Field& f) { return f.data ? std::string(f.data->begin(), f.data->end()) : std::string(); }

}  // namespace

bool StageTags(FileChange& change, TagDocument& doc, const ImportedKinds& kinds, std::vector<std::string>* dropped,
               std::string& failed)
{
    // ID3v1 is staged without a result check, so failed only ever names ID3v2 or LYRICS3; the
    // first kind that fails ends staging and later kinds are not added.
    if (kinds.id3v1) {
        StageID3v1(change, doc.v1);
    }
    if (kinds.id3v2 && !StageID3v2(change, doc.v2, dropped)) {
        failed = "ID3v2";
        return false;
    }
    if (kinds.lyrics3 && !StageLYRICS3(change, doc.lyrics3)) {
        failed = "LYRICS3";
        return false;
    }
    return true;
}

ImportedKinds ImportTagsFrom(const std::filesystem::path& source, TagDocument& doc)
{
    ImportedKinds kinds;
    ID3v1Tag v1;
    ID3v2Tag v2;
    LYRICS3Tag lyrics3;
    // Read results are not checked; each record's present flag alone decides what is taken.
    ReadID3v1(source, v1);
    ReadID3v2(source, v2);
    ReadLYRICS3(source, lyrics3);

    if (v1.present) {
        ClearID3v1(doc.v1);
        // ID3v1 fields are set by the ID3v2 frame id they stand for; the std::string copy gives
        // FieldText's view a terminating zero for c_str.
        SetID3v1Field(std::string(FieldText(v1.title)).c_str(), "TIT2", doc.v1);
        SetID3v1Field(std::string(FieldText(v1.artist)).c_str(), "TPE1", doc.v1);
        SetID3v1Field(std::string(FieldText(v1.album)).c_str(), "TALB", doc.v1);
        SetID3v1Field(std::string(FieldText(v1.year)).c_str(), "TYER", doc.v1);
        SetID3v1Field(std::string(FieldText(v1.comment)).c_str(), "COMM", doc.v1);
        SetID3v1Field(v1.genre, "TCON", doc.v1);
        SetID3v1Field(v1.track, "TRCK", doc.v1);
        kinds.id3v1 = true;
    }
    if (v2.present) {
        doc.v2 = std::move(v2);
        kinds.id3v2 = true;
    }
    if (lyrics3.present) {
        // The document's LYRICS3 fields are freed first, so only the six text fields below remain.
        FreeLYRICS3(doc.lyrics3);
        const std::pair<const char*, const LYRICS3Field*> fields[] = {
            {"LYR", &lyrics3.lyr}, {"INF", &lyrics3.inf}, {"AUT", &lyrics3.aut},
            {"EAR", &lyrics3.ear}, {"EAL", &lyrics3.eal}, {"ETT", &lyrics3.ett}};
        for (auto [id, field] : fields) {
            SetLYRICS3Field(FieldString(*field).c_str(), id, doc.lyrics3);
        }
        kinds.lyrics3 = true;
    }
    return kinds;
}

}  // namespace quenfold
