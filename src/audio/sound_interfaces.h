// The game's sound-library interfaces as translated code sees them: every
// sound object begins with the address of its operation table, and the game
// calls an operation by its position in that table. The positions, the
// argument lists and the first words of a buffer are fixed by the translated
// code, so the tables are explicit structs of typed function pointers rather
// than C++ virtual tables (a virtual destructor takes two positions in the
// host's ABI, which would move every later operation).
//
// Positions 0 and 1 are shared by all three interfaces: `Interface::Free`
// (releases the storage without running the destructor; nothing calls it)
// and the deleting destructor (bit 0 of its flag: free the storage too).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

// Results of the sound library (HRESULT-style values as the game sees them).
constexpr uint32_t kSoundOk = 0;
constexpr uint32_t kSoundFail = 0x80004005;       // E_FAIL
constexpr uint32_t kSoundInvalidArg = 0x80070057; // E_INVALIDARG
constexpr uint32_t kSoundError = 0xFFFFFFFF;      // -1, where an operation says so

// Bit 0 of the deleting destructor's flag: free the object's storage.
constexpr uint32_t kSoundDeleteStorage = 1;

// A game value clamped to [low, high]; not-a-number, which no clamp catches,
// becomes `neutral`, so it never reaches the mix.
inline float ClampSoundValue(float value, float low, float high, float neutral) {
    return value != value ? neutral : value < low ? low : value > high ? high : value;
}

struct TRNWK_SOUNDDEVICE_Impl;
struct TRNWK_SOUNDBUFFER_Impl;
struct TRNWK_SOUND3DBUFFER_Impl;

// Root of the three interfaces. Holds no data: each concrete class keeps its
// own typed table pointer as its first word.
struct Interface {
    // Position 0: releases the storage of an object made with `new` without
    // running its destructor. Kept because translated code may reach the
    // position; nothing in the game or the host calls it.
    static void Free(Interface* self) { ::operator delete(self); }
};
using InterfaceFreeFn = void (*)(Interface* self);

// clang-format off
// The sound device: buffers, listener, output.
struct TRNWK_SOUNDDEVICE : Interface {
    struct Table {
        /* 0 */ InterfaceFreeFn Free;
        /* 1 */ void (*DeletingDestructor)(TRNWK_SOUNDDEVICE_Impl* self, uint32_t flags);
        /* 2 */ uint32_t (*CreateSoundBuffer)(TRNWK_SOUNDDEVICE_Impl* self, const uint8_t* description, uint64_t* reserved);
        /* 3 */ bool (*RemoveBuffer)(TRNWK_SOUNDDEVICE_Impl* self, TRNWK_SOUNDBUFFER_Impl* buffer);
        /* 4 */ uint32_t (*SetAllParameters)(TRNWK_SOUNDDEVICE_Impl* self, const uint8_t* listener);
        /* 5 */ uint32_t (*SetDopplerFactor)(TRNWK_SOUNDDEVICE_Impl* self, float factor, uint32_t apply);
        /* 6 */ uint32_t (*SetRolloffFactor)(TRNWK_SOUNDDEVICE_Impl* self, float factor, uint32_t apply);
        /* 7 */ uint32_t (*SetPosition)(TRNWK_SOUNDDEVICE_Impl* self, float x, float y, float z, uint32_t apply);
    };
};

