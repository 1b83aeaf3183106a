/*
 * Holds position and distance range for the mixer to read, with no checks on the numbers and no
 * work done on a change. Calls from translated code arrive through kTable, whose SoundSlot entries
 * lead to the methods below. Setters and getters meet only in the atomics.
 */
#include "audio/sound_3d_buffer.h"

// Calls are made by position, so the order of these entries is part of the interface.
const TRNWK_SOUND3DBUFFER::Table TRNWK_SOUND3DBUFFER_Impl::kTable = {
    &Interface::Free,
    &SoundSlot<&TRNWK_SOUND3DBUFFER_Impl::DeletingDestructor>::Call,
    &SoundSlot<&TRNWK_SOUND3DBUFFER_Impl::GetMaxDistance>::Call,
    &SoundSlot<&TRNWK_SOUND3DBUFFER_Impl::GetMinDistance>::Call,
    &SoundSlot<&TRNWK_SOUND3DBUFFER_Impl::GetPosition>::Call,
    &SoundSlot<&TRNWK_SOUND3DBUFFER_Impl::SetMaxDistance>::Call,
    &SoundSlot<&TRNWK_SOUND3DBUFFER_Impl::SetMinDistance>::Call,
    &SoundSlot<&TRNWK_SOUND3DBUFFER_Impl::SetPosition>::Call,
};

namespace {

uint32_t CopyOut(const std::atomic<float>& value, float* out) {
    if (!out) return kSoundInvalidArg;
    *out = value.load(std::memory_order_relaxed);
    return kSoundOk;
}

} // namespace

uint32_t TRNWK_SOUND3DBUFFER_Impl::GetMaxDistance(float* out) {
    return CopyOut(maxDistance, out);
}

uint32_t TRNWK_SOUND3DBUFFER_Impl::GetMinDistance(float* out) {
    return CopyOut(minDistance, out);
}

// Each coordinate is loaded by itself, so the three are not one snapshot of a single SetPosition.
uint32_t TRNWK_SOUND3DBUFFER_Impl::GetPosition(float (*out)[3]) {
    if (!out) return kSoundInvalidArg;
    (*out)[0] = positionX.load(std::memory_order_relaxed);
    (*out)[1] = positionY.load(std::memory_order_relaxed);
    (*out)[2] = positionZ.load(std::memory_order_relaxed);
    return kSoundOk;
}

uint32_t TRNWK_SOUND3DBUFFER_Impl::SetMaxDistance(float distance, uint32_t) {
    maxDistance.store(distance, std::memory_order_relaxed);
    return kSoundOk;
}

uint32_t TRNWK_SOUND3DBUFFER_Impl::SetMinDistance(float distance, uint32_t) {
    minDistance.store(distance, std::memory_order_relaxed);
    return kSoundOk;
}

uint32_t TRNWK_SOUND3DBUFFER_Impl::SetPosition(float x, float y, float z, uint32_t) {
    positionX.store(x, std::memory_order_relaxed);
    positionY.store(y, std::memory_order_relaxed);
    positionZ.store(z, std::memory_order_relaxed);
    return kSoundOk;
}

void TRNWK_SOUND3DBUFFER_Impl::DeletingDestructor(uint32_t flags) {
    // The object must come from new when the flag is set, as TRNWK_SOUNDBUFFER_Impl::Create makes
    // it; otherwise the storage stays with the caller.
    if (flags & kSoundDeleteStorage) delete this;
    else this->~TRNWK_SOUND3DBUFFER_Impl();
}
