#include "runtime/host_critical_section.h"

#include "os/os.h"

namespace {

// Rounds of the spin before a contended enter sleeps: about 3 us on the
// development machine, several times what a heap operation holds the section
// for, and far below the 10-15 us that sleeping and being woken costs.
constexpr int kSpinRounds = 128;

const volatile uint32_t* Word(const std::atomic<uint32_t>& atomic) {
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
    return reinterpret_cast<const volatile uint32_t*>(&atomic);
}

} // namespace

namespace host_critical_section_detail {

uint32_t FetchThreadId() {
    tThreadId = os::CurrentThreadId();
    return tThreadId;
}

} // namespace host_critical_section_detail

void HostCriticalSection::LockContended(uint32_t me) {
    bool slept = false;
    int spins = 0;
    for (;;) {
        uint32_t seen = owner_.load(std::memory_order_relaxed);
        if (seen == 0) {
            // A thread that slept keeps the flag up for those still asleep:
            // the wake that reached it was the only one, and it cleared the
            // flag. The sleepers count says whether anyone is left.
            uint32_t mine = me;
            if (slept && sleepers_.load(std::memory_order_seq_cst) != 0) mine |= kSleeping;
            if (owner_.compare_exchange_weak(seen, mine, std::memory_order_acquire, std::memory_order_relaxed)) {
                recursion_ = 1;
                return;
            }
            continue;
        }
        if (spins < kSpinRounds) {
            ++spins;
            __builtin_ia32_pause();
            continue;
        }
        // Count ourselves before the owner can see the flag: a leave that
        // finds the flag then also finds a sleeper to wake.
        sleepers_.fetch_add(1, std::memory_order_seq_cst);
        seen = owner_.load(std::memory_order_seq_cst);
        if (seen != 0 && !(seen & kSleeping)) {
            if (owner_.compare_exchange_strong(seen, seen | kSleeping, std::memory_order_seq_cst)) seen |= kSleeping;
            else seen = 0; // changed meanwhile: look again instead of sleeping
        }
        if (seen != 0) {
            os::SleepOnWord(Word(owner_), seen);
            slept = true;
            spins = 0; // woken: spin again before sleeping again
        }
        sleepers_.fetch_sub(1, std::memory_order_seq_cst);
    }
}

void HostCriticalSection::WakeOne() {
    // The flag may outlive its sleepers (it is kept up conservatively); a
    // leave then needs no system call.
    if (sleepers_.load(std::memory_order_seq_cst) == 0) return;
    wakes_.fetch_add(1, std::memory_order_relaxed);
    os::WakeWord(Word(owner_), 1);
}