// A sound buffer: data, cursors, loop region, volume, pan, rate.
struct TRNWK_SOUNDBUFFER : Interface {
    struct Table {
        /* 0 */ InterfaceFreeFn Free;
        /* 1 */ void (*DeletingDestructor)(TRNWK_SOUNDBUFFER_Impl* self, uint32_t flags);
        /* 2 */ uint32_t (*GetStatus)(TRNWK_SOUNDBUFFER_Impl* self);
        /* 3 */ uint32_t (*GetCurrentPosition)(TRNWK_SOUNDBUFFER_Impl* self, uint32_t* play, uint32_t* write);
        /* 4 */ uint32_t (*SetCurrentPosition)(TRNWK_SOUNDBUFFER_Impl* self, uint32_t play);
        /* 5 */ uint32_t (*Lock)(TRNWK_SOUNDBUFFER_Impl* self, uint32_t offset, uint32_t bytes, void** first,
                                 uint32_t* firstSize, void** second, uint32_t* secondSize, uint32_t flags);
        /* 6 */ uint32_t (*Unlock)(TRNWK_SOUNDBUFFER_Impl* self, void* first, uint32_t firstSize, void* second,
                                   uint32_t secondSize);
        /* 7 */ uint32_t (*Play)(TRNWK_SOUNDBUFFER_Impl* self, uint32_t reserved1, uint32_t reserved2, uint32_t flags);
        /* 8 */ uint32_t (*Stop)(TRNWK_SOUNDBUFFER_Impl* self);
        /* 9 */ uint32_t (*StopEx)(TRNWK_SOUNDBUFFER_Impl* self, uint64_t time, uint32_t flags);
        /* 10 */ uint32_t (*SetVolume)(TRNWK_SOUNDBUFFER_Impl* self, int32_t volume);
        /* 11 */ void (*SetPan)(TRNWK_SOUNDBUFFER_Impl* self, float pan);
        /* 12 */ void (*UpdateGain)(TRNWK_SOUNDBUFFER_Impl* self);
        /* 13 */ uint32_t (*SetFrequency)(TRNWK_SOUNDBUFFER_Impl* self, uint32_t rate);
        /* 14 */ uint32_t (*SetBufferData)(TRNWK_SOUNDBUFFER_Impl* self, void* data, uint32_t bytes);
        /* 15 */ uint32_t (*SetLoopRegion)(TRNWK_SOUNDBUFFER_Impl* self, uint32_t start, uint32_t length);
    };
};

// The 3D part of a buffer: position and distance range.
struct TRNWK_SOUND3DBUFFER : Interface {
    struct Table {
        /* 0 */ InterfaceFreeFn Free;
        /* 1 */ void (*DeletingDestructor)(TRNWK_SOUND3DBUFFER_Impl* self, uint32_t flags);
        /* 2 */ uint32_t (*GetMaxDistance)(TRNWK_SOUND3DBUFFER_Impl* self, float* out);
        /* 3 */ uint32_t (*GetMinDistance)(TRNWK_SOUND3DBUFFER_Impl* self, float* out);
        /* 4 */ uint32_t (*GetPosition)(TRNWK_SOUND3DBUFFER_Impl* self, float (*out)[3]);
        /* 5 */ uint32_t (*SetMaxDistance)(TRNWK_SOUND3DBUFFER_Impl* self, float distance, uint32_t apply);
        /* 6 */ uint32_t (*SetMinDistance)(TRNWK_SOUND3DBUFFER_Impl* self, float distance, uint32_t apply);
        /* 7 */ uint32_t (*SetPosition)(TRNWK_SOUND3DBUFFER_Impl* self, float x, float y, float z, uint32_t apply);
    };
};
// clang-format on

// Member `m` sits at position `slot`: to translated code a table is an array
// of pointers.
#define TW_SOUND_SLOT(Table, m, slot) static_assert(offsetof(Table, m) == (slot) * sizeof(void*), #m " moved")

TW_SOUND_SLOT(TRNWK_SOUNDDEVICE::Table, Free, 0);
TW_SOUND_SLOT(TRNWK_SOUNDDEVICE::Table, DeletingDestructor, 1);
TW_SOUND_SLOT(TRNWK_SOUNDDEVICE::Table, CreateSoundBuffer, 2);
TW_SOUND_SLOT(TRNWK_SOUNDDEVICE::Table, RemoveBuffer, 3);
TW_SOUND_SLOT(TRNWK_SOUNDDEVICE::Table, SetAllParameters, 4);
TW_SOUND_SLOT(TRNWK_SOUNDDEVICE::Table, SetDopplerFactor, 5);
TW_SOUND_SLOT(TRNWK_SOUNDDEVICE::Table, SetRolloffFactor, 6);
TW_SOUND_SLOT(TRNWK_SOUNDDEVICE::Table, SetPosition, 7);
static_assert(sizeof(TRNWK_SOUNDDEVICE::Table) == 8 * sizeof(void*));

