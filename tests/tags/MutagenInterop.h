// Runs the mutagen helper script (an independent ID3 implementation) from the tests.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace quenfold::test {

// True when Debian's python3 with mutagen is there; the interoperability tests skip otherwise.
bool MutagenAvailable();
// Writes the helper's fixed set of frames into path with mutagen.
bool MutagenWrite(const std::filesystem::path& path, int version, int encoding);
// Writes one of the helper's named fixtures (a tag as another program writes it, and audio).
bool MutagenFixture(const std::string& name, const std::filesystem::path& path);
// The helper's dump as a map from frame key ("TIT2", "COMM:desc:eng", "version") to its JSON.
std::map<std::string, std::string> MutagenFrames(const std::string& dump);
// The helper's JSON dump of the tag at path, or nullopt when mutagen cannot read it.
std::optional<std::string> MutagenDump(const std::filesystem::path& path);

}  // namespace quenfold::test
