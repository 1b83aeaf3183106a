/*
 * Checks that TW_GUEST_FUNCTION defines an entry, named after the address as written, that runs
 * the given function with the caller's context.
 */
#include <gtest/gtest.h>

#include "runtime/guest_function.h"

namespace {
int gCalls = 0;
void Replacement(X86Context& ctx, uint8_t*) {
    ++gCalls;
    ctx.eax = 42;
}
} // namespace

TW_GUEST_FUNCTION(0x00011000, Replacement)

TEST(GuestFunctionMacro, DefinesAnEntryThatForwards) {
    X86Context ctx = MakeFreshContext();
    tw_guest_fn_0x00011000(ctx, nullptr);
    EXPECT_EQ(gCalls, 1);
    EXPECT_EQ(ctx.eax, 42u);
}
