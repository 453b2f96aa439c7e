// Runs the built quenfold-tag from the tests.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace quenfold::test {

struct Result {
    int exit = -1;
    std::string out;
    std::string err;
};

// Runs the tool with `args`; its standard error goes through a file in `dir`.
inline Result RunTool(const std::vector<std::string>& args, const std::filesystem::path& dir)
{
    std::string cmd = ShellQuote(QUENFOLD_TAG_TOOL);
    for (const std::string& a : args) {
        cmd += ' ';
        cmd += ShellQuote(a);
    }
    cmd += " 2>";
    cmd += ShellQuote((dir / "stderr.txt").string());
    Result r;
    FILE* pipe = ::popen(cmd.c_str(), "r");
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        r.out.append(buffer, n);
    }
    int status = ::pclose(pipe);
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(dir / "stderr.txt");
    r.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    return r;
}

}  // namespace quenfold::test
