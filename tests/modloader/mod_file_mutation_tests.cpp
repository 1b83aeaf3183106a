// The mod loader's readers on damaged files: profiles (JSON), INI files,
// texture dictionaries, AFS and ONE archives and packed archive members from
// the builder, with bits
// flipped (fixed seeds, named on failure), cut at every length, and with
// their size fields set to 0, to the maximum and to just past the end. Each
// input ends at a page that cannot be read, so a read past it faults; an
// allocation counter refuses any request above a small multiple of the
// input, so no damaged count or size makes a reader ask for more than the
// file could describe.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "archive_writer.h"
#include "modloader/archive_directory.h"
#include "modloader/ini_file.h"
#include "modloader/mod_profiles.h"
#include "modloader/texture_dictionary.h"
#include "modloader/texture_patch.h"
#include "support/guarded_bytes.h"
#include "support/special_files.h"

namespace {

std::atomic<size_t> gAllocationLimit {SIZE_MAX};
std::atomic<size_t> gRefusedRequest {0};

void* Allocate(size_t size) {
    if (size > gAllocationLimit.load(std::memory_order_relaxed)) {
        gRefusedRequest.store(size, std::memory_order_relaxed);
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

} // namespace

// The counting allocation functions of this test program. GCC cannot see
// that every operator new here is malloc-backed and warns about the pairing.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
    return Allocate(size);
}
void* operator new[](size_t size) {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}

namespace {

using Bytes = std::vector<uint8_t>;

// One reader on bytes that end at a faulting page, with allocations above
// `limit` refused. Returns false (and names the request) when one was.
bool RunBounded(const Bytes& input, size_t limit, const std::function<void(const uint8_t*, size_t)>& reader) {
    GuardedSource guarded(input);
    gRefusedRequest = 0;
    gAllocationLimit = limit;
    bool refused = false;
    try {
        reader(guarded.data(), input.size());
    } catch (const std::bad_alloc&) {
        refused = true;
    }
    gAllocationLimit = SIZE_MAX;
    if (refused) ADD_FAILURE() << "a request for " << gRefusedRequest.load() << " bytes, above " << limit;
    return !refused;
}

struct Format {
    const char* name;
    Bytes sample;
    std::vector<size_t> sizeFields; // offsets of u32 size or count fields
    size_t bytesPerInputByte;       // the allowed multiple of the input
    std::function<void(const uint8_t*, size_t)> read;
};

void PutU32(Bytes& b, size_t at, uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}

// Runs `format`'s reader on every damaged form of its sample. A reader that
// loops without end ends the test program (SIGALRM) instead of stalling.
void Mutate(const Format& f, uint32_t seeds) {
    special_files::HangGuard guard(300);
    const auto limit = [&](size_t n) { return f.bytesPerInputByte * n + 4096; };
    // Every truncation.
    for (size_t length = 0; length <= f.sample.size(); ++length) {
        SCOPED_TRACE(std::string(f.name) + " cut to " + std::to_string(length) + " bytes");
        Bytes cut(f.sample.begin(), f.sample.begin() + length);
        if (!RunBounded(cut, limit(cut.size()), f.read)) return;
    }
    // Size fields at 0, at the maximum, just past the end, and around them.
    for (size_t at : f.sizeFields) {
        // 2^32 - 12 and - 16: a chunk whose end, summed in 32 bits, would be
        // its own start or before it.
        for (uint64_t value :
             {uint64_t(0), uint64_t(0xFFFFFFFF), uint64_t(0xFFFFFFF4), uint64_t(0xFFFFFFF0), uint64_t(f.sample.size()),
              uint64_t(f.sample.size() + 1), uint64_t(f.sample.size() - at), uint64_t(f.sample.size() - at + 1),
              uint64_t(0x80000000), uint64_t(0x10000), uint64_t(0x10001), uint64_t(0x4001)}) {
            SCOPED_TRACE(std::string(f.name) + " field at " + std::to_string(at) + " = " + std::to_string(value));
            Bytes b = f.sample;
            PutU32(b, at, static_cast<uint32_t>(value));
            if (!RunBounded(b, limit(b.size()), f.read)) return;
        }
    }
    // Random flips: 1 to 8 bytes changed per input, or a field rewritten.
    for (uint32_t seed = 0; seed < seeds; ++seed) {
        SCOPED_TRACE(std::string(f.name) + " seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        Bytes b = f.sample;
        const int changes = 1 + int(rng() % 8);
        for (int i = 0; i < changes; ++i) {
            const size_t at = rng() % b.size();
            switch (rng() % 3) {
            case 0: b[at] ^= uint8_t(1u << (rng() % 8)); break;
            case 1: b[at] = uint8_t(rng()); break;
            default:
                if (!f.sizeFields.empty()) PutU32(b, f.sizeFields[rng() % f.sizeFields.size()], uint32_t(rng()));
                break;
            }
        }
        if (rng() % 4 == 0) b.resize(rng() % (b.size() + 1));
        if (!RunBounded(b, limit(b.size()), f.read)) return;
    }
}

std::string_view Text(const uint8_t* data, size_t size) {
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

// ------------------------------------------------------------ the formats

Format DictionaryFormat() {
    const Bytes a = WriteTextureNative({"Ring", Bytes(24, 1), 5}, 0x1c020037);
    const Bytes b = WriteTextureNative({"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", Bytes(8, 2), 5}, 0x1c020037);
    const Bytes ext = WriteChunk(0x03, 0x1c020037, {1, 2, 3, 4});
    Bytes sample = WriteTextureDictionary({0x1c020037, 0, 3, {a, WriteChunk(0x01, 1, {0, 0, 0, 0}), b, ext}});
    const size_t first = 28, second = first + a.size() + 16, third = second + b.size();
    return {"dictionary",
            sample,
            {4, 16, first + 4, first + 16, second + 4, second + 16, second + 12 + 12, third + 4},
            4,
            [](const uint8_t* data, size_t size) {
                TextureDictionary d;
                std::string message;
                if (ReadTextureDictionary(data, size, d, message)) {
                    size_t total = d.extension.size();
                    for (const TextureNative& t : d.textures) {
                        total += t.data.size();
                        EXPECT_LE(t.name.size(), 32u);
                        EXPECT_GE(t.data.size(), 64u);
                    }
                    EXPECT_LE(total, size);
                } else {
                    EXPECT_FALSE(message.empty());
                    EXPECT_TRUE(d.textures.empty());
                }
            }};
}

Format AfsFormat() {
    ArchiveLayout layout;
    Bytes sample = WriteAfsArchive(
        {{"V_Intro.adx", {1, 2, 3}}, {"b.adx", {}}, {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", {9}}}, &layout);
    return {"AFS",
            sample,
            {layout.countOffset, 8, 12, layout.tableOffset, layout.tableOffset + 4},
            4,
            [](const uint8_t* data, size_t size) {
                MemoryArchiveSource source(data, size);
                std::vector<std::string> names;
                if (ReadAfsMemberNames(source, names)) {
                    EXPECT_LE(names.size() * 48, size);
                    for (const std::string& n : names) EXPECT_LE(n.size(), 32u);
                } else {
                    EXPECT_TRUE(names.empty());
                }
            }};
}

Format OneFormat() {
    ArchiveLayout layout;
    Bytes sample =
        WriteOneArchive({{"demo.txd", {1, 2, 3}}, {"abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGH", {}}}, &layout);
    return {"ONE",
            sample,
            {layout.countOffset, layout.tableOffset + 44, layout.tableOffset + 48},
            4,
            [](const uint8_t* data, size_t size) {
                MemoryArchiveSource source(data, size);
                std::vector<std::string> names;
                if (ReadOneMemberNames(source, names)) {
                    EXPECT_LE(176 + names.size() * 56, size);
                    for (const std::string& n : names) EXPECT_LE(n.size(), 44u);
                } else {
                    EXPECT_TRUE(names.empty());
                }
            }};
}

// A packed member: literals, short and long copies (with and without the
// extra length byte), overlapping runs, the end code. Unpacking runs to the
// end of the input at most and fills at most the size it was asked for.
Format PackedFormat() {
    Bytes data;
    for (int i = 0; i < 40; ++i) data.push_back(uint8_t(i * 7));
    data.insert(data.end(), 300, 0xAB);                          // overlapping long copy, extra byte
    for (int i = 0; i < 40; ++i) data.push_back(data[i + 10]);   // a copy from far back
    for (int i = 0; i < 20; ++i) data.push_back(uint8_t(i % 3)); // short copies
    const size_t unpacked = data.size();
    return {"packed member", PackArchiveMember(data), {}, 4, [unpacked](const uint8_t* bytes, size_t size) {
                Bytes out;
                std::string why;
                if (UnpackArchiveMember({bytes, size}, uint32_t(unpacked), out, &why)) EXPECT_EQ(out.size(), unpacked);
                else EXPECT_FALSE(why.empty());
            }};
}

Bytes TextBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

Format IniFormat() {
    return {"INI",
            TextBytes("Name=Sample Mod\r\nRedirectMainSave=1\r\n; comment\r\n[Config]\r\nIncludeDirCount=2\r\n"
                      "IncludeDir0=sub\\\\dir\r\n[data\\\\demo.one]\r\ndemo.txd += a.txd, b.txd\r\n[a]b]\r\n=x\r\n"),
            {},
            96,
            [](const uint8_t* data, size_t size) {
                IniFile ini;
                ini.Parse(Text(data, size));
                ASSERT_NE(ini.GetSection(""), nullptr);
                ini.GetInt("Config", "IncludeDirCount", 0);
                for (const auto& [name, section] : ini.Sections())
                    for (const auto& [key, value] : section->Entries()) {
                        EXPECT_LE(key.size() + value.size(), size);
                        section->GetBool(key, false);
                        section->GetInt(key, 10, 0);
                    }
            }};
}

Format ProfileIndexFormat() {
    return {"profiles.json",
            TextBytes(R"({"ProfileIndex": 1, "ProfilesList": [{"Filename": "a.json"}, {"Filename": "b\u0041.json"}]})"),
            {},
            64,
            [](const uint8_t* data, size_t size) {
                std::string filename, problem;
                if (ParseProfileIndex(Text(data, size), filename, problem)) EXPECT_TRUE(IsModFolderName(filename));
                else EXPECT_FALSE(problem.empty());
            }};
}

Format ProfileFormat() {
    return {"profile",
            TextBytes(R"({"EnabledMods": ["A", "pack/B", "C\"D"], "EnabledCodes": ["QuickBoot", 5, null, [1], "X"]})"),
            {},
            64,
            [](const uint8_t* data, size_t size) {
                ModProfile profile;
                std::string problem;
                if (!ParseModProfile(Text(data, size), profile, problem)) {
                    EXPECT_FALSE(problem.empty());
                    EXPECT_TRUE(profile.enabledMods.empty());
                }
            }};
}

TEST(ModFileMutation, DictionariesSurviveEveryDamage) {
    Mutate(DictionaryFormat(), 20000);
}

TEST(ModFileMutation, AfsArchivesSurviveEveryDamage) {
    Mutate(AfsFormat(), 20000);
}

TEST(ModFileMutation, OneArchivesSurviveEveryDamage) {
    Mutate(OneFormat(), 20000);
}

TEST(ModFileMutation, PackedMembersSurviveEveryDamage) {
    Mutate(PackedFormat(), 20000);
}

TEST(ModFileMutation, IniFilesSurviveEveryDamage) {
    Mutate(IniFormat(), 20000);
}

TEST(ModFileMutation, ProfilesSurviveEveryDamage) {
    Mutate(ProfileIndexFormat(), 20000);
    Mutate(ProfileFormat(), 20000);
}

// The counter itself: a request above the limit is refused and reported.
TEST(ModFileMutation, TheAllocationCounterRefusesLargeRequests) {
    EXPECT_NONFATAL_FAILURE(RunBounded(Bytes(16), 100, [](const uint8_t*, size_t) { std::vector<uint8_t> v(1000); }),
                            "a request for 1000 bytes, above 100");
    EXPECT_TRUE(RunBounded(Bytes(16), 100, [](const uint8_t*, size_t) { std::vector<uint8_t> v(100); }));
}

// And the guard page: a read one byte past the input faults.
TEST(ModFileMutationDeathTest, TheGuardPageFaultsOnAReadPastTheEnd) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            GuardedSource guarded(Bytes(10, 1));
            volatile uint8_t past = guarded.data()[10];
            (void)past;
        },
        "");
}

} // namespace
