/*
 * Parks the calling thread for good, sleeping in 8 ms turns.
 */
#include "guest/interim_host.h"

#include "os/os.h"

namespace {

constexpr int64_t kIdleTurnNs = 8'000'000;

} // namespace

void EnterHostEventLoop(X86Context&, uint8_t*) {
    for (;;) os::SleepForNs(kIdleTurnNs);
}
