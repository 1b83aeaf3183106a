// What every game patch shares: the game's frame-time scale, per-object state
// keyed by guest address, and flags that follow one guest thread. How patches
// call game code is the runtime's (runtime/guest_call.h); settings are read
// as their current value at every use (ConfigDef::ReadValue, no lock).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include <absl/container/flat_hash_map.h>

#include "runtime/game_data.h"
#include "runtime/guest_memory.h"

// ------------------------------------------------------------- frame time

// The game's frame time as a multiple of a 60 Hz frame: s = 60 x the f32 at
// guest 0x541FA8. Any guest thread.
inline float GuestFrameScale(const uint8_t* base) {
    return 60.0f * GuestLoad<float>(base, kGuestFrameTimeAddress);
}

// Whether a frame of scale `s` counts as a 60 Hz frame, for which the
// delta-time patches leave the game's arithmetic untouched: s <= 0 (no time
// yet, or a paused game) or |s - 1| < 0.0001.
inline bool RunsAt60Hz(float s) {
    return s <= 0.0f || std::fabs(s - 1.0f) < 0.0001f;
}

// ------------------------------------------------------- per-object state

// Per-object patch state, keyed by the object's 32-bit guest address. The
// game ends objects without telling every patch, so a map that would grow
// past `Limit` entries (64, 512 or 4096, per map) is emptied whole first: the
// entry being made is then the only one. Entries of an object the game ends
// are erased where a patch sees the end. Not locked: the patch that owns a
// map says which thread uses it, or holds its own lock around it.
template <typename Value, size_t Limit>
class ObjectStateMap {
public:
    static_assert(Limit == 64 || Limit == 512 || Limit == 4096, "per-object maps are limited to 64, 512 or 4096");
    static constexpr size_t kLimit = Limit;

    // The object's entry, value-initialised when it is new.
    Value& operator[](uint32_t object) {
        auto it = entries_.find(object);
        if (it != entries_.end()) return it->second;
        if (entries_.size() >= Limit) entries_.clear();
        return entries_[object];
    }
    // The object's entry, or null.
    Value* Find(uint32_t object) {
        auto it = entries_.find(object);
        return it == entries_.end() ? nullptr : &it->second;
    }
    void Erase(uint32_t object) { entries_.erase(object); }
    size_t Size() const { return entries_.size(); }
    void Clear() { entries_.clear(); }

private:
    absl::flat_hash_map<uint32_t, Value> entries_;
};

// -------------------------------------------------- state of one guest thread

// Sets a thread_local flag for one scope (a game routine a patch runs) and
// gives it back its old value at the end, so nested scopes and other guest
// threads never see each other's state:
//   thread_local bool tInsideUpdate;
//   { ThreadFlagScope inside(tInsideUpdate); sub_0x...(ctx, base); }
class ThreadFlagScope {
public:
    explicit ThreadFlagScope(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    ~ThreadFlagScope() { flag_ = old_; }
    ThreadFlagScope(const ThreadFlagScope&) = delete;
    ThreadFlagScope& operator=(const ThreadFlagScope&) = delete;

private:
    bool& flag_;
    bool old_;
};
