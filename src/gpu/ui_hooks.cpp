/*
 * Holds the two UI callbacks in process-wide atomics: the release stores pair with the acquire
 * loads, so a reader that sees a hook also sees what was written before it was installed.
 */
#include "gpu/ui_hooks.h"

#include <atomic>

namespace {

std::atomic<void (*)(X86Context*)> gBuildFrame {nullptr};
std::atomic<void (*)()> gDrawFrame {nullptr};

} // namespace

void SetUiHooks(const UiHooks& hooks) {
    gBuildFrame.store(hooks.buildFrame, std::memory_order_release);
    gDrawFrame.store(hooks.drawFrame, std::memory_order_release);
}

UiHooks CurrentUiHooks() {
    return {gBuildFrame.load(std::memory_order_acquire), gDrawFrame.load(std::memory_order_acquire)};
}
