#include "FileChange.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "ID3v1.h"
#include "ID3v2Model.h"
#include "Lyrics3.h"

namespace quenfold {

namespace {

// ---------------------------------------------------------------------------------------
// Test hooks

int g_crashAfter = -1;
int g_steps = 0;
bool g_noShift = false;

// Thrown where a change stops "as if the process had died": nothing is cleaned up.
struct SimulatedCrash {};

void Step()
{
    ++g_steps;
    if (g_crashAfter >= 0 && g_steps > g_crashAfter) {
        throw SimulatedCrash{};
    }
}

// ---------------------------------------------------------------------------------------
// Small pieces

constexpr std::size_t kBlock = 4096;
constexpr std::size_t kSample = 64 * 1024;
constexpr char kMagic[8] = {'Q', 'F', 'J', 'R', 'N', 'L', '0', '1'};
constexpr char kComplete[8] = {'C', 'O', 'M', 'P', 'L', 'E', 'T', 'E'};
constexpr char kShifted[8] = {'S', 'H', 'I', 'F', 'T', 'E', 'D', '!'};
constexpr auto kLockWait = std::chrono::seconds(30);

std::uint64_t Hash(std::span<const std::uint8_t> bytes, std::uint64_t h = 0xcbf29ce484222325ULL)
{
    for (std::uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001b3ULL;
    }
    return h;
}

std::string Reason(int code) { return std::strerror(code); }

bool WriteAt(int fd, std::span<const std::uint8_t> data, std::int64_t offset, int& error)
{
    if (!ConsumeWriteBudget(data.size())) {
        error = ENOSPC;
        return false;
    }
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadAt(int fd, std::uint8_t* out, std::size_t size, std::int64_t offset)
{
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, out + done, size - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::int64_t SizeOf(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

void SyncFolderOf(const std::filesystem::path& file)
{
    std::filesystem::path folder = file.parent_path();
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::filesystem::path StateFolder()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && *state == '/') {
        return std::filesystem::path(state) / "quenfold";
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr && *home != '\0' ? home : "/tmp") / ".local/state/quenfold";
}

std::string JournalName(dev_t dev, ino_t ino)
{
    char name[64];
    std::uint64_t key = Hash(std::span(reinterpret_cast<const std::uint8_t*>(&dev), sizeof dev));
    key = Hash(std::span(reinterpret_cast<const std::uint8_t*>(&ino), sizeof ino), key);
    std::snprintf(name, sizeof name, ".quenfold-%016llx.journal", static_cast<unsigned long long>(key));
    return name;
}

// ---------------------------------------------------------------------------------------
// The journal

enum class Mode : std::uint32_t { InPlace = 0, Copy = 1 };

// What a change does and what it needs to finish or to be recognised. Positions are in the
// file as it is before the change ("old") or after it ("new"). `shift` bytes are inserted
// (or, negative, collapsed) at the start of the file before the new bytes are written.
struct Plan {
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    std::int64_t oldSize = 0;
    std::int64_t newSize = 0;
    std::int64_t shift = 0;
    Mode mode = Mode::InPlace;
    std::int64_t oldHead = 0;   // old leading tag [0, oldHead)
    std::int64_t oldTailFrom = 0;
    std::int64_t newTailFrom = 0;
    std::int64_t sampleFrom = -1;  // kept audio [sampleFrom, +sampleLength) in old positions
    std::int64_t sampleLength = 0;
    std::uint64_t sampleHash = 0;
    Bytes oldHeadBytes;  // in-place mode
    Bytes newHead;       // in-place mode; in copy mode empty (the whole file follows)
    Bytes oldTail;
    Bytes newTail;
    std::vector<std::uint64_t> oldBlocks;  // copy mode: hashes of the old file's first blocks
    std::int64_t copyOffset = 0;          // copy mode: where the new file starts in the journal
};

void Put(Bytes& out, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

void PutBytes(Bytes& out, const Bytes& b)
{
    Put(out, b.size());
    out.insert(out.end(), b.begin(), b.end());
}

struct Reader {
    std::span<const std::uint8_t> in;
    std::size_t pos = 0;
    bool ok = true;
    std::uint64_t Get()
    {
        if (pos + 8 > in.size()) {
            ok = false;
            return 0;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) {
            v |= std::uint64_t{in[pos + static_cast<std::size_t>(i)]} << (8 * i);
        }
        pos += 8;
        return v;
    }
    Bytes GetBytes()
    {
        std::uint64_t n = Get();
        if (!ok || n > in.size() - pos) {
            ok = false;
            return {};
        }
        Bytes b(in.begin() + static_cast<std::ptrdiff_t>(pos), in.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
        return b;
    }
};

// The journal's record: magic, length, the plan, a hash of it and the completion mark.
Bytes Serialise(const Plan& p)
{
    Bytes body;
    Put(body, p.dev);
    Put(body, p.ino);
    Put(body, static_cast<std::uint64_t>(p.oldSize));
    Put(body, static_cast<std::uint64_t>(p.newSize));
    Put(body, static_cast<std::uint64_t>(p.shift));
    Put(body, static_cast<std::uint64_t>(p.mode));
    Put(body, static_cast<std::uint64_t>(p.oldHead));
    Put(body, static_cast<std::uint64_t>(p.oldTailFrom));
    Put(body, static_cast<std::uint64_t>(p.newTailFrom));
    Put(body, static_cast<std::uint64_t>(p.sampleFrom));
    Put(body, static_cast<std::uint64_t>(p.sampleLength));
    Put(body, p.sampleHash);
    PutBytes(body, p.oldHeadBytes);
    PutBytes(body, p.newHead);
    PutBytes(body, p.oldTail);
    PutBytes(body, p.newTail);
    Put(body, p.oldBlocks.size());
    for (std::uint64_t h : p.oldBlocks) {
        Put(body, h);
    }
    Put(body, static_cast<std::uint64_t>(p.copyOffset));

    Bytes out(std::begin(kMagic), std::end(kMagic));
    Put(out, body.size());
    out.insert(out.end(), body.begin(), body.end());
    Put(out, Hash(body));
    out.insert(out.end(), std::begin(kComplete), std::end(kComplete));
    return out;
}

// The plan of a complete journal record at the start of `record`; `end` is where the
// record ends (a shift mark may follow).
std::optional<Plan> Parse(std::span<const std::uint8_t> record, std::size_t& end)
{
    if (record.size() < 16 || std::memcmp(record.data(), kMagic, 8) != 0) {
        return std::nullopt;
    }
    Reader head{record.subspan(8, 8)};
    std::uint64_t length = head.Get();
    if (length > record.size() - 16 || record.size() - 16 - length < 16) {
        return std::nullopt;
    }
    std::span<const std::uint8_t> body = record.subspan(16, length);
    Reader tail{record.subspan(16 + length, 8)};
    if (tail.Get() != Hash(body) || std::memcmp(record.data() + 24 + length, kComplete, 8) != 0) {
        return std::nullopt;
    }
    end = 32 + length;
    Reader r{body};
    Plan p;
    p.dev = r.Get();
    p.ino = r.Get();
    p.oldSize = static_cast<std::int64_t>(r.Get());
    p.newSize = static_cast<std::int64_t>(r.Get());
    p.shift = static_cast<std::int64_t>(r.Get());
    p.mode = static_cast<Mode>(r.Get());
    p.oldHead = static_cast<std::int64_t>(r.Get());
    p.oldTailFrom = static_cast<std::int64_t>(r.Get());
    p.newTailFrom = static_cast<std::int64_t>(r.Get());
    p.sampleFrom = static_cast<std::int64_t>(r.Get());
    p.sampleLength = static_cast<std::int64_t>(r.Get());
    p.sampleHash = r.Get();
    p.oldHeadBytes = r.GetBytes();
    p.newHead = r.GetBytes();
    p.oldTail = r.GetBytes();
    p.newTail = r.GetBytes();
    std::uint64_t blocks = r.Get();
    for (std::uint64_t i = 0; r.ok && i < blocks; ++i) {
        p.oldBlocks.push_back(r.Get());
    }
    p.copyOffset = static_cast<std::int64_t>(r.Get());
    if (!r.ok) {
        return std::nullopt;
    }
    return p;
}

// ---------------------------------------------------------------------------------------
// Checking the file against a plan

// A byte of one state of the file: `state(pos)` is the byte that state holds at `pos`, or -1
// when it says nothing about that position.
using Content = std::function<int(std::int64_t)>;

// True when each byte of [from, to) of the file is the byte of one of the states there: a
// write cut short leaves some bytes new and the rest old.
bool BytesMatch(int fd, std::int64_t from, std::int64_t to, const std::vector<Content>& states)
{
    Bytes have(1 << 16);
    for (std::int64_t at = from; at < to; at += static_cast<std::int64_t>(have.size())) {
        std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(have.size()), to - at));
        if (!ReadAt(fd, have.data(), n, at)) {
            return false;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const std::int64_t pos = at + static_cast<std::int64_t>(i);
            bool matched = false;
            for (const Content& state : states) {
                if (state(pos) == have[i]) {
                    matched = true;
                    break;
                }
            }
            if (!matched) {
                return false;
            }
        }
    }
    return true;
}

// A state given by a buffer placed at `base`; positions before `base` down to `zerosFrom`
// and after the buffer up to `zerosTo` read as zeros (inserted or extended space).
Content FromBuffer(const Bytes& bytes, std::int64_t base, std::int64_t zerosFrom = 0, std::int64_t zerosTo = -1)
{
    return [&bytes, base, zerosFrom, zerosTo](std::int64_t pos) {
        std::int64_t p = pos - base;
        if (p >= 0 && p < static_cast<std::int64_t>(bytes.size())) {
            return static_cast<int>(bytes[static_cast<std::size_t>(p)]);
        }
        if ((p < 0 && pos >= zerosFrom) || (p >= 0 && pos < zerosTo)) {
            return 0;
        }
        return -1;
    };
}

bool SampleMatches(int fd, const Plan& p, std::int64_t moved)
{
    if (p.sampleFrom < 0) {
        return true;
    }
    Bytes sample(static_cast<std::size_t>(p.sampleLength));
    return ReadAt(fd, sample.data(), sample.size(), p.sampleFrom + moved) && Hash(sample) == p.sampleHash;
}

// Walks [from, to) of a file as the file system stores it: `hole` for each hole, `data` for
// each piece of data, read in chunks. False as soon as one of them returns false, or a read
// fails (`readError` set).
bool ForEachSegment(int fd, std::int64_t from, std::int64_t to, const std::function<bool(std::int64_t, std::int64_t)>& hole,
                    const std::function<bool(std::int64_t, std::span<const std::uint8_t>)>& data, int& readError)
{
    Bytes buffer(static_cast<std::size_t>(std::min<std::int64_t>(std::max<std::int64_t>(to - from, 0), 1 << 20)));
    std::int64_t at = from;
    while (at < to) {
        off_t found = ::lseek(fd, static_cast<off_t>(at), SEEK_DATA);
        const std::int64_t dataAt = found < 0 ? to : std::min<std::int64_t>(found, to);
        if (dataAt > at) {
            if (!hole(at, dataAt - at)) {
                return false;
            }
            at = dataAt;
            continue;
        }
        found = ::lseek(fd, static_cast<off_t>(at), SEEK_HOLE);
        const std::int64_t holeAt = found < 0 ? to : std::min<std::int64_t>(found, to);
        while (at < holeAt) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(holeAt - at, static_cast<std::int64_t>(buffer.size())));
            if (!ReadAt(fd, buffer.data(), n, at)) {
                readError = errno != 0 ? errno : EIO;
                return false;
            }
            if (!data(at, std::span<const std::uint8_t>(buffer.data(), n))) {
                return false;
            }
            at += static_cast<std::int64_t>(n);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Carrying out a plan

class Runner {
public:
    Runner(int fd, const std::filesystem::path& journal, int journalFd, Plan& plan)
        : fd_(fd), journal_(journal), journalFd_(journalFd), plan_(plan)
    {
    }

    int error = 0;
    std::string what;

    bool Fail(const std::string& step, int code)
    {
        error = code;
        what = step;
        return false;
    }

    bool Sync(int fd, const char* step)
    {
        Step();
        return ::fsync(fd) == 0 || Fail(step, errno);
    }

    bool Shift()
    {
        Step();
        int flags = plan_.shift > 0 ? FALLOC_FL_INSERT_RANGE : FALLOC_FL_COLLAPSE_RANGE;
        std::int64_t length = plan_.shift > 0 ? plan_.shift : -plan_.shift;
        if (::fallocate(fd_, flags, 0, static_cast<off_t>(length)) != 0) {
            return Fail("moving the audio", errno);
        }
        if (plan_.shift > 0) {
            // The inserted blocks are given their space now, so that writing the tag into
            // them cannot run out of it half-way.
            Step();
            if (::fallocate(fd_, 0, 0, static_cast<off_t>(plan_.shift)) != 0 && errno != EOPNOTSUPP) {
                int code = errno;
                ::fallocate(fd_, FALLOC_FL_COLLAPSE_RANGE, 0, static_cast<off_t>(plan_.shift));
                return Fail("making room for the tag", code);
            }
        }
        return Sync(fd_, "saving the moved audio");
    }

    bool MarkShifted()
    {
        Step();
        std::int64_t end = SizeOf(journalFd_);
        int code = 0;
        if (end < 0 || !WriteAt(journalFd_, std::span(reinterpret_cast<const std::uint8_t*>(kShifted), 8), end, code)) {
            return Fail("writing the journal", end < 0 ? errno : code);
        }
        return Sync(journalFd_, "saving the journal");
    }

    // The new head and tail written over a file whose audio already stands where it will.
    bool WriteNew()
    {
        const std::int64_t size = SizeOf(fd_);
        if (!Lengthen(size, "making room for the trailing tags")) {
            return false;
        }
        int code = 0;
        Step();
        if (!WriteAt(fd_, plan_.newTail, plan_.newTailFrom, code)) {
            return Fail("writing the trailing tags", code);
        }
        Step();
        if (!WriteAt(fd_, plan_.newHead, 0, code)) {
            return Fail("writing the ID3v2 tag", code);
        }
        return ShortenAndSync(size);
    }

    // Space for a longer file is taken before anything is written, so that a full disk
    // stops the change while the file is still as it was.
    bool Lengthen(std::int64_t size, const char* step)
    {
        if (plan_.newSize <= size) {
            return true;
        }
        Step();
        if (::fallocate(fd_, 0, static_cast<off_t>(size), static_cast<off_t>(plan_.newSize - size)) == 0) {
            return true;
        }
        if (errno != EOPNOTSUPP) {
            return Fail(step, errno);
        }
        return ::ftruncate(fd_, static_cast<off_t>(plan_.newSize)) == 0 || Fail("lengthening the file", errno);
    }

    bool ShortenAndSync(std::int64_t size)
    {
        if (plan_.newSize < size) {
            Step();
            if (::ftruncate(fd_, static_cast<off_t>(plan_.newSize)) != 0) {
                return Fail("shortening the file", errno);
            }
        }
        return Sync(fd_, "saving the file");
    }

    // The complete new file copied from the journal over the old one, holes kept.
    bool CopyBack()
    {
        const std::int64_t size = SizeOf(fd_);
        if (!Lengthen(size, "making room for the tag")) {
            return false;
        }
        const std::int64_t base = plan_.copyOffset;
        // A hole in the new file stays a hole in the file.
        auto hole = [&](std::int64_t at, std::int64_t length) {
            Step();
            if (::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(at - base),
                            static_cast<off_t>(length)) == 0) {
                return true;
            }
            Bytes zeros(static_cast<std::size_t>(std::min<std::int64_t>(length, 1 << 20)), 0);
            for (std::int64_t z = at; z < at + length; z += static_cast<std::int64_t>(zeros.size())) {
                std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(at + length - z, static_cast<std::int64_t>(zeros.size())));
                int code = 0;
                if (!WriteAt(fd_, std::span(zeros.data(), n), z - base, code)) {
                    return Fail("writing the file", code);
                }
            }
            return true;
        };
        auto data = [&](std::int64_t at, std::span<const std::uint8_t> bytes) {
            int code = 0;
            Step();
            return WriteAt(fd_, bytes, at - base, code) || Fail("writing the file", code);
        };
        int readError = 0;
        if (!ForEachSegment(journalFd_, base, base + plan_.newSize, hole, data, readError)) {
            return readError != 0 ? Fail("reading the journal", readError) : false;
        }
        return ShortenAndSync(size);
    }

    // From a file in the state `shifted` says (audio moved or not) to the new file.
    bool Finish(bool shifted)
    {
        if (plan_.mode == Mode::Copy) {
            return CopyBack();
        }
        if (plan_.shift != 0 && !shifted) {
            if (!Shift()) {
                return false;
            }
            if (!MarkShifted()) {
                return false;
            }
        }
        return WriteNew();
    }

    bool RemoveJournal()
    {
        Step();
        ::close(journalFd_);
        journalFd_ = -1;
        if (::unlink(journal_.c_str()) != 0) {
            return Fail("removing the journal", errno);
        }
        SyncFolderOf(journal_);
        return true;
    }

    int JournalFd() const { return journalFd_; }

private:
    int fd_;
    std::filesystem::path journal_;
    int journalFd_;
    Plan& plan_;
};

// Where the file stands against a complete journal: which states its bytes are in.
enum class Found { Before, Moved, Between, Foreign };

Found Recognise(int fd, const Plan& p, bool shiftMarked, int journalFd)
{
    const std::int64_t size = SizeOf(fd);
    if (p.mode == Mode::Copy) {
        if (size != p.oldSize && size != p.newSize) {
            return Found::Foreign;
        }
        // Each of the first blocks is old (known by its hash) or already new (the new file
        // is in the journal).
        Bytes have(kBlock);
        Bytes fresh(kBlock);
        for (std::size_t i = 0; i < p.oldBlocks.size(); ++i) {
            const std::int64_t at = static_cast<std::int64_t>(i * kBlock);
            if (at + static_cast<std::int64_t>(kBlock) > std::min(size, p.newSize)) {
                break;
            }
            if (!ReadAt(fd, have.data(), kBlock, at)) {
                return Found::Foreign;
            }
            if (Hash(have) == p.oldBlocks[i]) {
                continue;
            }
            if (!ReadAt(journalFd, fresh.data(), kBlock, p.copyOffset + at)) {
                return Found::Foreign;
            }
            // A block the copy cut short is new up to some byte and old after it.
            if (fresh != have) {
                std::size_t k = 0;
                while (k < kBlock && fresh[k] == have[k]) {
                    ++k;
                }
                if (k == 0 || k % 512 != 0) {
                    return Found::Foreign;
                }
            }
        }
        return Found::Between;
    }

    const std::int64_t moved = p.shift;
    if (p.shift != 0 && !shiftMarked && size == p.oldSize) {
        // Nothing done yet: the old tags where they were.
        bool ok = BytesMatch(fd, 0, p.oldHead, {FromBuffer(p.oldHeadBytes, 0)}) &&
                  BytesMatch(fd, p.oldTailFrom, p.oldSize, {FromBuffer(p.oldTail, p.oldTailFrom)}) && SampleMatches(fd, p, 0);
        return ok ? Found::Before : Found::Foreign;
    }
    if (size != p.oldSize + p.shift && size != p.newSize) {
        return Found::Foreign;
    }
    // The audio stands where it will; each byte of the tags is old (moved) or new.
    const std::int64_t extended = std::max(p.newSize, p.oldSize + moved);
    const std::int64_t headEnd = static_cast<std::int64_t>(p.newHead.size());
    bool ok = BytesMatch(fd, 0, headEnd, {FromBuffer(p.newHead, 0), FromBuffer(p.oldHeadBytes, moved, 0)}) &&
              BytesMatch(fd, p.newTailFrom, size,
                         {FromBuffer(p.newTail, p.newTailFrom, p.newTailFrom, extended),
                          FromBuffer(p.oldTail, p.newTailFrom, p.newTailFrom, extended)}) &&
              SampleMatches(fd, p, moved);
    if (!ok) {
        return Found::Foreign;
    }
    return p.shift != 0 && !shiftMarked ? Found::Moved : Found::Between;
}

}  // namespace

namespace {
thread_local std::string t_lastError;
thread_local std::vector<std::string> t_lastNotes;
}  // namespace

const std::string& LastChangeError() { return t_lastError; }
const std::vector<std::string>& LastChangeNotes() { return t_lastNotes; }

void SetLastChange(const FileChange& change)
{
    t_lastError = change.Error();
    t_lastNotes = change.Notes();
}

void SetLastChangeError(const std::string& error) { t_lastError = error; }

void SetCrashAfterSteps(int steps)
{
    g_crashAfter = steps;
    g_steps = 0;
}

void SetRangeShiftDisabled(bool disabled) { g_noShift = disabled; }

int StepsOfLastChange() { return g_steps; }

std::vector<std::filesystem::path> JournalPlaces(const std::filesystem::path& file)
{
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        return {};
    }
    std::string name = JournalName(st.st_dev, st.st_ino);
    std::filesystem::path folder = file.parent_path();
    return {folder / name, StateFolder() / name};
}

std::optional<std::string> PendingChangeNote(const std::filesystem::path& file)
{
    for (const auto& place : JournalPlaces(file)) {
        if (::access(place.c_str(), F_OK) == 0) {
            return "a save of this file was interrupted; it is finished (or undone) when the file is next saved (journal " +
                   place.string() + ")";
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------

FileChange::~FileChange() { Close(); }

void FileChange::Close()
{
    file_.Close();
    if (fd_ >= 0) {
        ::close(fd_);  // releases the lock
        fd_ = -1;
    }
    creating_ = false;
}

bool FileChange::Fail(const std::string& reason, int code)
{
    error_ = code != 0 ? reason + ": " + Reason(code) : reason;
    errorCode_ = code;
    return false;
}

bool FileChange::Open(const std::filesystem::path& path, bool create)
{
    Close();
    path_ = path;
    notes_.clear();
    error_.clear();
    errorCode_ = 0;
    newHead_.reset();
    pad_ = nullptr;
    overlap_ = false;
    // Opened without waiting: a FIFO or device must not block the open itself.
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) {
        int code = errno;
        if (code == ENOENT && create) {
            creating_ = true;
            size_ = 0;
            headLength_ = 0;
            tailFrom_ = 0;
            oldTail_.clear();
            lyrics3_.reset();
            id3v1_.reset();
            return true;
        }
        if (code == EISDIR) {
            return Fail("not a regular file (a folder)", 0);
        }
        return Fail("cannot open the file for writing", code);
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        int code = errno;
        Close();
        return Fail("cannot look at the file", code);
    }
    if (!S_ISREG(st.st_mode)) {
        Close();
        return Fail(FileErrorText(kNotRegularFile), 0);
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    // A file whose mode grants nobody a write is read-only for us too, even when the
    // process could write it anyway (as root does).
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        Close();
        return Fail("cannot open the file for writing", EACCES);
    }
    // One change at a time: another program's save of this file is waited for.
    auto deadline = std::chrono::steady_clock::now() + kLockWait;
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            int code = errno;
            Close();
            return Fail("cannot lock the file", code);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            Close();
            return Fail("another program is saving this file (still locked after 30 seconds)", 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // A change a crash interrupted is finished first.
    for (const auto& place : JournalPlaces(path)) {
        int jfd = ::open(place.c_str(), O_RDWR | O_CLOEXEC);
        if (jfd < 0) {
            continue;
        }
        std::int64_t jsize = SizeOf(jfd);
        Bytes record;
        std::size_t end = 0;
        std::optional<Plan> plan;
        if (jsize > 0) {
            // A copy-mode journal holds the new file after its record: read the record only.
            Bytes start(static_cast<std::size_t>(std::min<std::int64_t>(jsize, 64)));
            if (ReadAt(jfd, start.data(), start.size(), 0) && start.size() >= 16 && std::memcmp(start.data(), kMagic, 8) == 0) {
                std::uint64_t length = 0;
                for (int i = 0; i < 8; ++i) {
                    length |= std::uint64_t{start[8 + static_cast<std::size_t>(i)]} << (8 * i);
                }
                std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length + 48, static_cast<std::uint64_t>(jsize)));
                record.resize(want);
                if (ReadAt(jfd, record.data(), want, 0)) {
                    plan = Parse(record, end);
                }
            }
        }
        if (!plan) {
            // The journal was never completed: the file was not touched.
            ::close(jfd);
            ::unlink(place.c_str());
            notes_.push_back("an interrupted save had not begun to change the file; nothing was lost");
            continue;
        }
        if (plan->dev != st.st_dev || plan->ino != st.st_ino) {
            ::close(jfd);
            continue;  // another file's journal under a name that hashes alike
        }
        bool shiftMarked = record.size() >= end + 8 && std::memcmp(record.data() + end, kShifted, 8) == 0;
        Found found = Recognise(fd_, *plan, shiftMarked, jfd);
        if (found == Found::Foreign) {
            ::close(jfd);
            Close();
            return Fail("an interrupted save of this file cannot be finished: the file has changed since (journal kept at " +
                            place.string() + "; remove it to go on)",
                        0);
        }
        Runner run(fd_, place, jfd, *plan);
        bool ok = false;
        try {
            ok = run.Finish(found == Found::Moved || shiftMarked) && run.RemoveJournal();
        } catch (const SimulatedCrash&) {
            ok = false;
        }
        if (run.JournalFd() >= 0) {
            ::close(run.JournalFd());
        }
        if (!ok) {
            Close();
            return Fail("an interrupted save of this file could not be finished (" + run.what + ")", run.error);
        }
        notes_.push_back("finished a save of this file that was interrupted");
    }

    if (!file_.Attach(fd_)) {
        int code = file_.Error();
        Close();
        return Fail("cannot read the file", code);
    }
    size_ = file_.Size();
    headLength_ = ID3v2Extent(file_);
    tailFrom_ = AudioEndBeforeTrailingTags(file_);
    lyrics3_.reset();
    id3v1_.reset();
    overlap_ = tailFrom_ < std::max<std::int64_t>(headLength_, 0);
    if (overlap_) {
        // Trailing tags inside the bytes a leading tag claims are not taken apart.
        tailFrom_ = size_;
    }
    // The trailing tags are read once: the LYRICS3 tag (where the region begins) and the
    // ID3v1 tag (where it ends) are taken out of it.
    oldTail_ = file_.ReadAt(tailFrom_, static_cast<std::size_t>(size_ - tailFrom_));
    if (static_cast<std::int64_t>(oldTail_.size()) != size_ - tailFrom_) {
        int code = file_.Error() != 0 ? file_.Error() : EIO;
        Close();
        return Fail("cannot read the file", code);
    }
    if (!overlap_) {
        auto part = [&](std::int64_t from, std::int64_t to) {
            return Bytes(oldTail_.begin() + (from - tailFrom_), oldTail_.begin() + (to - tailFrom_));
        };
        if (auto where = LocateLYRICS3(file_)) {
            lyrics3_ = part(where->begin, where->end);
        }
        if (HasID3v1(file_)) {
            id3v1_ = part(size_ - 128, size_);
        }
    }
    return true;
}

void FileChange::SetHead(Bytes bytes, std::function<bool(Bytes&, std::size_t)> pad)
{
    newHead_ = std::move(bytes);
    pad_ = std::move(pad);
}

bool FileChange::CommitNew()
{
    Bytes all = newHead_.value_or(Bytes());
    for (const auto* part : {&lyrics3_, &id3v1_}) {
        if (*part) {
            all.insert(all.end(), (*part)->begin(), (*part)->end());
        }
    }
    // A new file holds nothing of the user's yet: it is written and synced directly.
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return Fail("cannot create the file", errno);
    }
    int code = 0;
    bool ok = WriteAt(fd, all, 0, code);
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        code = errno;
    }
    ::close(fd);
    if (!ok) {
        ::unlink(path_.c_str());
        return Fail("cannot write the file", code);
    }
    SyncFolderOf(path_);
    creating_ = false;
    return true;
}

