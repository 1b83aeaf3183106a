#include "patches/startup_patches.h"

#include <iterator>

#include "base/log.h"
#include "config/config.h"
#include "patches/hud_toggle.h"
#include "runtime/guest_memory.h"

GuestCriticalSection PatchCriticalSections[kPatchCriticalSectionCount] = {};
ImFont* PauseOverlayFont = nullptr;

namespace {

// The fixed bytes: single letters at these addresses, and one three-letter
// run.
constexpr uint32_t kLetterK[] = {0x0045823B, 0x004529A9};
constexpr uint32_t kLetterC[] = {
    0x00477318, 0x00477334, 0x00477350, 0x004773D0, 0x004773B0, 0x00478000, 0x004774BC, 0x004774D0,
    0x00477554, 0x004775A0, 0x0047805C, 0x00477670, 0x00477654, 0x00477620, 0x0047763C, 0x00478168,
    0x00464ACC, 0x00454C7C, 0x00478504, 0x0045696C, 0x0047818C, 0x004781A4, 0x004781BC, 0x004781D4,
    0x004781EC, 0x00478204, 0x0047821C, 0x00478234, 0x0047824C, 0x00478260, 0x0047827C, 0x00478294,
    0x0045461C, 0x00454EC0, 0x00455244, 0x004554BC, 0x00456F60, 0x0046EF9C, 0x00470940, 0x00477478,
    0x004788C8, 0x004788EC, 0x0047892C, 0x00478944, 0x00478984, 0x0047899C, 0x00478A28,
};
static_assert(std::size(kLetterC) == 47);
constexpr uint32_t kRunCsd = 0x00455928;
constexpr uint32_t kLetterX = 0x00473555;
constexpr uint32_t kLetterP = 0x00479971;

} // namespace

void PatchGuestDataAtStart() {
    uint8_t* base = GuestMemoryBase;
    for (uint32_t at : kLetterK) base[at] = 'K';
    for (uint32_t at : kLetterC) base[at] = 'c';
    base[kRunCsd] = 'c';
    base[kRunCsd + 1] = 's';
    base[kRunCsd + 2] = 'd';
    base[kLetterX] = 'X';
    base[kLetterP] = 'p';
}

// The F8 key's listener is a static object that adds itself to the window's
// listener list, and nothing calls into its file: this reference keeps that
// file in every program that links the patches' start-up (a static library
// drops members nobody names).
[[gnu::used]] const ISDLEventListener* const kLinkedPatchListeners[] = {&TheFrontendListener};
