#include "MutagenInterop.h"

#include <cstdio>
#include <cstdlib>

#include "TestSupport.h"

namespace quenfold::test {

namespace {

const char* kPython = "/usr/bin/python3";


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
    return ::pclose(pipe) == 0 ? std::optional(out) : std::nullopt;
}

}  // namespace quenfold::test
