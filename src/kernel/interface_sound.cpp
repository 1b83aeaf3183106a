#include "kernel/interface_sound.h"

#include "audio/frontend_audio.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

namespace {

// The game's routine that starts an interface cue (this-call, stdcall with
// the words cue, 0, 0) and returns the object that plays it.
GuestFunction* const StartInterfaceCue = &sub_0x0025BF20;

// Fields of that object the caller fills in.
constexpr uint32_t kCueObjectStateOffset = 0x14;
constexpr uint32_t kCueObjectState = 5;
constexpr uint32_t kCueObjectByteOffset = 6;
constexpr uint32_t kCueObjectWordOffset = 0x18;

constexpr uint32_t kNoCue = 0xFFFF;

} // namespace

std::atomic<uint32_t> SoundSystemObject {0};

const std::unordered_map<std::string_view, uint32_t>& InterfaceCueMap() {
    static const std::unordered_map<std::string_view, uint32_t> map {
        {"cursor", 0xE002},
        {"decide", 0xE003},
        {"cancel", 0xE004},
        {"cannot_decide", 0xE005},
    };
    return map;
}

void PlayUiSound(const X86Context& caller, const char* name) {
    if (FrontendAudioActive.load()) {
        PlayFrontendSound(name);
        return;
    }
    const auto& map = InterfaceCueMap();
    auto it = map.find(name);
    if (it == map.end()) return;

    uint8_t* base = GuestMemoryBase;

    // The game's own call site first lays the cue out as a three-word record
    // (cue, 0, 0) below its stack pointer and reads the cue back from it.
    const uint32_t top = caller.esp;
    GuestStore<uint32_t>(base, top - 12, it->second);
    GuestStore<uint32_t>(base, top - 8, 0);
    GuestStore<uint32_t>(base, top - 4, 0);
    const uint32_t cue = GuestLoad<uint32_t>(base, top - 12);
    if ((cue & 0xFFFF) == kNoCue) return;

    // Then, below one more cleared word, the this-call with cue, 0, 0 (its
    // return slot at top - 36) on a fresh context.
    GuestStore<uint32_t>(base, top - 20, 0);
    X86Context frame = caller;
    frame.esp = top - 20;
    X86Context after {};
    const uint32_t object =
        CallGuestFunction(frame, base, StartInterfaceCue, {cue, 0, 0}, SoundSystemObject.load(), &after);
    if (object == 0) return;
    GuestStore<uint32_t>(base, object + kCueObjectStateOffset, kCueObjectState);
    GuestStore<uint8_t>(base, object + kCueObjectByteOffset, GuestLoad<uint8_t>(base, after.esp + 12));
    GuestStore<uint32_t>(base, object + kCueObjectWordOffset, GuestLoad<uint32_t>(base, after.esp + 16));
}

void PlayUiSound(const X86Context* caller, const char* name) {
    if (FrontendAudioActive.load()) {
        PlayFrontendSound(name);
        return;
    }
    if (caller) PlayUiSound(*caller, name);
}

void CaptureSoundSystemObject(X86Context& ctx, uint8_t* base) {
    sub_0x00055A80(ctx, base);
    SoundSystemObject.store(ctx.eax);
}

TW_GUEST_FUNCTION(0x00055A80, CaptureSoundSystemObject)
