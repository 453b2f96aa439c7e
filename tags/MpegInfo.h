// Facts about the MPEG audio stream: the first frame header, the Xing VBR header, the
// audio size and the playing time. Read only.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "TagFile.h"

namespace quenfold {

struct MpegInfo {
    std::uint32_t header = 0;  // the four header bytes, the first one most significant
    int versionIndex = 0;      // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
    int layerIndex = 0;        // 0 Layer III, 1 Layer II, 2 Layer I
    bool crcProtected = false;
    int bitrateIndex = 0;
    std::uint32_t bitrate = 0;  // kbit/s; the VBR average when a Xing header allows
    std::uint32_t sampleRate = 0;
    bool padding = false;
    bool privateBit = false;
    int channelMode = 0;
    const char* channelModeName = "";
    int modeExtension = 0;
    int modeExtensionValue = 0;
    int copyrighted = 0;
    int original = 0;
    int emphasis = 0;
    const char* emphasisName = "";
    std::array<char, 4> vbrId{};  // "Xing", "Info" (constant bit rate) or "VBRI" when found
    std::uint32_t vbrFlags = 0;
    std::uint32_t vbrFrames = 0;
    std::uint32_t vbrBytes = 0;
    std::array<std::uint8_t, 100> vbrToc{};
    std::uint32_t vbrQuality = 0;
    std::int64_t dataSize = 0;  // bytes of audio: the file less all its tags
    std::uint32_t frameLength = 0;
    std::uint32_t frameCount = 0;  // 0 when the frame length is unknown
    double frameDuration = 0;      // milliseconds
    std::uint32_t playTime = 0;    // whole seconds

    bool HasFrameHeaderInfo() const { return vbrId[0] != 0; }
    // A variable-bit-rate header: LAME's "Info" header marks a constant bit rate.
    bool HasVbr() const { return HasFrameHeaderInfo() && std::string_view(vbrId.data(), 4) != "Info"; }
};

// Zeroes the record and analyses the file; true when a frame header was found. The record
// holds at least dataSize once the file could be opened.
bool ReadMpegInfo(const std::filesystem::path& path, MpegInfo& info);
// The same through a file already open for reading.
bool ReadMpegInfo(TagFile& file, MpegInfo& info);
// The frame search from the file's position (the start of the audio) to the end of the
// audio, and the derived values.
bool ScanMpegFrames(TagFile& file, MpegInfo& info);

// Samples per frame of a version and layer index.
int SamplesPerFrame(int versionIndex, int layerIndex);

}  // namespace quenfold
