// The pipeline cache file: every way a read can fail with its line, the
// load-save byte round trip, the temporary-and-rename write, the dump
// header's exact text, the once-per-process save through the window's quit
// event, and thousands of damaged files that must each end in a line without
// a crash or an unbounded allocation.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <SDL.h>
#include <fmt/format.h>
#include <xxhash.h>
#include <zstd.h>

#include "base/folders.h"
#include "gpu/translate/persistent_pipeline_set.h"
#include "gpu/translate/pipeline_cache.h"
#include "gpu/translate/pipeline_cache_file.h"
#include "support/file_text.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Gives an empty vector when the file cannot be opened, since the stream iterator then equals the
// end iterator at once.
std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Replaces the whole file, so a short case keeps no tail of a longer one before it. The parent
// folder must exist.
void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Writes the low byte first: 0x31435053 becomes 53 50 43 31, which reads "SPC1" in the file.
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// A file of `count` in the header and a frame of `keys`.
std::vector<uint8_t> FileOf(uint32_t magic, uint32_t version, uint32_t count, const std::vector<PipelineCacheKey>& keys,
                            bool contentSize = true) {
    // The count goes in as given and is not taken from the keys, so a case can make the header and
    // the frame disagree.
    std::vector<uint8_t> bytes;
    PutU32(bytes, magic);
    PutU32(bytes, version);
    PutU32(bytes, count);
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 3);
    // This flag decides whether the frame header records the decompressed size. With 0 a reader
    // cannot learn from the header how much memory the keys need.
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, contentSize ? 1 : 0);
    const size_t size = keys.size() * sizeof(PipelineCacheKey);
    // The bound covers the worst case, so a single call finishes the frame and no output loop is
    // needed.
    std::vector<uint8_t> frame(ZSTD_compressBound(size));
    size_t written;
    if (contentSize) {
        written = ZSTD_compress2(context, frame.data(), frame.size(), keys.data(), size);
    } else {
        // Streamed without a pledged size: the frame header has no content size.
        ZSTD_outBuffer out {frame.data(), frame.size(), 0};
        ZSTD_inBuffer in {keys.data(), size, 0};
        ZSTD_compressStream2(context, &out, &in, ZSTD_e_end);
        written = out.pos;
    }
    ZSTD_freeCCtx(context);
    // The buffer has the size of the bound; just the bytes really written belong to the file.
    bytes.insert(bytes.end(), frame.begin(), frame.begin() + static_cast<ptrdiff_t>(written));
    return bytes;
}

// Distinct keys whose hash fields are right.
std::vector<PipelineCacheKey> SomeKeys(size_t count) {
    // Key i differs from the others by its vertex shader hash, 0x1000 + i, and carries one state
    // byte at a moving position, so that a shifted or mixed-up field shows in a comparison.
    std::vector<PipelineCacheKey> keys(count);
    for (size_t i = 0; i < count; ++i) {
        keys[i] = PipelineCacheKey {};
        keys[i].vertexShaderHash = 0x1000 + i;
        // The shortest declaration: the end marker is its one element.
        keys[i].elementCount = 1;
        keys[i].elements[0] = kVertexElementEnd;
        keys[i].state[i % kKeyedStateBytes] = static_cast<uint8_t>(i + 1);
        // Computed from the key itself, so it comes after the other fields are filled in.
        keys[i].hash = HashPipelineCacheKey(keys[i]);
    }
    return keys;
}

// Gives each test its own folder, removed from the others' reach, with the cache's subfolder
// already made.
class PipelineCacheFileTest : public testing::Test {
protected:
    // Declared before path, because members are initialised in this order and path is built from
    // it.
    TempDir dir {"tw-pipeline-cache"};
    fs::path path = dir.path() / "cache" / "pipeline_cache.bin";

    void SetUp() override { fs::create_directories(path.parent_path()); }

    // Returns what one read logged. The keys are handed out through the pointer, which may be null
    // when a test looks at the log alone.
    std::string Read(std::vector<PipelineCacheKey>* keys = nullptr) {
        return CaptureLog([&] {
            std::vector<PipelineCacheKey> read = ReadPipelineCacheFile(path);
            if (keys) *keys = std::move(read);
        });
    }
};

} // namespace