TW_SOUND_SLOT(TRNWK_SOUNDBUFFER::Table, Free, 0);
TW_SOUND_SLOT(TRNWK_SOUNDBUFFER::Table, DeletingDestructor, 1);
TW_SOUND_SLOT(TRNWK_SOUNDBUFFER::Table, GetStatus, 2);
TW_SOUND_SLOT(TRNWK_SOUNDBUFFER::Table, GetCurrentPosition, 3);
TW_SOUND_SLOT(TRNWK_SOUNDBUFFER::Table, SetCurrentPosition, 4);
TW_SOUND_SLOT(TRNWK_SOUNDBUFFER::Table, Lock, 5);
TW_SOUND_SLOT(TRNWK_SOUNDBUFFER::Table, Unlock, 6);
TW_SOUND_SLOT(TRNWK_SOUNDBUFFER::Table, Play, 7);
TW_SOUND_SLOT(TRNWK_SOUNDBUFFER::Table, Stop, 8);
TW_SOUND_SLOT(TRNWK_SOUNDBUFFER::Table, StopEx, 9);
TW_SOUND_SLOT(TRNWK_SOUNDBUFFER::Table, SetVolume, 10);
TW_SOUND_SLOT(TRNWK_SOUNDBUFFER::Table, SetPan, 11);
TW_SOUND_SLOT(TRNWK_SOUNDBUFFER::Table, UpdateGain, 12);
TW_SOUND_SLOT(TRNWK_SOUNDBUFFER::Table, SetFrequency, 13);
TW_SOUND_SLOT(TRNWK_SOUNDBUFFER::Table, SetBufferData, 14);
TW_SOUND_SLOT(TRNWK_SOUNDBUFFER::Table, SetLoopRegion, 15);
static_assert(sizeof(TRNWK_SOUNDBUFFER::Table) == 16 * sizeof(void*));

TW_SOUND_SLOT(TRNWK_SOUND3DBUFFER::Table, Free, 0);
TW_SOUND_SLOT(TRNWK_SOUND3DBUFFER::Table, DeletingDestructor, 1);
TW_SOUND_SLOT(TRNWK_SOUND3DBUFFER::Table, GetMaxDistance, 2);
TW_SOUND_SLOT(TRNWK_SOUND3DBUFFER::Table, GetMinDistance, 3);
TW_SOUND_SLOT(TRNWK_SOUND3DBUFFER::Table, GetPosition, 4);
TW_SOUND_SLOT(TRNWK_SOUND3DBUFFER::Table, SetMaxDistance, 5);
TW_SOUND_SLOT(TRNWK_SOUND3DBUFFER::Table, SetMinDistance, 6);
TW_SOUND_SLOT(TRNWK_SOUND3DBUFFER::Table, SetPosition, 7);
static_assert(sizeof(TRNWK_SOUND3DBUFFER::Table) == 8 * sizeof(void*));

#undef TW_SOUND_SLOT

// Turns a member function into the table's plain function of (self, args):
// SoundSlot<&TRNWK_SOUNDBUFFER_Impl::Lock>::Call.
template <auto Method>
struct SoundSlot;
template <typename C, typename R, typename... A, R (C::*M)(A...)>
struct SoundSlot<M> {
    static R Call(C* self, A... args) { return (self->*M)(args...); }
};

// The function at position `slot` of the table whose address is word 0 of
// `object`, typed as `Fn`: how translated code (and host code standing in for
// it) calls an operation by position.
template <typename Fn>
Fn SoundTableSlot(const void* object, uint32_t slot) {
    const uint8_t* table;
    std::memcpy(&table, object, sizeof table);
    Fn fn;
    std::memcpy(&fn, table + slot * sizeof(void*), sizeof fn);
    return fn;
}
