/*
 * Holds the mod paths and the replaceable redirect function that the guest file routines consult.
 */
#include "kernel/mod_files.h"

#include <atomic>

std::filesystem::path SaveRedirectPath;
std::vector<std::filesystem::path> ModIncludeFolders;

namespace {

std::atomic<GuestPathRedirect> gRedirect {nullptr};

} // namespace

void SetGuestPathRedirect(GuestPathRedirect redirect) {
    gRedirect.store(redirect, std::memory_order_release);
}

std::filesystem::path RedirectGuestPath(std::string_view guestPath) {
    // Loaded once, so the null test and the call use the same pointer.
    const GuestPathRedirect redirect = gRedirect.load(std::memory_order_acquire);
    return redirect ? redirect(guestPath) : std::filesystem::path();
}