bool FileChange::Commit()
{
    g_steps = 0;
    if (creating_) {
        return CommitNew();
    }
    if (fd_ < 0) {
        return Fail("the file is not open", EBADF);
    }
    Bytes newTail;
    for (const auto* part : {&lyrics3_, &id3v1_}) {
        if (*part) {
            newTail.insert(newTail.end(), (*part)->begin(), (*part)->end());
        }
    }
    if (overlap_) {
        // Whichever tag is rewritten would cut into the other: the file is left as it is.
        return Fail("the ID3v2 tag's size reaches into the tags at the end of the file; the file is damaged and is left as it is", 0);
    }
    if (newHead_ && headLength_ < 0) {
        return Fail("the ID3v2 tag claims more bytes than the file holds; where the audio begins is unknown", 0);
    }
    const std::int64_t oldHead = newHead_ ? headLength_ : 0;
    Bytes head = newHead_ ? *newHead_ : Bytes();
    if (!newHead_ && newTail == oldTail_) {
        return true;  // nothing to change
    }

    struct stat st {};
    ::fstat(fd_, &st);
    const std::int64_t blockSize = st.st_blksize > 0 ? st.st_blksize : 4096;
    Plan plan;
    plan.dev = st.st_dev;
    plan.ino = st.st_ino;
    plan.oldSize = size_;
    plan.oldHead = oldHead;
    plan.oldTailFrom = tailFrom_;
    plan.oldTail = oldTail_;
    plan.newTail = newTail;

    std::int64_t delta = static_cast<std::int64_t>(head.size()) - oldHead;
    bool tryShift = false;
    if (delta > 0 && !g_noShift && pad_) {
        // Whole blocks go in before the audio; the tag takes the rest as padding.
        std::int64_t shift = (delta + blockSize - 1) / blockSize * blockSize;
        Bytes padded = head;
        if (pad_(padded, static_cast<std::size_t>(oldHead + shift))) {
            head = std::move(padded);
            plan.shift = shift;
            tryShift = true;
        }
    } else if (delta < 0 && !g_noShift && (-delta) % blockSize == 0 && -delta < size_) {
        plan.shift = delta;
        tryShift = true;
    }
    if (!tryShift && delta != 0) {
        plan.mode = Mode::Copy;
    }

    // The sample of kept audio that tells this file from another one at recovery.
    const std::int64_t keptFrom = oldHead;
    const std::int64_t keptTo = tailFrom_;
    if (keptTo - keptFrom > 0) {
        plan.sampleLength = std::min<std::int64_t>(static_cast<std::int64_t>(kSample), keptTo - keptFrom);
        plan.sampleFrom = keptFrom + (keptTo - keptFrom - plan.sampleLength) / 2;
        Bytes sample = file_.ReadAt(plan.sampleFrom, static_cast<std::size_t>(plan.sampleLength));
        if (static_cast<std::int64_t>(sample.size()) != plan.sampleLength) {
            return Fail("cannot read the file", file_.Error() != 0 ? file_.Error() : EIO);
        }
        plan.sampleHash = Hash(sample);
    }

    auto attempt = [&](Plan& p) -> int {  // 0 done, 1 failed and undone, 2 failed part-way
        p.newTailFrom = tailFrom_ + (p.mode == Mode::Copy ? delta : static_cast<std::int64_t>(head.size()) - oldHead);
        p.newSize = p.newTailFrom + static_cast<std::int64_t>(newTail.size());
        if (p.mode == Mode::InPlace) {
            p.newHead = head;
            p.oldHeadBytes = file_.ReadAt(0, static_cast<std::size_t>(oldHead));
            if (static_cast<std::int64_t>(p.oldHeadBytes.size()) != oldHead) {
                Fail("cannot read the file", file_.Error() != 0 ? file_.Error() : EIO);
                return 1;
            }
        } else {
            p.newHead.clear();
            p.oldHeadBytes.clear();
            const std::int64_t span = std::min<std::int64_t>(std::max<std::int64_t>(oldHead, static_cast<std::int64_t>(head.size())) + static_cast<std::int64_t>(kBlock), size_);
            p.oldBlocks.clear();
            for (std::int64_t at = 0; at + static_cast<std::int64_t>(kBlock) <= span; at += static_cast<std::int64_t>(kBlock)) {
                p.oldBlocks.push_back(Hash(file_.ReadAt(at, kBlock)));
            }
        }

        // The journal: beside the file, else in the state folder.
        std::string name = JournalName(st.st_dev, st.st_ino);
        std::vector<std::filesystem::path> places = {path_.parent_path() / name, StateFolder() / name};
        int jfd = -1;
        std::filesystem::path journal;
        int openError = 0;
        for (const auto& place : places) {
            if (place.parent_path() == StateFolder()) {
                std::error_code ec;
                std::filesystem::create_directories(place.parent_path(), ec);
            }
            jfd = ::open(place.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (jfd >= 0) {
                journal = place;
                break;
            }
            openError = errno;
        }
        if (jfd < 0) {
            Fail("cannot write the journal of the change", openError);
            return 1;
        }
        auto dropJournal = [&] {
            ::close(jfd);
            ::unlink(journal.c_str());
        };
        // A failure that leaves the file as it was: the journal goes too.
        auto abandon = [&](const std::string& what, int error) {
            Fail(what, error);
            dropJournal();
            return 1;
        };
        Runner run(fd_, journal, jfd, p);
        try {
            int code = 0;
            Bytes record;
            if (p.mode == Mode::Copy) {
                // The whole new file goes into the journal first, holes kept; the file is
                // touched only once the journal is complete.
                p.copyOffset = 1 << 20;
                record = Serialise(p);
                while (static_cast<std::int64_t>(record.size()) + 8 > p.copyOffset) {
                    p.copyOffset *= 2;
                    record = Serialise(p);
                }
                Step();
                if (!WriteAt(jfd, head, p.copyOffset, code)) {
                    return abandon("writing the journal of the change", code);
                }
                // The kept audio goes after the new head; its holes stay holes.
                const std::int64_t out = p.copyOffset + static_cast<std::int64_t>(head.size()) + (tailFrom_ - oldHead);
                const std::int64_t shiftBy = p.copyOffset + static_cast<std::int64_t>(head.size()) - oldHead;
                int readError = 0;
                bool copied = ForEachSegment(
                    fd_, oldHead, tailFrom_, [](std::int64_t, std::int64_t) { return true; },
                    [&](std::int64_t at, std::span<const std::uint8_t> bytes) {
                        Step();
                        return WriteAt(jfd, bytes, at + shiftBy, code);
                    },
                    readError);
                if (!copied) {
                    if (readError != 0) {
                        Fail("cannot read the file", readError);
                    } else {
                        Fail("writing the journal of the change", code);
                    }
                    dropJournal();
                    return 1;
                }
                Step();
                if (!WriteAt(jfd, newTail, out, code) || ::ftruncate(jfd, static_cast<off_t>(out + static_cast<std::int64_t>(newTail.size()))) != 0) {
                    return abandon("writing the journal of the change", code != 0 ? code : errno);
                }
                if (!run.Sync(jfd, "saving the journal")) {
                    return abandon("saving the journal of the change", run.error);
                }
            } else {
                record = Serialise(p);
            }
            Step();
            if (!WriteAt(jfd, record, 0, code)) {
                return abandon("writing the journal of the change", code);
            }
            if (!run.Sync(jfd, "saving the journal")) {
                return abandon("saving the journal of the change", run.error);
            }
            SyncFolderOf(journal);

            if (p.mode == Mode::InPlace && p.shift != 0) {
                if (!run.Shift()) {
                    if (run.error == EOPNOTSUPP || run.error == EINVAL) {
                        dropJournal();
                        return 3;  // no range shifting here: take the copy
                    }
                    return abandon(run.what, run.error);
                }
                if (!run.MarkShifted()) {
                    // The audio moved but the journal says otherwise; its size tells.
                    Fail(run.what + " (the save will be finished when the file is next opened)", run.error);
                    return 2;
                }
            }
            bool ok = p.mode == Mode::Copy ? run.CopyBack() : run.WriteNew();
            if (!ok) {
                // Put the old bytes back where they can be: the journal stays otherwise.
                if (p.mode == Mode::InPlace) {
                    int ignored = 0;
                    bool undone = WriteAt(fd_, p.oldTail, p.oldTailFrom + p.shift, ignored) &&
                                  WriteAt(fd_, p.oldHeadBytes, p.shift > 0 ? p.shift : 0, ignored) &&
                                  ::ftruncate(fd_, static_cast<off_t>(p.oldSize + p.shift)) == 0;
                    if (undone && p.shift > 0) {
                        undone = ::fallocate(fd_, FALLOC_FL_COLLAPSE_RANGE, 0, static_cast<off_t>(p.shift)) == 0;
                    } else if (undone && p.shift < 0) {
                        undone = false;  // collapsed blocks cannot be put back from here
                    }
                    if (undone && ::fsync(fd_) == 0) {
                        return abandon(run.what, run.error);
                    }
                }
                Fail(run.what + " (the save will be finished when the file is next opened)", run.error);
                ::close(jfd);
                return 2;
            }
            if (!run.RemoveJournal()) {
                Fail(run.what, run.error);
                return 2;
            }
        } catch (const SimulatedCrash&) {
            if (run.JournalFd() >= 0) {
                ::close(run.JournalFd());
            }
            Fail("stopped (test)", 0);
            return 2;
        }
        return 0;
    };

    int result = attempt(plan);
    if (result == 3) {
        // Range shifting is not offered here: the copy.
        plan.mode = Mode::Copy;
        plan.shift = 0;
        head = *newHead_;
        result = attempt(plan);
    }
    if (result != 0) {
        return false;
    }
    size_ = plan.newSize;
    file_.RefreshSize();
    return true;
}

}  // namespace quenfold
