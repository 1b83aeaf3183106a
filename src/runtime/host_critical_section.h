// A recursive critical section of our own, built on the host's address-wait
// primitive: what the guest heap locks are. Host code and translated code
// enter and leave it themselves (std::lock_guard works on it), and a thread
// that holds it may enter it again.
//
// Not the guest kernel's critical-section record (kernel/guest_critical_section.h):
// that one has a layout and an algorithm fixed by the game's code (a guest
// thread-block identity, a wake on every last leave). This one is free to be
// fast: the owner's kernel thread id and a sleeper flag share one word, the
// recursion count (touched only by the owner) is the second, so an
// uncontended enter and leave are one atomic operation each.
//
// Contended, an enter spins briefly, then sleeps on the owner word with the
// sleeper flag set. A leave frees the section and, when the flag is set,
// wakes one sleeper; it does not hand the section over, so a running thread
// may take it first and nobody waits for a sleeper to be scheduled (no
// convoy). The woken thread competes again and sets the flag once more if
// others still sleep.
#pragma once

#include <atomic>
#include <cstdint>

namespace host_critical_section_detail {
inline constinit thread_local uint32_t tThreadId = 0;
// The calling thread's kernel id, cached in tThreadId.
uint32_t FetchThreadId();
} // namespace host_critical_section_detail

class HostCriticalSection {
public:
    constexpr HostCriticalSection() = default;
    HostCriticalSection(const HostCriticalSection&) = delete;
    HostCriticalSection& operator=(const HostCriticalSection&) = delete;

    // Enters: returns once the calling thread holds the section (at once when
    // it already does; every enter needs its own leave). Any thread; never
    // fails.
    void lock() {
        const uint32_t me = CallingThread();
        uint32_t seen = 0;
        if (owner_.compare_exchange_strong(seen, me, std::memory_order_acquire, std::memory_order_relaxed)) {
            recursion_ = 1;
            return;
        }
        if ((seen & kOwnerMask) == me) {
            ++recursion_;
            return;
        }
        LockContended(me);
    }

    // Enters when the section is free or already the caller's; false (and
    // nothing changed) when another thread holds it. Never waits.
    bool try_lock() {
        const uint32_t me = CallingThread();
        uint32_t seen = 0;
        if (owner_.compare_exchange_strong(seen, me, std::memory_order_acquire, std::memory_order_relaxed)) {
            recursion_ = 1;
            return true;
        }
        if ((seen & kOwnerMask) != me) return false;
        ++recursion_;
        return true;
    }

    // Leaves once; the last leave frees the section and wakes one sleeper if
    // any sleeps. Only the owner calls it.
    void unlock() {
        if (--recursion_ != 0) return;
        if (owner_.exchange(0, std::memory_order_seq_cst) & kSleeping) WakeOne();
    }

    // Kernel id of the owning thread, 0 when free. For tests and diagnostics:
    // may be stale by the time the caller reads it.
    uint32_t OwnerThread() const { return owner_.load(std::memory_order_relaxed) & kOwnerMask; }
    // Enters by the owner not yet left; meaningful on the owning thread.
    uint32_t RecursionCount() const { return recursion_; }
    // Threads asleep on the section or about to sleep, for tests.
    uint32_t Sleepers() const { return sleepers_.load(std::memory_order_relaxed); }
    // Wakes issued so far (system calls made by leaves), for tests.
    uint32_t WakesIssued() const { return wakes_.load(std::memory_order_relaxed); }

private:
    // Kernel thread ids stay below 2^22; the top bit says a thread may sleep.
    static constexpr uint32_t kSleeping = 0x80000000u;
    static constexpr uint32_t kOwnerMask = ~kSleeping;

    static uint32_t CallingThread() {
        uint32_t id = host_critical_section_detail::tThreadId;
        return id ? id : host_critical_section_detail::FetchThreadId();
    }
    void LockContended(uint32_t me);
    void WakeOne();

    std::atomic<uint32_t> owner_ {0};    // owner's thread id | kSleeping, 0 when free
    uint32_t recursion_ = 0;             // owner only
    std::atomic<uint32_t> sleepers_ {0}; // threads between deciding to sleep and waking
    std::atomic<uint32_t> wakes_ {0};
};
