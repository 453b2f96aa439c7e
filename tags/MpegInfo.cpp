#include "MpegInfo.h"

#include <cstring>

#include "ID3v1.h"
#include "ID3v2Model.h"
#include "Lyrics3.h"

namespace quenfold {

namespace {

// kbit/s by [row][index]; rows: MPEG-1 L I, L II, L III, MPEG-2 L I, MPEG-2/2.5 L II and III.
constexpr std::uint32_t kBitrates[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};

std::uint32_t Bitrate(int versionIndex, int layerIndex, int index)
{
    int row;
    if (versionIndex == 3) {
        row = 2 - layerIndex;  // Layer I row 0, II row 1, III row 2
    } else if (versionIndex == 2 && layerIndex == 2) {
        row = 3;
    } else {
        row = 4;  // MPEG-2 Layers II/III, and every layer of MPEG-2.5
    }
    return kBitrates[row][index];
}

std::uint32_t SampleRate(int versionIndex, int index)
{
    static constexpr std::uint32_t kRates[4][3] = {
        {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    return kRates[versionIndex][index];
}

constexpr const char* kChannelModeNames[4] = {"stereo", "joint stereo", "dual channel", "monaural"};
constexpr const char* kEmphasisNames[4] = {"none", "50/15 microsecs", "reserved", "CCITT J 17"};

int ModeExtensionValue(int layerIndex, int modeExtension)
{
    static constexpr int kLayer2[4] = {0, 4, 8, 16};
    static constexpr int kOthers[4] = {4, 8, 12, 16};
    return layerIndex == 1 ? kLayer2[modeExtension] : kOthers[modeExtension];
}

// The byte-wise frame search reads through a buffer of its own.
class ByteStream {
public:
    explicit ByteStream(TagFile& file) : file_(file), pos_(file.Tell()) {}
    // The byte at an absolute offset, -1 past the end of the file.
    int At(std::int64_t offset)
    {
        if (offset < start_ || offset >= start_ + static_cast<std::int64_t>(buffer_.size())) {
            // The first frame usually starts right away: read a little first, more as the
            // search goes on.
            start_ = offset;
            buffer_ = file_.ReadAt(offset, chunk_);
            chunk_ = std::min<std::size_t>(chunk_ * 4, 256 * 1024);
            if (buffer_.empty()) {
                return -1;
            }
        }
        return buffer_[static_cast<std::size_t>(offset - start_)];
    }
    std::int64_t Start() const { return pos_; }

private:
    TagFile& file_;
    std::int64_t pos_;
    std::int64_t start_ = 0;
    std::size_t chunk_ = 4096;
    Bytes buffer_;
};

std::uint32_t BigEndian(const Bytes& b, std::size_t at) { return DecodeBigEndian32(b.data() + at); }

// Where the Xing header stands after the 4-byte frame header: behind the side information,
// which is shorter for MPEG-2 and 2.5 and for single-channel streams.
int XingOffset(int versionIndex, int channelMode)
{
    bool mono = channelMode == 3;
    if (versionIndex == 3) {
        return mono ? 17 : 32;
    }
    return mono ? 9 : 17;
}

}  // namespace

int SamplesPerFrame(int versionIndex, int layerIndex)
{
    if (layerIndex == 2) {
        return 384;
    }
    if (layerIndex == 1) {
        return 1152;
    }
    return versionIndex == 3 ? 1152 : 576;
}

bool ReadMpegInfo(const std::filesystem::path& path, MpegInfo& info)
{
    TagFile file(path, TagFile::Mode::Read);
    return ReadMpegInfo(file, info);
}

bool ReadMpegInfo(TagFile& file, MpegInfo& info)
{
    info = MpegInfo{};
    if (!file.IsOpen()) {
        return false;
    }
    std::int64_t length = GetFileLength(file);
    std::int64_t v1 = HasID3v1(file) ? 128 : 0;
    // The ID3v2 tag with its 2.4 footer; a tag that claims more than the file leaves no audio.
    std::int64_t v2 = ID3v2Extent(file);
    if (v2 < 0) {
        v2 = length;
    }
    std::int64_t lyrics = 0;
    if (auto where = LocateLYRICS3(file)) {
        lyrics = where->end - where->begin;
    }
    info.dataSize = std::max<std::int64_t>(0, length - v1 - v2 - lyrics);
    file.Seek(v2);
    return ScanMpegFrames(file, info);
}

bool ScanMpegFrames(TagFile& file, MpegInfo& info)
{
    ByteStream in(file);
    const std::int64_t start = in.Start();
    // The search covers the whole audio, however large the tag before it.
    const std::int64_t limit = start + info.dataSize;
    std::int64_t pos = start;
    bool found = false;
    while (pos < limit - 1) {
        int b1 = in.At(pos);
        if (b1 < 0) {
            return false;
        }
        if (b1 != 0xFF) {
            ++pos;
            continue;
        }
        int b2 = in.At(pos + 1);
        if (b2 < 0) {
            return false;
        }
        if ((b2 & 0xE0) != 0xE0 || ((b2 >> 3) & 3) == 1 || ((b2 >> 1) & 3) == 0) {
            pos += 2;
            continue;
        }
        int b3 = in.At(pos + 2);
        if (b3 < 0) {
            return false;
        }
        if ((b3 >> 4) == 0 || (b3 >> 4) == 15 || ((b3 >> 2) & 3) == 3) {
            ++pos;  // byte 2 may itself start a header
            continue;
        }
        found = true;
        break;
    }
    if (!found) {
        return false;
    }
    int b2 = in.At(pos + 1);
    int b3 = in.At(pos + 2);
    int b4 = in.At(pos + 3);
    if (b4 < 0) {
        return false;
    }
    info.header = (0xFFu << 24) | (static_cast<std::uint32_t>(b2) << 16) | (static_cast<std::uint32_t>(b3) << 8) |
                  static_cast<std::uint32_t>(b4);
    info.versionIndex = (b2 >> 3) & 3;
    info.layerIndex = ((b2 >> 1) & 3) - 1;
    info.crcProtected = (b2 & 1) == 0;
    info.bitrateIndex = b3 >> 4;
    info.bitrate = Bitrate(info.versionIndex, info.layerIndex, info.bitrateIndex);
    info.sampleRate = SampleRate(info.versionIndex, (b3 >> 2) & 3);
    info.padding = (b3 & 2) != 0;
    info.privateBit = (b3 & 1) != 0;
    info.channelMode = b4 >> 6;
    info.channelModeName = kChannelModeNames[info.channelMode];
    info.modeExtension = (b4 >> 4) & 3;
    info.modeExtensionValue = ModeExtensionValue(info.layerIndex, info.modeExtension);
    info.copyrighted = (b4 >> 3) & 1;
    info.original = (b4 >> 2) & 1;
    info.emphasis = b4 & 3;
    info.emphasisName = kEmphasisNames[info.emphasis];

    const std::uint32_t padding = info.padding ? 1 : 0;
    const std::uint32_t rate = info.sampleRate;
    // Layer III frames of MPEG-2 and 2.5 hold half the samples of MPEG-1 frames; Layer II
    // frames hold 1152 samples in every version.
    if (info.layerIndex == 2 && info.versionIndex != 0) {
        info.frameLength = (12000 * info.bitrate / rate + padding) * 4;
    } else if (info.versionIndex == 3 || info.layerIndex == 1) {
        info.frameLength = 144000 * info.bitrate / rate + padding;
    } else if (info.versionIndex == 2 || info.layerIndex == 0) {
        info.frameLength = 72000 * info.bitrate / rate + padding;
    }
    info.frameCount = info.frameLength != 0 ? static_cast<std::uint32_t>(info.dataSize / info.frameLength) : 0;
    const int samples = SamplesPerFrame(info.versionIndex, info.layerIndex);
    info.frameDuration = samples / (rate / 1000.0);
    info.playTime = static_cast<std::uint32_t>(info.dataSize * 8 / (std::int64_t{info.bitrate} * 1000));

    Bytes xing = file.ReadAt(pos + 4 + XingOffset(info.versionIndex, info.channelMode), 4 + 4 + 4 + 4 + 100 + 4);
    // LAME writes the same header as "Info" into constant-bit-rate files: its frame count
    // gives the exact play time, and the header's bit rate stands.
    const bool infoHeader = xing.size() >= 8 && std::memcmp(xing.data(), "Info", 4) == 0;
    if (xing.size() >= 8 && (std::memcmp(xing.data(), "Xing", 4) == 0 || infoHeader)) {
        std::memcpy(info.vbrId.data(), xing.data(), 4);
        info.vbrFlags = BigEndian(xing, 4);
        std::size_t at = 8;
        auto next = [&](std::size_t n) {
            bool ok = at + n <= xing.size();
            std::size_t here = at;
            at += n;
            return ok ? std::optional<std::size_t>(here) : std::nullopt;
        };
        if (info.vbrFlags & 1) {
            if (auto p = next(4)) {
                info.vbrFrames = BigEndian(xing, *p);
                info.frameCount = info.vbrFrames;
                info.playTime = static_cast<std::uint32_t>(static_cast<double>(samples) / rate * info.vbrFrames);
            }
        }
        if (info.vbrFlags & 2) {
            if (auto p = next(4)) {
                info.vbrBytes = BigEndian(xing, *p);
                if ((info.vbrFlags & 1) && info.playTime != 0 && !infoHeader) {
                    info.bitrate = static_cast<std::uint32_t>(std::uint64_t{info.vbrBytes} * 8 / info.playTime / 1000);
                }
            }
        } else if (info.playTime != 0 && !infoHeader) {
            info.bitrate = static_cast<std::uint32_t>(static_cast<double>(info.dataSize) * 8 / info.playTime / 1000);
        }
        if (info.vbrFlags & 4) {
            if (auto p = next(100)) {
                std::memcpy(info.vbrToc.data(), xing.data() + *p, 100);
            }
        }
        if (info.vbrFlags & 8) {
            if (auto p = next(4)) {
                info.vbrQuality = BigEndian(xing, *p);
            }
        }
    }
    // The Fraunhofer encoders' VBRI header stands 32 bytes after the frame header in every
    // version: "VBRI", version, delay and quality (2 bytes each), bytes and frames (4 each).
    Bytes vbri = file.ReadAt(pos + 4 + 32, 18);
    if (!info.vbrId[0] && vbri.size() == 18 && std::memcmp(vbri.data(), "VBRI", 4) == 0) {
        std::memcpy(info.vbrId.data(), "VBRI", 4);
        info.vbrFlags = 1 | 2 | 8;
        info.vbrQuality = (std::uint32_t{vbri[8]} << 8) | vbri[9];
        info.vbrBytes = BigEndian(vbri, 10);
        info.vbrFrames = BigEndian(vbri, 14);
        info.frameCount = info.vbrFrames;
        info.playTime = static_cast<std::uint32_t>(static_cast<double>(samples) / rate * info.vbrFrames);
        if (info.playTime != 0) {
            info.bitrate = static_cast<std::uint32_t>(std::uint64_t{info.vbrBytes} * 8 / info.playTime / 1000);
        }
    }
    return true;
}

}  // namespace quenfold
