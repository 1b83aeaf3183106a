/*
 * Keeps the postponed records in one mutex-guarded vector that is emptied by a swap.
 */
#include "gpu/pending_release.h"

#include <mutex>

namespace {

std::mutex& Lock() {
    // Created on first use and never deleted, so static destruction at exit cannot remove it.
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::vector<GuestBuffer*>& List() {
    static auto* list = new std::vector<GuestBuffer*>;
    return *list;
}

} // namespace

void AddPendingRelease(GuestBuffer* buffer) {
    std::lock_guard lock(Lock());
    List().push_back(buffer);
}

std::vector<GuestBuffer*> TakePendingReleases() {
    std::lock_guard lock(Lock());
    std::vector<GuestBuffer*> taken;
    taken.swap(List());
    return taken;
}
