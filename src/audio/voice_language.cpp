#include "audio/voice_language.h"

#include "base/log.h"
#include "config/config.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"

namespace {

// The archive open's stack words from esp + 4 upward (the thirteenth is left
// as it is): path at the 4th and 15th, the voice table at the 8th and 17th.
constexpr uint32_t kOpenWordCount = 17;
constexpr uint32_t kOpenUnwrittenWord = 12; // 0-based
constexpr uint32_t kOpenPathMarker = 0xFFFFFFFF;
constexpr uint32_t kOpenWords[kOpenWordCount] = {
    0, 0, 0, kOpenPathMarker, 0, 0, 0xFFFFF, 0x54DED0, 0x5A0FC0, 0x800, 0, 0, 0, 0, kOpenPathMarker, 0, 0x54DED0};

constexpr uint32_t kOpenStackOffset = 0x48;
constexpr uint32_t kPollStackOffset = 0x10;
constexpr uint32_t kServiceStackOffset = 8;
constexpr uint32_t kYieldStackOffset = 4;
constexpr uint32_t kPollDone[] = {3, 4};

// Calls the game routine at `address` on a fresh record from `caller` whose
// esp is `esp` (its return slot), with `setup` filling the record and the
// stack first. eax; 0 when the address has no host function (logged).
template <typename Setup>
uint32_t CallAtStack(const X86Context& caller, uint8_t* base, uint32_t address, uint32_t esp, Setup setup) {
    X86Context ctx = PrepareGuestCallAt(caller, base, esp + 4, {});
    setup(ctx);
    GuestFunction* fn = FindGuestFunction(address);
    if (!fn) {
        LogError("Audio", "The voice-language reload found no routine at 0x{:08X}.", address);
        return 0;
    }
    fn(ctx, base);
    return ctx.eax;
}

uint32_t CallAtStack(const X86Context& caller, uint8_t* base, uint32_t address, uint32_t esp) {
    return CallAtStack(caller, base, address, esp, [](X86Context&) {});
}

} // namespace

void ApplyVoiceLanguage(X86Context& context, const IConfigDef* definition) {
    if (definition != &Config::VoiceLanguage) return;
    uint8_t* base = GuestMemoryBase;
    const uint32_t esp0 = context.esp;
    const EVoiceLanguage language = Config::VoiceLanguage.ReadValue();
    const auto languageWord = static_cast<uint32_t>(language);

    CallAtStack(context, base, kVoiceStopRoutine, esp0 - 4);
    GuestStore<uint32_t>(base, kVoiceArchiveLanguageWord, languageWord);
    const uint32_t path = GuestLoad<uint32_t>(base, language == EVoiceLanguage::English ? kVoiceArchivePathEnglish
                                                                                        : kVoiceArchivePathJapanese);

    CallAtStack(context, base, kVoiceArchiveOpenRoutine, esp0 - kOpenStackOffset, [&](X86Context& ctx) {
        ctx.eax = path;
        ctx.ecx = 0;
        ctx.edx = 0;
        for (uint32_t i = 0; i < kOpenWordCount; ++i) {
            if (i == kOpenUnwrittenWord) continue;
            const uint32_t word = kOpenWords[i] == kOpenPathMarker ? path : kOpenWords[i];
            GuestStore<uint32_t>(base, ctx.esp + 4 + 4 * i, word);
        }
    });

    bool read = false;
    for (int poll = 0; poll < kVoiceArchivePollLimit && !read; ++poll) {
        const uint32_t state =
            CallAtStack(context, base, kVoiceArchivePollRoutine, esp0 - kPollStackOffset, [&](X86Context& ctx) {
                GuestStore<uint32_t>(base, ctx.esp + 4, 0);
                GuestStore<uint32_t>(base, ctx.esp + 0xC, 0);
            });
        for (uint32_t done : kPollDone) read |= state == done;
        if (read) break;
        CallAtStack(context, base, kArchiveServiceRoutine, esp0 - kServiceStackOffset);
        CallAtStack(context, base, kArchiveYieldRoutine, esp0 - kYieldStackOffset);
    }
    // The game's own switch writes the language in use whether or not the
    // archive was read; the player hears the old voices until it is.
    if (!read)
        LogWarning("Audio", "The voice archive was not read after {} polls; the voices may stay in the old language.",
                   kVoiceArchivePollLimit);
    GuestStore<uint32_t>(base, kVoiceLanguageInUseWord, languageWord);
}
