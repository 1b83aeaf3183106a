/*
 * Connects the game's sound library calls to the host's sound objects. A registered DSound_*
 * function passes the guest context to GuestStdcall, which runs the typed function of the
 * anonymous namespace; that one resolves the handle to a pinned buffer, its 3D part or the current
 * device and calls through the object's operation table. Results return through Put, and a handle
 * or device that cannot be found gives kSoundFail. Release works differently: it takes the handle
 * out of the map and waits for the pins of other calls before it destroys the buffer.
 */
#include "audio/sound_entries.h"

#include <cstring>

#include "audio/sound_3d_buffer.h"
#include "audio/sound_buffer.h"
#include "audio/sound_device.h"
#include "audio/sound_handles.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"

namespace {

// Writes through a guest out pointer (which need not be aligned) when given.
void Put(uint32_t* out, uint32_t value) {
    // Copying bytes avoids a misaligned 32-bit store; a null pointer means the game does not want
    // the value.
    if (out) std::memcpy(out, &value, sizeof value);
}

// `op` on the pinned buffer of `handle`; E_FAIL for an unknown handle.
template <typename Op>
uint32_t OnBuffer(uint32_t handle, Op&& op) {
    // The pin lasts until this function returns, so Release cannot destroy the buffer while `op`
    // runs. For the same reason `op` must not release its own handle: it would wait for a pin that
    // it holds itself.
    SoundBufferPin buffer = PinSoundBuffer(handle);
    return buffer ? op(buffer.get()) : kSoundFail;
}

// `op` on the buffer's 3D part; E_FAIL for an unknown handle or no 3D part.
template <typename Op>
uint32_t On3DPart(uint32_t handle, Op&& op) {
    // The buffer owns its 3D part, so the pin taken by OnBuffer keeps the part alive too. Buffers
    // created without description flag 0x10 have none and end in kSoundFail.
    return OnBuffer(handle, [&](TRNWK_SOUNDBUFFER_Impl* b) { return b->part3d ? op(b->part3d) : kSoundFail; });
}

// `op` on the current device; E_FAIL without one.
template <typename Op>
uint32_t OnDevice(Op&& op) {
    // Loaded once, so the null check and the call use the same pointer.
    TRNWK_SOUNDDEVICE_Impl* device = LoadCurrentSoundDevice();
    return device ? op(device) : kSoundFail;
}

uint32_t Create(uint32_t, uint32_t* outHandle, uint32_t) {
    const int32_t handle = CreateSoundDevice(&CurrentSoundDevice);
    // Zero and negative results both count as failure, and the game's handle word then keeps its
    // old value.
    if (handle <= 0) return kSoundFail;
    Put(outHandle, static_cast<uint32_t>(handle));
    return kSoundOk;
}

// The first argument is ignored: the buffer is made on the current device, whatever device value
// the game passes.
uint32_t CreateSoundBuffer(uint32_t, const uint8_t* description, uint32_t* outHandle, uint32_t) {
    return OnDevice([&](TRNWK_SOUNDDEVICE_Impl* d) {
        // Only there to satisfy the device's null check on this argument; its value is not used
        // afterwards.
        uint64_t reserved = 0;
        const uint32_t handle = d->table->CreateSoundBuffer(d, description, &reserved);
        if (handle == 0) return kSoundFail;
        Put(outHandle, handle);
        return kSoundOk;
    });
}

// The pin ends with this call, but borrowed sample memory stays in use afterwards, until the
// buffer gets other data or is destroyed.
uint32_t SetBufferData(uint32_t handle, void* data, uint32_t bytes) {
    return OnBuffer(handle, [&](TRNWK_SOUNDBUFFER_Impl* b) { return b->table->SetBufferData(b, data, bytes); });
}

uint32_t GetStatus(uint32_t handle, uint32_t* outStatus) {
    // Stays 0 for an unknown handle and is still written below, so the game then reads "not
    // playing, not looping" together with kSoundFail.
    uint32_t status = 0;
    const uint32_t result = OnBuffer(handle, [&](TRNWK_SOUNDBUFFER_Impl* b) {
        status = b->table->GetStatus(b);
        return kSoundOk;
    });
    Put(outStatus, status);
    return result;
}

uint32_t Lock(uint32_t handle, uint32_t offset, uint32_t bytes, uint32_t* outFirst, uint32_t* outFirstSize,
              uint32_t* outSecond, uint32_t* outSecondSize, uint32_t flags) {
    return OnBuffer(handle, [&](TRNWK_SOUNDBUFFER_Impl* b) {
        // The operation sees a null pointer where the game passed none.
        void* first = nullptr;
        // The operation produces host pointers, while the game's words hold 32-bit guest
        // addresses, so the results land in locals and are converted afterwards.
        void* second = nullptr;
        uint32_t firstSize = 0, secondSize = 0;
        // With a 1000-byte ring, offset 900 and 300 bytes, the first region is 100 bytes at 900
        // and the second 200 bytes at the start of the data.
        const uint32_t result =
            b->table->Lock(b, offset, bytes, outFirst ? &first : nullptr, outFirstSize ? &firstSize : nullptr,
                           outSecond ? &second : nullptr, outSecondSize ? &secondSize : nullptr, flags);
        // On failure none of the game's four words is touched.
        if (result == kSoundOk) {
            // A null region is written as guest address 0 and does not go through HostToGuest.
            // This is the case for the second region when the range does not wrap.
            Put(outFirst, first ? HostToGuest(first) : 0);
            Put(outFirstSize, firstSize);
            Put(outSecond, second ? HostToGuest(second) : 0);
            Put(outSecondSize, secondSize);
        }
        return result;
    });
}

// Lock's pin ended when Lock returned, so the handle is looked up afresh here; after a Release in
// between, the lookup finds nothing and the answer is kSoundFail.
uint32_t Unlock(uint32_t handle, void* first, uint32_t firstSize, void* second, uint32_t secondSize) {
    return OnBuffer(
        handle, [&](TRNWK_SOUNDBUFFER_Impl* b) { return b->table->Unlock(b, first, firstSize, second, secondSize); });
}

uint32_t GetCurrentPosition(uint32_t handle, uint32_t* outPlay, uint32_t* outWrite) {
    return OnBuffer(handle, [&](TRNWK_SOUNDBUFFER_Impl* b) {
        uint32_t play = 0, write = 0;
        // The operation always gets two valid pointers, and Put drops the value the game did not
        // ask for. Unlike in GetStatus, an unknown handle leaves both of the game's words
        // unchanged, because the writes happen inside the lambda.
        const uint32_t result = b->table->GetCurrentPosition(b, &play, &write);
        Put(outPlay, play);
        Put(outWrite, write);
        return result;
    });
}

uint32_t SetCurrentPosition(uint32_t handle, uint32_t position) {
    return OnBuffer(handle, [&](TRNWK_SOUNDBUFFER_Impl* b) { return b->table->SetCurrentPosition(b, position); });
}

uint32_t Play(uint32_t handle, uint32_t reserved1, uint32_t reserved2, uint32_t flags) {
    return OnBuffer(handle, [&](TRNWK_SOUNDBUFFER_Impl* b) { return b->table->Play(b, reserved1, reserved2, flags); });
}

uint32_t Stop(uint32_t handle) {
    return OnBuffer(handle, [&](TRNWK_SOUNDBUFFER_Impl* b) { return b->table->Stop(b); });
}

// The time comes as two words, low first; the typed wrapper joins them.
uint32_t StopEx(uint32_t handle, uint64_t time, uint32_t flags) {
    return OnBuffer(handle, [&](TRNWK_SOUNDBUFFER_Impl* b) { return b->table->StopEx(b, time, flags); });
}

uint32_t Release(uint32_t handle) {
    TRNWK_SOUNDDEVICE_Impl* device = LoadCurrentSoundDevice();
    // Checked before the handle is taken, so a failure here leaves the buffer registered and its
    // handle usable.
    if (!device) return kSoundFail;
    // Out of the map first: from here no entry can pin it; then wait for
    // those that already have.
    TRNWK_SOUNDBUFFER_Impl* buffer = TakeSoundBuffer(handle);
    // A second Release of the same handle ends here, since the first one already took it out of
    // the map.
    if (!buffer) return kSoundFail;
    WaitForSoundBufferPins(buffer);
    // Stop takes and drops the buffer mutex before RemoveBuffer takes the device mutex. The two
    // are never nested here, which keeps to the rule that the device mutex comes first.
    buffer->table->Stop(buffer);
    // The callback holds the device mutex for its whole pass, so once this returns the mixer has
    // finished with the buffer and will not meet it again. Deleting it any earlier could free
    // memory during a mix.
    device->table->RemoveBuffer(device, buffer);
    // Must stay last: it frees the object itself, so `buffer` is dangling afterwards.
    buffer->table->DeletingDestructor(buffer, kSoundDeleteStorage);
    return kSoundOk;
}

uint32_t SetVolume(uint32_t handle, int32_t volume) {
    return OnBuffer(handle, [&](TRNWK_SOUNDBUFFER_Impl* b) { return b->table->SetVolume(b, volume); });
}

uint32_t SetLoopRegion(uint32_t handle, uint32_t start, uint32_t length) {
    return OnBuffer(handle, [&](TRNWK_SOUNDBUFFER_Impl* b) { return b->table->SetLoopRegion(b, start, length); });
}

uint32_t SetFrequency(uint32_t handle, uint32_t rate) {
    return OnBuffer(handle, [&](TRNWK_SOUNDBUFFER_Impl* b) { return b->table->SetFrequency(b, rate); });
}

uint32_t SetMinDistance(uint32_t handle, float distance, uint32_t apply) {
    return On3DPart(handle, [&](TRNWK_SOUND3DBUFFER_Impl* p) { return p->table->SetMinDistance(p, distance, apply); });
}

uint32_t SetMaxDistance(uint32_t handle, float distance, uint32_t apply) {
    return On3DPart(handle, [&](TRNWK_SOUND3DBUFFER_Impl* p) { return p->table->SetMaxDistance(p, distance, apply); });
}

// Moves the sound source; SetListenerPosition moves the listener. The source position belongs to
// one buffer's 3D part, the listener's to the device.
uint32_t SetBufferPosition(uint32_t handle, float x, float y, float z, uint32_t apply) {
    return On3DPart(handle, [&](TRNWK_SOUND3DBUFFER_Impl* p) { return p->table->SetPosition(p, x, y, z, apply); });
}

// Under stdcall the callee removes its arguments, so the four unused parameters must stay: they
// stand for the 16 bytes the game pushed.
uint32_t IgnoredCall(uint32_t, uint32_t, uint32_t, uint32_t) {
    return kSoundOk;
}

// The last argument is dropped here, while the factor and position calls pass their `apply` on to
// the device.
uint32_t SetAllParameters(uint32_t, const uint8_t* listener, uint32_t) {
    return OnDevice([&](TRNWK_SOUNDDEVICE_Impl* d) { return d->table->SetAllParameters(d, listener); });
}

uint32_t SetDopplerFactor(uint32_t, float factor, uint32_t apply) {
    return OnDevice([&](TRNWK_SOUNDDEVICE_Impl* d) { return d->table->SetDopplerFactor(d, factor, apply); });
}

uint32_t SetRolloffFactor(uint32_t, float factor, uint32_t apply) {
    return OnDevice([&](TRNWK_SOUNDDEVICE_Impl* d) { return d->table->SetRolloffFactor(d, factor, apply); });
}

uint32_t SetListenerPosition(uint32_t, float x, float y, float z, uint32_t apply) {
    return OnDevice([&](TRNWK_SOUNDDEVICE_Impl* d) { return d->table->SetPosition(d, x, y, z, apply); });
}

} // namespace

