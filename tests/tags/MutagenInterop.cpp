/*
 * Drives an external Python helper script from the tests by building shell command lines and
 * running them with std::system or popen. Each command is the fixed interpreter, the quoted script
 * path under the test source folder, a subcommand (write, fixture or dump) and quoted arguments.
 * An exit status of zero counts as success. Tests call MutagenDump first and pass its text to
 * MutagenFrames.
 */
#include "MutagenInterop.h"

#include <cstdio>
#include <cstdlib>

#include "TestSupport.h"

namespace quenfold::test {

namespace {

const char* kPython = "/usr/bin/python3";


// The script path is quoted, so a source folder with spaces or quotes still reaches the
// interpreter as one argument.
std::string Tool() { return ShellQuote(std::string(QUENFOLD_TEST_SOURCE_DIR) + "/tags/mutagen_tool.py"); }

}  // namespace

bool MutagenAvailable()
{
    std::string cmd = std::string(kPython) + " -c 'import mutagen' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

bool MutagenWrite(const std::filesystem::path& path, int version, int encoding)
{
    std::string cmd = std::string(kPython) + " " + Tool() + " write " + ShellQuote(path.string()) + " " +
                      std::to_string(version) + " " + std::to_string(encoding);
    return std::system(cmd.c_str()) == 0;
}

bool MutagenFixture(const std::string& name, const std::filesystem::path& path)
{
    std::string cmd = std::string(kPython) + " " + Tool() + " fixture " + ShellQuote(name) + " " + ShellQuote(path.string());
    return std::system(cmd.c_str()) == 0;
}

// Splits the dump on newlines and splits each line at its first tab into key and value. For
// example, "TIT2\tX\nversion\tY" gives two entries. Lines without a tab are skipped, a later
// duplicate key overwrites an earlier one, and a last line with no newline is still read.
std::map<std::string, std::string> MutagenFrames(const std::string& dump)
{
    std::map<std::string, std::string> frames;
    std::size_t pos = 0;
    while (pos < dump.size()) {
        std::size_t end = dump.find('\n', pos);
        std::string line = dump.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        std::size_t tab = line.find('\t');
        if (tab != std::string::npos) {
            frames[line.substr(0, tab)] = line.substr(tab + 1);
        }
        pos = end == std::string::npos ? dump.size() : end + 1;
    }
    return frames;
}

std::optional<std::string> MutagenDump(const std::filesystem::path& path)
{
    std::string cmd = std::string(kPython) + " " + Tool() + " dump " + ShellQuote(path.string()) + " 2>/dev/null";
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, n);
    }
    // When the exit status is not zero, whatever was read is discarded.
    return ::pclose(pipe) == 0 ? std::optional(out) : std::nullopt;
}

}  // namespace quenfold::test