TEST_F(PipelineCacheFileTest, EveryFailedReadEndsInItsOwnLineAndGivesNoKeys) {
    const std::vector<PipelineCacheKey> two = SomeKeys(2);
    // The header claims 3 keys, 1242 bytes at 414 each, while the frame holds 2 keys, 828 bytes.
    std::vector<uint8_t> offByOne = FileOf(kPipelineCacheMagic, 1, 3, two);
    std::vector<uint8_t> noContentSize = FileOf(kPipelineCacheMagic, 1, 2, two, false);
    std::vector<uint8_t> truncated = FileOf(kPipelineCacheMagic, 1, 2, two);
    // Cutting the end leaves the file header and the frame's content size whole, so the count
    // still agrees and the failure comes from the decompression itself.
    truncated.resize(truncated.size() - 5);
    // Just long enough for the header, so it gets past the size check that stops the 11-byte case,
    // and has no frame after it.
    std::vector<uint8_t> header12;
    PutU32(header12, kPipelineCacheMagic);
    PutU32(header12, 1);
    PutU32(header12, 0);
    std::vector<uint8_t> huge;
    PutU32(huge, kPipelineCacheMagic);
    PutU32(huge, 1);
    PutU32(huge, 0xFFFFFFFF);
    // Appends 88 filler bytes after the 12 of the header. At 414 bytes a key, the claimed count
    // would ask for more than a terabyte, so it has to be refused before memory is sized by it.
    huge.resize(100, 0x28);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string line;
    };
    const Case cases[] = {
        {"11 bytes", std::vector<uint8_t>(11, 0x53), "[*] PipelineCache: File too small for header (11 bytes)\n"},
        {"12 bytes with count 0", header12, "[*] PipelineCache: corrupt file (0 entries)\n"},
        {"another magic", FileOf(0x12345678, 1, 2, two),
         "[*] PipelineCache: Invalid cache file (magic=12345678 version=1)\n"},
        {"version 2", FileOf(kPipelineCacheMagic, 2, 2, two),
         "[*] PipelineCache: Invalid cache file (magic=31435053 version=2)\n"},
        {"count off by one", offByOne, "[*] PipelineCache: corrupt file (3 entries)\n"},
        {"no content size", noContentSize, "[*] PipelineCache: corrupt file (2 entries)\n"},
        {"a count no allocation may follow", huge,
         "[*] PipelineCache: The file holds 4294967295 entries, more than the 16384 a cache keeps; it is not "
         "loaded\n"},
        {"a truncated frame", truncated, "[*] PipelineCache: ZSTD failed (Src size is incorrect)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path, c.bytes);
        // Starts with one key, so that an empty vector afterwards proves the read replaced it.
        std::vector<PipelineCacheKey> keys(1);
        EXPECT_EQ(Read(&keys), c.line);
        EXPECT_TRUE(keys.empty());
        EXPECT_EQ(ReadBytes(path), c.bytes); // never changed
    }
    // The last way to fail needs no bytes at all, so it stands outside the table.
    fs::remove(path);
    EXPECT_EQ(Read(), fmt::format("[*] PipelineCache: No cache file found at {}\n", path.string()));
}

TEST_F(PipelineCacheFileTest, WritesHeaderAndOneFrameAndReadsTheSameKeysBack) {
    const std::vector<PipelineCacheKey> keys = SomeKeys(5);
    const std::string log = CaptureLog([&] { EXPECT_TRUE(WritePipelineCacheFile(path, keys)); });
    EXPECT_EQ(log, "[*] PipelineCache: Saved 5 entries\n");
    EXPECT_FALSE(fs::exists(fs::path(path.string() + ".tmp")));
    const std::vector<uint8_t> bytes = ReadBytes(path);
    ASSERT_GT(bytes.size(), 12u);
    EXPECT_EQ(std::memcmp(bytes.data(), "SPC1", 4), 0);
    uint32_t version, count;
    std::memcpy(&version, bytes.data() + 4, 4);
    std::memcpy(&count, bytes.data() + 8, 4);
    EXPECT_EQ(version, 1u);
    EXPECT_EQ(count, 5u);
    // Pins the key's size in the file: 5 keys of 414 bytes are 2070 bytes. A change to the
    // struct's layout would make existing files unreadable, and shows here.
    EXPECT_EQ(ZSTD_getFrameContentSize(bytes.data() + 12, bytes.size() - 12), 5 * 414u);
    // The one frame reaches to the end of the file, with no second frame or padding behind it.
    EXPECT_EQ(ZSTD_findFrameCompressedSize(bytes.data() + 12, bytes.size() - 12), bytes.size() - 12);

    std::vector<PipelineCacheKey> read;
    // A read that succeeds logs nothing.
    EXPECT_EQ(Read(&read), "");
    ASSERT_EQ(read.size(), keys.size());
    EXPECT_EQ(std::memcmp(read.data(), keys.data(), keys.size() * sizeof(PipelineCacheKey)), 0);
    // Written again from what was read: the same bytes.
    const fs::path second = dir.path() / "again" / "pipeline_cache.bin";
    // The folder "again" does not exist yet, so this also shows that the writer makes missing
    // parent folders.
    CaptureLog([&] { WritePipelineCacheFile(second, read); });
    EXPECT_EQ(ReadBytes(second), bytes);
}