// clang-format off
void DSound_Create(X86Context& ctx, uint8_t* base)                   { GuestStdcall<&Create>(ctx, base); }
// The parameter list of the typed function describes the game's stack arguments, so adding,
// removing or reordering a parameter, even an ignored one, breaks the call.
void DSound_CreateSoundBuffer(X86Context& ctx, uint8_t* base)        { GuestStdcall<&CreateSoundBuffer>(ctx, base); }
void DSoundBuffer_SetBufferData(X86Context& ctx, uint8_t* base)      { GuestStdcall<&SetBufferData>(ctx, base); }
void DSoundBuffer_GetStatus(X86Context& ctx, uint8_t* base)          { GuestStdcall<&GetStatus>(ctx, base); }
void DSoundBuffer_Lock(X86Context& ctx, uint8_t* base)               { GuestStdcall<&Lock>(ctx, base); }
// Passes the same untouched context on, so Lock reads its arguments exactly as if called directly.
// This is the name registered below; DSoundBuffer_Lock is reached through it.
void DSoundBuffer_LockForwarder(X86Context& ctx, uint8_t* base)      { DSoundBuffer_Lock(ctx, base); }
void DSoundBuffer_Unlock(X86Context& ctx, uint8_t* base)             { GuestStdcall<&Unlock>(ctx, base); }
void DSoundBuffer_GetCurrentPosition(X86Context& ctx, uint8_t* base) { GuestStdcall<&GetCurrentPosition>(ctx, base); }
void DSoundBuffer_SetCurrentPosition(X86Context& ctx, uint8_t* base) { GuestStdcall<&SetCurrentPosition>(ctx, base); }
void DSoundBuffer_Play(X86Context& ctx, uint8_t* base)               { GuestStdcall<&Play>(ctx, base); }
void DSoundBuffer_Stop(X86Context& ctx, uint8_t* base)               { GuestStdcall<&Stop>(ctx, base); }
// The 64-bit time fills two argument words, so this call takes four words in all: handle, time
// low, time high and flags.
void DSoundBuffer_StopEx(X86Context& ctx, uint8_t* base)             { GuestStdcall<&StopEx>(ctx, base); }
void DSoundBuffer_Release(X86Context& ctx, uint8_t* base)            { GuestStdcall<&Release>(ctx, base); }
void DSoundBuffer_SetVolume(X86Context& ctx, uint8_t* base)          { GuestStdcall<&SetVolume>(ctx, base); }
void DSoundBuffer_SetLoopRegion(X86Context& ctx, uint8_t* base)      { GuestStdcall<&SetLoopRegion>(ctx, base); }
void DSoundBuffer_SetFrequency(X86Context& ctx, uint8_t* base)       { GuestStdcall<&SetFrequency>(ctx, base); }
void DSoundBuffer_SetMinDistance(X86Context& ctx, uint8_t* base)     { GuestStdcall<&SetMinDistance>(ctx, base); }
void DSoundBuffer_SetMaxDistance(X86Context& ctx, uint8_t* base)     { GuestStdcall<&SetMaxDistance>(ctx, base); }
void DSoundBuffer_SetPosition(X86Context& ctx, uint8_t* base)        { GuestStdcall<&SetBufferPosition>(ctx, base); }
void DSound_IgnoredCall(X86Context& ctx, uint8_t* base)              { GuestStdcall<&IgnoredCall>(ctx, base); }
void DSound_SetAllParameters(X86Context& ctx, uint8_t* base)         { GuestStdcall<&SetAllParameters>(ctx, base); }
void DSound_SetDopplerFactor(X86Context& ctx, uint8_t* base)         { GuestStdcall<&SetDopplerFactor>(ctx, base); }
void DSound_SetRolloffFactor(X86Context& ctx, uint8_t* base)         { GuestStdcall<&SetRolloffFactor>(ctx, base); }
void DSound_SetPosition(X86Context& ctx, uint8_t* base)              { GuestStdcall<&SetListenerPosition>(ctx, base); }

