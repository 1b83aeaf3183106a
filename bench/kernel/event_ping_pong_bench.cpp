// Two threads hand a turn back and forth through a pair of auto-reset guest
// events, against the same ping-pong on raw futex words waited on by the
// same method, in alternating chunks of one run.
//
// One round trip: the main thread sets its partner's event and waits on its
// own; the partner waits on its event, works, and sets the main thread's.
// Two ways to reach the guest events:
//   handles  events made by NtCreateEvent, set and waited on by handle
//            (NtSetEvent, NtWaitForSingleObject: what the guest entries run)
//   headers  the game's own dispatcher headers in guest memory, bound on first
//            use (KeSetEvent, KeWaitForSingleObject: what translated code calls)
// The baseline does what the address wait does, on plain futex words: set =
// exchange to 1 and FUTEX_WAKE only when a waiter has counted itself; wait =
// take by compare-and-exchange 1 -> 0, else spin os::kAddressWaitSpins
// pauses watching the word, then count itself and FUTEX_WAIT while it is 0.
// So the ratio is the cost of the guest layers, not of a different method.
//
// Two partners: `hand_off` answers at once (the spin catches the answer when
// both threads have a processor; on a loaded machine they often do not, and
// then both sleep) and `working_partner` works 20 us first, longer than the
// spin, so every wait of the main thread sleeps and is woken.
//
// Reported (medians over the chunks): wall ns per round trip of each
// (`guest_ns`, `futex_ns`) and their `ratio`, and the CPU time of the whole
// process per round trip (`guest_cpu_ns`, `futex_cpu_ns`: both threads,
// spinning included) and its ratio `cpu_ratio`.
#include <benchmark/benchmark.h>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kernel/kernel_event.h"
#include "os/os.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"
#include "support/compare_in_chunks.h"

namespace {

// Many chunks of a millisecond or two: a pair of them runs under nearly the
// same load, which on a shared machine changes from one millisecond to the
// next. A hand-off is either caught by the spin or sleeps, as the load
// allows, so it needs the most pairs.
struct PartnerKind {
    const char* name;
    int64_t workNs;     // the partner's share of a round trip
    int64_t roundTrips; // per way per chunk
    int64_t rounds;
};
constexpr PartnerKind kPartners[] = {
    {"hand_off", 0, 200, 400},
    {"working_partner", 20'000, 50, 200},
};
constexpr uint32_t kHeaders = 0x00700000; // two game records in guest data

// ------------------------------------------------------------ raw futex

long Futex(std::atomic<uint32_t>& word, int op, uint32_t value) {
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), op, value, nullptr, nullptr, 0);
}

struct FutexEvent {
    alignas(64) std::atomic<uint32_t> word {0};
    alignas(64) std::atomic<uint32_t> waiters {0}; // like the address wait's counters, a line of its own

    void Set() {
        word.exchange(1);
        if (waiters.fetch_add(0) != 0) Futex(word, FUTEX_WAKE_PRIVATE, 1);
    }
    void Wait() {
        for (;;) {
            uint32_t expected = 1;
            if (word.compare_exchange_strong(expected, 0)) return;
            bool changed = false;
            for (int i = 0; i < os::kAddressWaitSpins && !changed; ++i) {
                changed = word.load() != 0;
                if (!changed) __builtin_ia32_pause();
            }
            if (changed) continue;
            waiters.fetch_add(1);
            while (word.load() == 0) Futex(word, FUTEX_WAIT_PRIVATE, 0);
            waiters.fetch_sub(1);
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
    ~HandlePair() {
        NtClose(toPartner);
        NtClose(toMain);
    }
    HandlePair(const HandlePair&) = delete;
    HandlePair& operator=(const HandlePair&) = delete;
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

// Busy work of about `ns` nanoseconds (no sleeping, no system call).
void Work(int64_t ns) {
    const int64_t until = os::MonotonicNs() + ns;
    while (os::MonotonicNs() < until) {}
}

double ProcessCpuSeconds() {
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// A pair with its partner thread, which answers every set until stopped,
// after `workNs` of work.
template <typename Pair>
class PingPong {
public:
    explicit PingPong(int64_t workNs)
        : partner_([this, workNs] {
              for (;;) {
                  pair_.PartnerWait();
                  if (stop_.load(std::memory_order_relaxed)) return;
                  if (workNs) Work(workNs);
                  pair_.PartnerSet();
              }
          }) {}
    ~PingPong() {
        stop_ = true;
        pair_.Set();
        partner_.join();
    }
    PingPong(const PingPong&) = delete;
    PingPong& operator=(const PingPong&) = delete;

    // Wall seconds for `roundTrips`; the process CPU time they took is
    // appended to `cpuSeconds`.
    double Run(int64_t roundTrips, std::vector<double>* cpuSeconds = nullptr) {
        const double cpuStart = ProcessCpuSeconds();
        const double wall = Seconds([&] {
            for (int64_t i = 0; i < roundTrips; ++i) {
                pair_.Set();
                pair_.Wait();
            }
        });
        if (cpuSeconds) cpuSeconds->push_back(ProcessCpuSeconds() - cpuStart);
        return wall;
    }

private:
    Pair pair_;
    std::atomic<bool> stop_ {false};
    std::thread partner_;
};

template <typename Pair>
void GuestAgainstFutex(benchmark::State& state, PartnerKind partner) {
    const int64_t workNs = partner.workNs;
    const int64_t chunk = partner.roundTrips;
    PingPong<Pair> guest(workNs);
    PingPong<FutexPair> futex(workNs);
    guest.Run(chunk / 4); // both threads awake and settled
    futex.Run(chunk / 4);
    std::vector<double> guestCpu, futexCpu;
    CompareInChunks(
        state, double(chunk), "guest", [&] { return guest.Run(chunk, &guestCpu); }, "futex",
        [&] { return futex.Run(chunk, &futexCpu); });
    auto perTrip = [&](const std::vector<double>& seconds) {
        return compare_in_chunks_detail::Quantile(seconds, 0.5) * 1e9 / double(chunk);
    };
    state.counters["guest_cpu_ns"] = perTrip(guestCpu);
    state.counters["futex_cpu_ns"] = perTrip(futexCpu);
    state.counters["cpu_ratio"] = perTrip(guestCpu) / perTrip(futexCpu);
}

} // namespace

int main(int argc, char** argv) {
    if (!ReserveGuestMemory()) return 1;
    GuestHeap::Init();
    const std::pair<const char*, void (*)(benchmark::State&, PartnerKind)> ways[] = {
        {"EventPingPong/handles", GuestAgainstFutex<HandlePair>},
        {"EventPingPong/headers", GuestAgainstFutex<HeaderPair>},
    };
    for (const auto& [name, run] : ways) {
        for (const PartnerKind& partner : kPartners) {
            const std::string fullName = std::string(name) + "/" + partner.name;
            InChunks(benchmark::RegisterBenchmark(fullName.c_str(), run, partner), partner.rounds);
        }
    }
    return RunRegisteredBenchmarks(argc, argv);
}
