// The patches in the program's real GuestFunctionTable: every address they
// take has a row, and the always-succeeding stub answers at each of its 15.
#include <gtest/gtest.h>

#include "patches/boot_options.h"
#include "runtime/guest_call.h"
#include "support/guest_entry_call.h"
#include "support/guest_heaps.h"

// The frame-rate and fixed-rate patches take the rows of game routines the
// demo implements too: the address must lead to the patch's entry
// (TW_GUEST_FUNCTION), not to the game routine's.
extern "C" void tw_guest_fn_0x00056FC0(X86Context&, uint8_t*);
// Each entry's symbol is built from the guest address, and extern "C" keeps that name unmangled.
// The row tables below take the address of every entry declared here, so a patch without its entry
// already fails at link time.
extern "C" void tw_guest_fn_0x0024B6F0(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x002549F0(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x0024B5F0(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x002546B0(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x0024C190(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x00178850(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x00178AD0(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x00075B70(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x00075390(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x0009FA10(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x002704F0(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x000995C0(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x00374A60(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x0007EED0(X86Context&, uint8_t*);
// The delta-time patches, in front of the game routines they scale.
extern "C" void tw_guest_fn_0x001AD1A0(X86Context&, uint8_t*);
// These pair one to one with kDeltaTimeRows. A new entry needs both the declaration and a row, as
// a declaration alone is not tested.
extern "C" void tw_guest_fn_0x0024BEC0(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x0024C600(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x00255780(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x0024B880(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x0024BA90(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x00243BB0(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x00242240(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x00242470(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x002443F0(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x00246120(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x00245FB0(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x002A7560(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x00291B70(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x002C9B50(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x002CA020(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x000C23B0(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x000C3580(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x001CD350(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x00115A50(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x003899C0(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x000A0CD0(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x000A1740(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x000A1C10(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x00268C40(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x0007ED90(X86Context&, uint8_t*);
// The menu, message and title hooks, in front of the game's routines (the
// demo's title screen and the stand-ins).
extern "C" void tw_guest_fn_0x00282F80(X86Context&, uint8_t*);
// Used by kMenuRows, which pairs each of these symbols with the address in its name.
extern "C" void tw_guest_fn_0x0001E930(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x002A6530(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x0005A7B0(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x0005A750(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x002A6D00(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x002A5B60(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x002A6020(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x002A57E0(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x002A5DD0(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x00292CF0(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x00017ED0(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x0028F200(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x001A1E60(X86Context&, uint8_t*);

// The gameplay codes, the tilt fix and the alternative gameplay (0x977D0 is
// also the demo's jump).
extern "C" void tw_guest_fn_0x0028D950(X86Context&, uint8_t*);
// Used by kGameplayRows. Where a game routine exists for the same address, as for 0x977D0, only a
// comparison with the symbol tells which of the two the table leads to.
extern "C" void tw_guest_fn_0x0028D9E0(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x0028DA70(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x002A0790(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x0009FC00(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x000CEED0(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x000CCC90(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x000977D0(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x00098670(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x0007FA10(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x0007FB30(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x000908C0(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x002621A0(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x000897A0(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x00377720(X86Context&, uint8_t*);

namespace {

// Guest stack address for calling the stub directly in the last test; the lookups need no stack.
constexpr uint32_t kStackTop = 0x00F00000;

// The game sound and music patches, in front of the stand-ins and the demo's
// own channel start.
extern "C" void tw_guest_fn_0x0025FEC0(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x0025FD60(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x0025B280(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x0025F120(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x0020D980(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x0020E260(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x0025A960(X86Context&, uint8_t*);
extern "C" void tw_guest_fn_0x0025F420(X86Context&, uint8_t*);
// These addresses are only checked for having some row. That suffices where nothing else could
// answer; an address that a game routine implements too belongs in one of the PatchRow tables,
// because the game's routine would also satisfy a check for non-null. Among them are 0x003258A0
// and 0x00024CF0, the routines behind the UI quad and movie hooks.
constexpr uint32_t kPatchAddresses[] = {
    // boot options
    0x0022D120, 0x0029EA60, 0x0005C5E0, 0x0023BF90, 0x0023C410, 0x0028C180,
    // locks and guards
    0x002E1300, 0x002EC720, 0x002B4440, 0x002B3ED0, 0x0034AB40, 0x0034C140, 0x002DCDE0, 0x002DCDB0, 0x002CBA40,
    0x002CBA70, 0x002D8440, 0x002D8460, 0x002D8D80, 0x002D8470, 0x00059BB0, 0x00059AE0, 0x00021C70, 0x00021A30,
    0x0001A960, 0x00126AF0, 0x00125F50, 0x00125DA0, 0x001269D0, 0x002B39A0, 0x002D4A90, 0x002DD080,
    // UI scene registry and scene draw
    0x0001A6D0, 0x002B4AC0, 0x002B47C0, 0x000184E0, 0x0038B5E0,
    // the 3D view window, the menu stretch, immediate quads and sprite quads
    0x002DD1C0, 0x002DB9C0, 0x0029A850, 0x0029C830, 0x002924B0, 0x003065C0, 0x00304E70, 0x002E1890, 0x0029CB50,
    0x002ECC80, 0x00323990, 0x003258A0, 0x00024CF0, 0x00281550, 0x00019730, 0x0001FE00, 0x0029EB20, 0x00268FD0,
    0x000261A0, 0x00025DF0,
    // the title menu's hooks into the options menu
    0x0028E770, 0x0028F720,
    // the pause menu's hooks
    0x0005AEE0, 0x0005AAF0, 0x0005A240, 0x002A7F30,
    // mod archive serving
    0x0001F7F0, 0x0001F360, 0x0001F570, 0x0032A9A0};

// Pairs a guest address with the exact host function its row must hold. The digits in both halves
// have to agree: a row that names one address and another address's symbol fails its test although
// the table is right.
struct PatchRow {
    uint32_t address;
    GuestFunction* patch;
};
// Frame-rate and fixed-rate patches, whose addresses the demo implements as well, so finding a
// function there would not yet prove that the patch is in place.
const PatchRow kTimingRows[] = {
    {0x00056FC0, &tw_guest_fn_0x00056FC0}, {0x0024B6F0, &tw_guest_fn_0x0024B6F0}, {0x002549F0, &tw_guest_fn_0x002549F0},
    {0x0024B5F0, &tw_guest_fn_0x0024B5F0}, {0x002546B0, &tw_guest_fn_0x002546B0}, {0x0024C190, &tw_guest_fn_0x0024C190},
    {0x00178850, &tw_guest_fn_0x00178850}, {0x00178AD0, &tw_guest_fn_0x00178AD0}, {0x00075B70, &tw_guest_fn_0x00075B70},
    {0x00075390, &tw_guest_fn_0x00075390}, {0x0009FA10, &tw_guest_fn_0x0009FA10}, {0x002704F0, &tw_guest_fn_0x002704F0},
    {0x000995C0, &tw_guest_fn_0x000995C0}, {0x00374A60, &tw_guest_fn_0x00374A60}, {0x0007EED0, &tw_guest_fn_0x0007EED0},
};

// Same form as the timing rows, kept apart so that a failing test names the group of patches that
// lost its row.
const PatchRow kDeltaTimeRows[] = {
    {0x001AD1A0, &tw_guest_fn_0x001AD1A0}, {0x0024BEC0, &tw_guest_fn_0x0024BEC0}, {0x0024C600, &tw_guest_fn_0x0024C600},
    {0x00255780, &tw_guest_fn_0x00255780}, {0x0024B880, &tw_guest_fn_0x0024B880}, {0x0024BA90, &tw_guest_fn_0x0024BA90},
    {0x00243BB0, &tw_guest_fn_0x00243BB0}, {0x00242240, &tw_guest_fn_0x00242240}, {0x00242470, &tw_guest_fn_0x00242470},
    {0x002443F0, &tw_guest_fn_0x002443F0}, {0x00246120, &tw_guest_fn_0x00246120}, {0x00245FB0, &tw_guest_fn_0x00245FB0},
    {0x002A7560, &tw_guest_fn_0x002A7560}, {0x00291B70, &tw_guest_fn_0x00291B70}, {0x002C9B50, &tw_guest_fn_0x002C9B50},
    {0x002CA020, &tw_guest_fn_0x002CA020}, {0x000C23B0, &tw_guest_fn_0x000C23B0}, {0x000C3580, &tw_guest_fn_0x000C3580},
    {0x001CD350, &tw_guest_fn_0x001CD350}, {0x00115A50, &tw_guest_fn_0x00115A50}, {0x003899C0, &tw_guest_fn_0x003899C0},
    {0x000A0CD0, &tw_guest_fn_0x000A0CD0}, {0x000A1740, &tw_guest_fn_0x000A1740}, {0x000A1C10, &tw_guest_fn_0x000A1C10},
    {0x00268C40, &tw_guest_fn_0x00268C40}, {0x0007ED90, &tw_guest_fn_0x0007ED90},
};

// The demo's own channel start shares an address with this group, so these rows too are compared
// by function and not just looked up.
const PatchRow kGameSoundRows[] = {
    {0x0025FEC0, &tw_guest_fn_0x0025FEC0}, {0x0025FD60, &tw_guest_fn_0x0025FD60}, {0x0025B280, &tw_guest_fn_0x0025B280},
    {0x0025F120, &tw_guest_fn_0x0025F120}, {0x0020D980, &tw_guest_fn_0x0020D980}, {0x0020E260, &tw_guest_fn_0x0020E260},
    {0x0025A960, &tw_guest_fn_0x0025A960}, {0x0025F420, &tw_guest_fn_0x0025F420},
};

// Only the hooks' own entries stand here. The routines they call are listed separately in
// kGameplayCallees, since for those any implementation will do.
const PatchRow kGameplayRows[] = {
    {0x0028D950, &tw_guest_fn_0x0028D950}, {0x0028D9E0, &tw_guest_fn_0x0028D9E0}, {0x0028DA70, &tw_guest_fn_0x0028DA70},
    {0x002A0790, &tw_guest_fn_0x002A0790}, {0x0009FC00, &tw_guest_fn_0x0009FC00}, {0x000CEED0, &tw_guest_fn_0x000CEED0},
    {0x000CCC90, &tw_guest_fn_0x000CCC90}, {0x000977D0, &tw_guest_fn_0x000977D0}, {0x00098670, &tw_guest_fn_0x00098670},
    {0x0007FA10, &tw_guest_fn_0x0007FA10}, {0x0007FB30, &tw_guest_fn_0x0007FB30}, {0x000908C0, &tw_guest_fn_0x000908C0},
    {0x002621A0, &tw_guest_fn_0x002621A0}, {0x000897A0, &tw_guest_fn_0x000897A0}, {0x00377720, &tw_guest_fn_0x00377720},
};

// What the gameplay hooks call by address, and the demo's stage music routine.
constexpr uint32_t kGameplayCallees[] = {0x00098570, 0x00098320, 0x000983A0, 0x000984B0, 0x00091530, 0x0005C4D0,
                                         0x000CE6C0, 0x00012350, 0x0030FDB0, 0x003100F0, 0x0030F010, 0x0025A850};

// Menu, message and title hooks that must win over the demo's title screen and the scripted
// routines at the same addresses.
const PatchRow kMenuRows[] = {
    {0x00282F80, &tw_guest_fn_0x00282F80}, {0x0001E930, &tw_guest_fn_0x0001E930}, {0x002A6530, &tw_guest_fn_0x002A6530},
    {0x0005A7B0, &tw_guest_fn_0x0005A7B0}, {0x0005A750, &tw_guest_fn_0x0005A750}, {0x002A6D00, &tw_guest_fn_0x002A6D00},
    {0x002A5B60, &tw_guest_fn_0x002A5B60}, {0x002A6020, &tw_guest_fn_0x002A6020}, {0x002A57E0, &tw_guest_fn_0x002A57E0},
    {0x002A5DD0, &tw_guest_fn_0x002A5DD0}, {0x00292CF0, &tw_guest_fn_0x00292CF0}, {0x00017ED0, &tw_guest_fn_0x00017ED0},
    {0x0028F200, &tw_guest_fn_0x0028F200}, {0x001A1E60, &tw_guest_fn_0x001A1E60},
};

// One lookup table serves the whole suite: the tests look rows up, and one calls the stub, but
// none changes a row. They can therefore run in any order without being set up again.
class PatchTable : public testing::Test {
protected:
    static void SetUpTestSuite() {
        SetUpGuestHeaps();
        // Fills the lookup from the program's real table, not from one made for the tests, so a
        // row missing there is noticed here. It must run before the first FindGuestFunction, and
        // it comes after the guest heaps are set up.
        FillGuestLookupTable(GuestFunctionTable);
    }
};

TEST_F(PatchTable, EveryPatchedAddressHasARow) {
    // EXPECT lets the loop go on after a failure, so one run reports every missing address;
    // std::hex prints them in the notation of the list above.
    for (uint32_t address : kPatchAddresses) EXPECT_NE(FindGuestFunction(address), nullptr) << std::hex << address;
}

// Compares function pointers, so a row that leads to the game's routine fails even though the
// lookup finds something. For 0x00056FC0, for example, the result must be exactly
// tw_guest_fn_0x00056FC0.
TEST_F(PatchTable, TheTimingPatchesOwnTheirRows) {
    for (const PatchRow& row : kTimingRows)
        EXPECT_EQ(FindGuestFunction(row.address), row.patch) << std::hex << row.address;
}

// Each address must lead to the patch, because a row taken by the routine behind it would leave
// the game running with the patch silently bypassed.
TEST_F(PatchTable, TheGameSoundPatchesOwnTheirRows) {
    for (const PatchRow& row : kGameSoundRows)
        EXPECT_EQ(FindGuestFunction(row.address), row.patch) << std::hex << row.address;
}

// A delta-time patch scales the routine behind it, so the lookup has to reach the patch first; if
// the routine itself were found, it would run unscaled.
TEST_F(PatchTable, TheDeltaTimePatchesOwnTheirRows) {
    for (const PatchRow& row : kDeltaTimeRows)
        EXPECT_EQ(FindGuestFunction(row.address), row.patch) << std::hex << row.address;
}

// Checks both directions of a hook: the game must reach the hook through its row, and the hook
// must reach the routines it calls by address.
TEST_F(PatchTable, TheGameplayPatchesOwnTheirRowsAndFindTheirCallees) {
    for (const PatchRow& row : kGameplayRows)
        EXPECT_EQ(FindGuestFunction(row.address), row.patch) << std::hex << row.address;
    // Presence is enough here. It does not matter which function answers at a callee's address,
    // only that the lookup does not come back null.
    for (uint32_t address : kGameplayCallees) EXPECT_NE(FindGuestFunction(address), nullptr) << std::hex << address;
}

// Same pointer comparison for the hooks into menus, messages and the title screen, where the demo
// has code of its own.
TEST_F(PatchTable, TheMenuMessageAndTitleHooksOwnTheirRows) {
    for (const PatchRow& row : kMenuRows)
        EXPECT_EQ(FindGuestFunction(row.address), row.patch) << std::hex << row.address;
}

TEST_F(PatchTable, ReturnTrueAnswersAtEachOfItsAddresses) {
    // The list comes from the patch code itself, so an address added there is tested without a
    // change here.
    for (uint32_t address : kReturnTrueAddresses) {
        GuestFunction* fn = FindGuestFunction(address);
        // ASSERT and not EXPECT, since the next step calls through this pointer and a null one
        // would crash the test program instead of reporting the address.
        ASSERT_NE(fn, nullptr) << std::hex << address;
        uint32_t slot = 0;
        // Calls the stub with one argument word on the stack. The call reports through slot where
        // the return address was placed, which the stack check below is measured from.
        X86Context after = CallGuestEntry(fn, {7}, kStackTop, 0, 0, 0xEAEAEAEA, &slot);
        // An x86 routine returns its integer result in eax, so this is the "true" the game sees at
        // the address.
        EXPECT_EQ(after.eax, 1u) << std::hex << address;
        // The stub may pop only the return address. The argument 7 stays for the caller to remove;
        // a stub that popped it too would end at slot + 8 and shift the caller's stack by one
        // word.
        EXPECT_EQ(after.esp, slot + 4) << std::hex << address;
    }
}

} // namespace
