// The tag library reads files by path: each input is written to one file of the process's
// own, in memory-backed /dev/shm where it exists.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace quenfold::fuzz {

inline std::filesystem::path Scratch(const char* name)
{
    std::filesystem::path folder = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    return folder / ("quenfold-fuzz-" + std::to_string(::getpid()) + "-" + name);
}

inline void WriteInput(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::abort();
    }
    if (size > 0 && std::fwrite(data, 1, size, f) != size) {
        std::abort();
    }
    std::fclose(f);
}

}  // namespace quenfold::fuzz
