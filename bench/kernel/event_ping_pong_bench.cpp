// Two threads hand a turn back and forth through a pair of auto-reset guest
// events, against the same ping-pong on raw futex words in the same run.
//
// One round trip: the main thread sets its partner's event and waits on its
// own; the partner waits on its event and sets the main thread's. Three ways:
//   handles  events made by NtCreateEvent, set and waited on by handle
//            (NtSetEvent, NtWaitForSingleObject: what the guest entries run)
//   headers  the game's own dispatcher headers in guest memory, bound on first
//            use (KeSetEvent, KeWaitForSingleObject: what translated code calls)
//   futex    two 32-bit words: exchange to 1 and FUTEX_WAKE one; take by
//            compare-and-exchange 1 -> 0, else FUTEX_WAIT while 0
// The guest and futex runs alternate in chunks so both see the same load on
// the machine. Reported: ns per round trip of each and their ratio
// (guest / futex); the target is at most 1.5.
#include <benchmark/benchmark.h>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

#include "kernel/kernel_event.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"
#include "support/compare_in_chunks.h"

namespace {

constexpr int64_t kChunk = 20'000; // round trips per way per round
constexpr int64_t kRounds = 10;
constexpr uint32_t kHeaders = 0x00700000; // two game records in guest data

// ------------------------------------------------------------ raw futex

struct FutexEvent {
    alignas(64) std::atomic<uint32_t> word {0};
    void Set() {
        word.exchange(1);
        syscall(SYS_futex, &word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }
    void Wait() {
        for (;;) {
            uint32_t expected = 1;
            if (word.compare_exchange_strong(expected, 0)) return;
            syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
        }
    }
};

struct FutexPair {
    FutexEvent toPartner, toMain;
    void Set() { toPartner.Set(); }
    void Wait() { toMain.Wait(); }
    void PartnerWait() { toPartner.Wait(); }
    void PartnerSet() { toMain.Set(); }
};

// ------------------------------------------------------- guest events

struct HandlePair {
    uint32_t toPartner = 0, toMain = 0;
    HandlePair() {
        NtCreateEvent(&toPartner, 0, kSynchronizationEvent, 0);
        NtCreateEvent(&toMain, 0, kSynchronizationEvent, 0);
    }
    void Set() { NtSetEvent(toPartner, nullptr); }
    void Wait() { NtWaitForSingleObject(toMain, 0, nullptr); }
    void PartnerWait() { NtWaitForSingleObject(toPartner, 0, nullptr); }
    void PartnerSet() { NtSetEvent(toMain, nullptr); }
};

struct HeaderPair {
    _XDISPATCHER_HEADER* toPartner;
    _XDISPATCHER_HEADER* toMain;
    HeaderPair() {
        toPartner = GuestToHost<_XDISPATCHER_HEADER>(kHeaders);
        toMain = GuestToHost<_XDISPATCHER_HEADER>(kHeaders + 0x40);
        for (auto* h : {toPartner, toMain}) {
            std::memset(h, 0, sizeof *h);
            h->type = kSynchronizationEvent;
        }
    }
    void Set() { KeSetEvent(toPartner, 0, 0); }
    void Wait() { KeWaitForSingleObject(toMain, 0, 0, 0, nullptr); }
    void PartnerWait() { KeWaitForSingleObject(toPartner, 0, 0, 0, nullptr); }
    void PartnerSet() { KeSetEvent(toMain, 0, 0); }
};

// A pair with its partner thread, which answers every set until stopped.
template <typename Pair>
class PingPong {
public:
    PingPong() : partner_([this] {
        for (;;) {
            pair_.PartnerWait();
            if (stop_.load(std::memory_order_relaxed)) return;
            pair_.PartnerSet();
        }
    }) {}
    ~PingPong() {
        stop_ = true;
        pair_.Set();
        partner_.join();
    }
    double Run(int64_t roundTrips) {
        auto start = std::chrono::steady_clock::now();
        for (int64_t i = 0; i < roundTrips; ++i) {
            pair_.Set();
            pair_.Wait();
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

private:
    Pair pair_;
    std::atomic<bool> stop_ {false};
    std::thread partner_;
};

template <typename Pair>
void GuestAgainstFutex(benchmark::State& state) {
    PingPong<Pair> guest;
    PingPong<FutexPair> futex;
    guest.Run(kChunk / 4); // both threads awake and settled
    futex.Run(kChunk / 4);
    CompareInChunks(
        state, kChunk, "guest", [&] { return guest.Run(kChunk); }, "futex", [&] { return futex.Run(kChunk); });
}

} // namespace

BENCHMARK(GuestAgainstFutex<HandlePair>)->Name("EventPingPong/handles")->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(GuestAgainstFutex<HeaderPair>)->Name("EventPingPong/headers")->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (!ReserveGuestMemory()) return 1;
    GuestHeap::Init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
