// Guest memory and both guest heaps, for tests whose code takes records or
// scratch blocks from the heaps. Call from a suite's SetUpTestSuite.
#pragma once

#include <gtest/gtest.h>

#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"

// Reserves guest memory (once per process) and sets the heaps up over it (a
// second call does nothing).
inline void SetUpGuestHeaps() {
    if (!GuestMemoryBase) {
        ASSERT_TRUE(ReserveGuestMemory());
    }
    GuestHeap::Init();
}