// Ties each guest address to the function that handles calls there. An address must be paired with
// a function whose typed parameters match the game's routine, because the arguments are read by
// that shape.
TW_GUEST_FUNCTION(0x003E34B8, DSoundBuffer_Unlock)
TW_GUEST_FUNCTION(0x003E34BD, DSoundBuffer_Release)
TW_GUEST_FUNCTION(0x003E412C, DSoundBuffer_SetVolume)
TW_GUEST_FUNCTION(0x003E419C, DSoundBuffer_Play)
TW_GUEST_FUNCTION(0x003E41C0, DSoundBuffer_Stop)
TW_GUEST_FUNCTION(0x003E41D8, DSoundBuffer_StopEx)
TW_GUEST_FUNCTION(0x003E41FC, DSoundBuffer_SetLoopRegion)
TW_GUEST_FUNCTION(0x003E421C, DSoundBuffer_GetStatus)
TW_GUEST_FUNCTION(0x003E4238, DSoundBuffer_GetCurrentPosition)
TW_GUEST_FUNCTION(0x003E4258, DSoundBuffer_SetCurrentPosition)
TW_GUEST_FUNCTION(0x003E4274, DSoundBuffer_LockForwarder)
TW_GUEST_FUNCTION(0x003E48FA, DSoundBuffer_SetFrequency)
TW_GUEST_FUNCTION(0x003E4932, DSound_IgnoredCall)
TW_GUEST_FUNCTION(0x003E4956, DSoundBuffer_SetMaxDistance)
TW_GUEST_FUNCTION(0x003E497A, DSoundBuffer_SetMinDistance)
TW_GUEST_FUNCTION(0x003E499E, DSoundBuffer_SetPosition)
TW_GUEST_FUNCTION(0x003E4EE9, DSoundBuffer_SetBufferData)
TW_GUEST_FUNCTION(0x003E5756, DSound_CreateSoundBuffer)
TW_GUEST_FUNCTION(0x003E577A, DSound_SetAllParameters)
TW_GUEST_FUNCTION(0x003E579A, DSound_SetDopplerFactor)
TW_GUEST_FUNCTION(0x003E5808, DSound_SetPosition)
TW_GUEST_FUNCTION(0x003E583D, DSound_SetRolloffFactor)
TW_GUEST_FUNCTION(0x003E5A27, DSound_Create)
// clang-format on