// A regular file stands where a folder is needed, so neither the folder nor the file below it can
// be made.
TEST_F(PipelineCacheFileTest, AnUncreatableFolderIsToldAndNothingIsWritten) {
    const fs::path blocker = dir.path() / "file";
    WriteBytes(blocker, {1});
    const fs::path inside = blocker / "cache" / "pipeline_cache.bin";
    // The log holds two lines: after the folder fails, the writer still tries to open the file and
    // reports that too.
    const std::string log = CaptureLog([&] { EXPECT_FALSE(WritePipelineCacheFile(inside, SomeKeys(1))); });
    EXPECT_NE(log.find("[*] PipelineCache: Failed to create the folder "), std::string::npos) << log;
    // The system's reason follows the path.
    EXPECT_NE(log.find(fmt::format("[*] PipelineCache: Failed to open {} for writing: ", inside.string())),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Not a directory\n"), std::string::npos) << log;
}

// A write the system cuts short (a full disk, here a file-size limit) says
// the system's reason, leaves no new file behind and the old file whole;
// and a link at the cache's old temporary name is never written through.
TEST_F(PipelineCacheFileTest, AFailedWriteSaysWhyAndKeepsTheOldFile) {
    const std::vector<PipelineCacheKey> old = SomeKeys(2);
    CaptureLog([&] { ASSERT_TRUE(WritePipelineCacheFile(path, old)); });
    const std::vector<uint8_t> before = ReadBytes(path);
    const fs::path victim = dir.path() / "victim";
    WriteBytes(victim, {7, 7, 7});
    fs::create_symlink(victim, path.string() + ".tmp");

    std::vector<PipelineCacheKey> many = SomeKeys(400);
    // Spreads the bits of an 8-byte field, so 400 keys hold some 3200 bytes that hardly compress
    // and the new file must pass the 1024-byte limit. The hash fields are not computed again,
    // which does not matter here because these keys are written but not read back.
    for (size_t i = 0; i < many.size(); ++i) many[i].declarationHash = 0x9E3779B97F4A7C15ull * (i + 1);
    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    ::signal(SIGXFSZ, SIG_IGN);
    // A write past the limit raises SIGXFSZ, which ends the process by default; with the signal
    // ignored, the write fails with an error instead. Just the soft limit is lowered, so the saved
    // value can be set again without privileges.
    rlimit small = saved;
    // Room for the old file and the captured log line, not for the new file.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ASSERT_LT(before.size(), 512u);
    const std::string log = CaptureLog([&] { EXPECT_FALSE(WritePipelineCacheFile(path, many)); });
    // The limit holds for the whole process, so it is lifted before the checks below read files
    // and report.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_EQ(log.rfind(fmt::format("[*] PipelineCache: Failed to write {}: ", path.string()), 0), 0u) << log;
    EXPECT_NE(log.find("File too large\n"), std::string::npos) << log;
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(ReadBytes(victim), (std::vector<uint8_t> {7, 7, 7}));
    // The folder may hold the old file and the planted link and nothing else; a temporary file
    // left under another name would fail here.
    for (const auto& entry : fs::directory_iterator(path.parent_path()))
        EXPECT_TRUE(entry.path() == path || entry.path().filename() == "pipeline_cache.bin.tmp") << entry.path();

    // Written again without the limit: the link stays a link to the untouched file.
    CaptureLog([&] { EXPECT_TRUE(WritePipelineCacheFile(path, many)); });
    // The write succeeds with the name ".tmp" still taken by the link, so it cannot depend on that
    // name being free.
    EXPECT_TRUE(fs::is_symlink(path.string() + ".tmp"));
    EXPECT_EQ(ReadBytes(victim), (std::vector<uint8_t> {7, 7, 7}));
}

// Eight keys are 8 * 414 = 3312 bytes, exactly 207 rows of 16. The last row brings its own line
// end, and the one before the brace then makes an empty line.
TEST(PipelineCacheDump, EightKeysEndWithAnEmptyLineBeforeTheClosingBrace) {
    std::vector<PipelineCacheKey> keys = SomeKeys(8);
    const std::string text = FormatPipelineCacheDump(keys);
    const auto* bytes = reinterpret_cast<const uint8_t*>(keys.data());
    std::string expected = "#pragma once\n\nstatic const uint8_t g_staticPipelineCacheData[] = {\n";
    for (size_t i = 0; i < 3312; ++i) {
        expected += fmt::format("0x{:02X}{}", bytes[i], i + 1 < 3312 ? "," : "");
        if ((i + 1) % 16 == 0) expected += "\n";
    }
    expected += "\n};\nstatic constexpr size_t g_staticPipelineCacheCount = 8;\n";
    EXPECT_EQ(text, expected);
    EXPECT_NE(text.find("0x" + fmt::format("{:02X}", bytes[3311]) + "\n\n};\n"), std::string::npos);
    // One key (414 bytes) ends mid-line: no empty line.
    const std::string one = FormatPipelineCacheDump(std::span(keys.data(), 1));
    // 414 is 25 rows of 16 and 14 more, so the last row is not full and has no line end of its
    // own.
    EXPECT_NE(one.find(fmt::format("0x{:02X}\n}};\n", bytes[413])), std::string::npos);
    EXPECT_NE(one.find("0x00,0x"), std::string::npos);
}

namespace {

// The user folder pointed at a temporary folder for the test's length.
class UserFolderScope {
public:
    // UserFolder is a global that the cache's paths are built from. The destructor puts the old
    // value back also when a failed ASSERT leaves the test early.
    explicit UserFolderScope(const fs::path& folder) : saved_(UserFolder) { UserFolder = folder; }
    ~UserFolderScope() { UserFolder = saved_; }

private:
    fs::path saved_;
};

} // namespace

TEST(PipelineCacheSave, AnEmptySetWritesNothingNotEvenTheDump) {
    TempDir dir("tw-pipeline-save");
    UserFolderScope user(dir.path());
    // The set is shared by the whole process, so keys from earlier tests must go first.
    ClearPersistentPipelineSet();
    EXPECT_EQ(CaptureLog([] { PipelineCache::WriteCacheFiles(true); }), "");
    EXPECT_FALSE(fs::exists(dir.path() / "cache"));
}

TEST(PipelineCacheSave, WritesTheSetInOrderAndTheDumpWhenAsked) {
    TempDir dir("tw-pipeline-save");
    UserFolderScope user(dir.path());
    ClearPersistentPipelineSet();
    const std::vector<PipelineCacheKey> keys = SomeKeys(3);
    for (const PipelineCacheKey& key : keys) AddPersistentPipelineKey(key);
    const std::string log = CaptureLog([] { PipelineCache::WriteCacheFiles(true); });
    const fs::path dump = dir.path() / "cache" / "pipeline_cache_dump.h";
    // 3 keys are 1242 bytes, printed as 1.2 KB.
    EXPECT_EQ(log, fmt::format("[*] PipelineCache: Saved 3 entries\n"
                               "[*] PipelineCache: Generated {} with 3 entries (1.2 KB)\n",
                               dump.string()));
    // The path follows UserFolder as it is at the time of the call, so the scope above is enough
    // to redirect it.
    EXPECT_EQ(GetPipelineCachePath(), dir.path() / "cache" / "pipeline_cache.bin");
    std::vector<PipelineCacheKey> read;
    CaptureLog([&] { read = ReadPipelineCacheFile(GetPipelineCachePath()); });
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(std::memcmp(read.data(), keys.data(), sizeof(PipelineCacheKey) * 3), 0);
    EXPECT_EQ(ReadFileText(dump), FormatPipelineCacheDump(keys));
    ClearPersistentPipelineSet();
}

// Works if no earlier Save or quit event in this process has used up the one save. The direct
// WriteCacheFiles calls of the tests above do not count towards it.
TEST(PipelineCacheSave, TheQuitEventSavesOnceAndGoesOnToTheOtherListeners) {
    TempDir dir("tw-pipeline-quit");
    UserFolderScope user(dir.path());
    ClearPersistentPipelineSet();
    AddPersistentPipelineKey(SomeKeys(1)[0]);
    SDL_Event other {};
    other.type = SDL_KEYDOWN;
    // False lets the event go on to other listeners. A key press must also leave the one save
    // unused, or the quit event below would log nothing.
    EXPECT_EQ(CaptureLog([&] { EXPECT_FALSE(ThePipelineCacheSDLEventListener.OnSDLEvent(&other)); }), "");
    SDL_Event quit {};
    quit.type = SDL_QUIT;
    EXPECT_EQ(quit.type, 256u);
    std::string log = CaptureLog([&] { EXPECT_FALSE(ThePipelineCacheSDLEventListener.OnSDLEvent(&quit)); });
    EXPECT_EQ(log, "[*] PipelineCache: Saved 1 entries\n");
    // A second, different key makes a repeated save visible: the file would then hold 2 keys, not
    // 1.
    AddPersistentPipelineKey(SomeKeys(2)[1]);
    log = CaptureLog([] { PipelineCache::Save(); }); // the exit path afterwards
    EXPECT_EQ(log, "");
    std::vector<PipelineCacheKey> read;
    CaptureLog([&] { read = ReadPipelineCacheFile(GetPipelineCachePath()); });
    EXPECT_EQ(read.size(), 1u);
    ClearPersistentPipelineSet();
}

// Damaged files: truncations, bit flips, header fields, huge counts, lying
// frames. Each read ends in exactly one line of the reader's set or gives
// keys; nothing crashes (also under the sanitizers).
TEST_F(PipelineCacheFileTest, ThousandsOfDamagedFilesEachEndInAKnownLine) {
    const std::vector<uint8_t> good = FileOf(kPipelineCacheMagic, 1, 6, SomeKeys(6));
    // Each is the start of a line after the common prefix, as the rest varies with the damage.
    const std::vector<std::string> known = {"File too small for header", "Invalid cache file", "corrupt file",
                                            "ZSTD failed", "The file holds "};
    // The fixed seed repeats the same sequence on each run, so the round number in a failure
    // message leads back to the damaged file.
    std::mt19937 random(1234);
    // The remainder picks the kind of damage, so each of the five gets 600 rounds.
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = good;
        switch (round % 5) {
        // The new length is from 0 to one less than the full size, so at least one byte is lost.
        case 0: bytes.resize(random() % bytes.size()); break;
        case 1:
            // One to four flips. Two may hit the same bit and undo each other, which leaves a good
            // file.
            for (int flips = 1 + random() % 4; flips > 0; --flips)
                bytes[random() % bytes.size()] ^= 1u << (random() % 8);
            break;
        case 2: {
            // Half the values are below 16, close to the real version 1 and count 6, where a check
            // is most easily passed by mistake. The others are any 32 bits. The field hit is the
            // magic, the version or the count, at offset 0, 4 or 8.
            const uint32_t value = random() % 2 ? random() : random() % 16;
            std::memcpy(bytes.data() + 4 * (random() % 3), &value, 4);
            break;
        }
        case 3: {
            // The frame's content-size field lies (it follows the frame
            // header's descriptor bytes).
            const size_t at = 12 + 4 + 1 + random() % 4;
            // The offset is 17 to 20: 12 bytes of file header, 4 of frame magic and 1 of
            // descriptor come first.
            if (at < bytes.size()) bytes[at] = static_cast<uint8_t>(random());
            break;
        }
        // Adds up to 63 copies of one byte behind the frame; with 0 copies the file stays good.
        default: bytes.insert(bytes.end(), random() % 64, static_cast<uint8_t>(random())); break;
        }
        WriteBytes(path, bytes);
        std::vector<PipelineCacheKey> keys;
        const std::string log = Read(&keys);
        // Some damage cancels out or goes unnoticed, so keys are an accepted result, provided the
        // read was silent and kept to the entry limit.
        if (!keys.empty()) {
            EXPECT_EQ(log, "") << round;
            EXPECT_LE(keys.size(), kMaxPipelineCacheEntries);
            continue;
        }
        bool matched = false;
        // rfind from position 0 matches just at the start, so the line must begin with a known
        // text and not merely contain it.
        for (const std::string& line : known) matched |= log.rfind("[*] PipelineCache: " + line, 0) == 0;
        EXPECT_TRUE(matched) << round << ": " << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << round << ": " << log;
    }
}
