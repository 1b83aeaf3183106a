// The 3D part of a sound buffer: its position and distance range, which the
// mixer turns into distance attenuation. Present when the buffer was created
// with description flag 0x10; the buffer owns it, and translated code reaches
// it through the buffer's second word and calls its setters by position.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "audio/sound_interfaces.h"

struct TRNWK_SOUND3DBUFFER_Impl : TRNWK_SOUND3DBUFFER {
    // The operation table every 3D part points at.
    static const Table kTable;

    // Word 0, as translated code expects.
    const Table* table = &kTable;
    // The values as given. No lock guards them: they are relaxed atomics, so
    // the game's setters and the mixer's getters never race.
    std::atomic<float> maxDistance {1e9f};
    std::atomic<float> minDistance {1.0f};
    std::atomic<float> positionX {0.0f};
    std::atomic<float> positionY {0.0f};
    std::atomic<float> positionZ {0.0f};

    // Copy a value out: 0, or E_INVALIDARG for a null pointer. Any thread.
    uint32_t GetMaxDistance(float* out);
    uint32_t GetMinDistance(float* out);
    uint32_t GetPosition(float (*out)[3]);
    // Store a value as given (the apply flag is ignored): 0. Any thread.
    uint32_t SetMaxDistance(float distance, uint32_t apply);
    uint32_t SetMinDistance(float distance, uint32_t apply);
    uint32_t SetPosition(float x, float y, float z, uint32_t apply);
    // Runs the destructor (nothing to release but the object) and frees the
    // storage when `flags` has kSoundDeleteStorage.
    void DeletingDestructor(uint32_t flags);
};

static_assert(std::is_standard_layout_v<TRNWK_SOUND3DBUFFER_Impl>);
static_assert(offsetof(TRNWK_SOUND3DBUFFER_Impl, table) == 0);
static_assert(std::atomic<float>::is_always_lock_free && sizeof(std::atomic<float>) == sizeof(float));
