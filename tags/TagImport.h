// Taking over the tags of another file, as "copy from file" does.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "ID3v1.h"
#include "ID3v2Model.h"
#include "Lyrics3.h"

namespace quenfold {

// The tag records of one open document.
struct TagDocument {
    ID3v1Tag v1;
    ID3v2Tag v2;
    LYRICS3Tag lyrics3;
};

// Which tag kinds an import took over.
struct ImportedKinds {
    bool id3v1 = false;
    bool id3v2 = false;
    bool lyrics3 = false;
};

class FileChange;
// Puts the tag kinds named into one change of a file, in the order of a save (ID3v1, ID3v2,
// LYRICS3); the change is then made all at once or not at all. False with `failed` naming
// the kind ("ID3v1", "ID3v2", "LYRICS3") and LastChangeError() the reason when a kind cannot
// be built. `dropped` gets the frames a version change leaves out.
bool StageTags(FileChange& change, TagDocument& doc, const ImportedKinds& kinds, std::vector<std::string>* dropped,
               std::string& failed);

// Reads the tags of `source` and takes over each kind it holds into the document: the ID3v1
// fields (the record stays not present: it holds no tag of the document's file), the whole
// ID3v2 record, and the six LYRICS3 text fields (IMG and other fields are not taken). A kind
// the source lacks leaves the document's record as it was.
ImportedKinds ImportTagsFrom(const std::filesystem::path& source, TagDocument& doc);

}  // namespace quenfold
