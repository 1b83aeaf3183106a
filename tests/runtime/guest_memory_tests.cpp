#include <gtest/gtest.h>

#include <cstdlib>

#include "os/os.h"
#include "runtime/guest_memory.h"

namespace {

void Occupy(uint64_t address) {
    // A small mapping inside the 4 GiB range is enough to refuse it.
    if (!os::MapFixed(address + 0x10000, 0x1000)) std::exit(3);
}

void GuestFnA(X86Context&, uint8_t*) {
}
void GuestFnB(X86Context&, uint8_t*) {
}
void GuestFnC(X86Context&, uint8_t*) {
}

} // namespace

// Each death test runs in a fresh child process, so the reservation of one
// never disturbs another.
class GuestMemoryDeathTest : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(GuestMemoryDeathTest, FirstFreeCandidateIsTaken) {
    EXPECT_EXIT(
        {
            bool ok = ReserveGuestMemory();
            std::exit(ok && GuestMemoryBase == reinterpret_cast<uint8_t*>(0x1'0000'0000ULL) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(GuestMemoryDeathTest, TakenFirstAddressMovesToNext) {
    EXPECT_EXIT(
        {
            Occupy(0x1'0000'0000ULL);
            bool ok = ReserveGuestMemory();
            std::exit(ok && GuestMemoryBase == reinterpret_cast<uint8_t*>(0x2'0000'0000ULL) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            Occupy(0x1'0000'0000ULL);
            Occupy(0x2'0000'0000ULL);
            Occupy(0x3'0000'0000ULL);
            bool ok = ReserveGuestMemory();
            std::exit(ok && GuestMemoryBase == reinterpret_cast<uint8_t*>(0x4'0000'0000ULL) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(GuestMemoryDeathTest, AllTakenLeavesBaseNullWithErrorLine) {
    EXPECT_EXIT(
        {
            for (uint64_t c : kGuestMemoryCandidates) Occupy(c);
            bool ok = ReserveGuestMemory();
            std::exit(!ok && GuestMemoryBase == nullptr ? 0 : 1);
        },
        testing::ExitedWithCode(0), "Failed to allocate guest memory: error 0x11");
}

TEST_F(GuestMemoryDeathTest, PageZeroFaults) {
    EXPECT_EXIT(
        {
            if (!ReserveGuestMemory()) std::exit(2);
            volatile uint8_t* p = GuestMemoryBase + 0x10;
            (void)*p;
            std::exit(0);
        },
#if defined(__SANITIZE_THREAD__)
        testing::ExitedWithCode(66), "SEGV on unknown address 0x000100000010"); // ThreadSanitizer reports the fault
#else
        testing::KilledBySignal(SIGSEGV), "");
#endif
}

TEST_F(GuestMemoryDeathTest, BlockIsZeroAndWritableAboveFirstPage) {
    EXPECT_EXIT(
        {
            if (!ReserveGuestMemory()) std::exit(2);
            uint8_t* base = GuestMemoryBase;
            if (base[0x1000] != 0 || base[0xFFFFFFFFu] != 0) std::exit(3);
            base[0x1000] = 1;
            base[0xFFFFFFFFu] = 2;
            // A guest address is the low 32 bits of the host address.
            std::exit(HostToGuest(base + 0xDEADBEEF) == 0xDEADBEEF ? 0 : 4);
        },
        testing::ExitedWithCode(0), "");
}

// Rows are written in table order: a row 2 bytes above another overwrites
// the upper half of the lower one's entry; null rows and rows after the end
// marker are never written.
[[noreturn]] void CheckLookupOverlap() {
    if (!ReserveGuestMemory()) std::exit(2);
    const GuestFunctionRow table[] = {
        {0x11000, &GuestFnA}, {0x11002, &GuestFnB}, {0x11010, nullptr},
        {0x11020, &GuestFnC}, {0, &GuestFnA},       {0x11030, &GuestFnA},
    };
    FillGuestLookupTable(table);
    uint64_t a = GuestLoad<uint64_t>(GuestMemoryBase, kGuestLookupTableBase + 2 * 0x11000);
    uint64_t expectA =
        (reinterpret_cast<uint64_t>(&GuestFnA) & 0xFFFFFFFFu) | (reinterpret_cast<uint64_t>(&GuestFnB) << 32);
    if (a != expectA) std::exit(3);
    if (LookupGuestFunction(0x11002) != &GuestFnB) std::exit(4);
    if (LookupGuestFunction(0x11010) != nullptr) std::exit(5);
    if (LookupGuestFunction(0x11020) != &GuestFnC) std::exit(6);
    if (LookupGuestFunction(0x11030) != nullptr) std::exit(7);
    if (GuestLoad<uint64_t>(GuestMemoryBase, kGuestLookupTableBase) != 0) std::exit(8);
    std::exit(0);
}

TEST_F(GuestMemoryDeathTest, LookupTableRowsOverlapAsWritten) {
    EXPECT_EXIT(CheckLookupOverlap(), testing::ExitedWithCode(0), "");
}

TEST(GuestMemory, ImportCallTargets) {
    constexpr uint32_t slot = 0x429AE0;
    struct Case {
        uint32_t value;
        uint32_t target;
    } cases[] = {
        {0x80000001, slot},       {0x80000031, slot},       {0x80000360, slot},
        {0x80000000, 0x80000000}, {0x80000361, 0x80000361}, {0x00011000, 0x00011000},
    };
    for (auto c : cases) EXPECT_EQ(ResolveImportCallTarget(c.value, slot), c.target) << std::hex << c.value;
}

TEST(GuestMemory, TestsSeeTheEmptyWeakTable) {
    EXPECT_EQ(GuestFunctionTable[0].address, 0u);
}
