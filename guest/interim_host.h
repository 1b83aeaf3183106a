// Host services the demo needs before their own subsystems exist. Each is
// replaced as that work lands; the demo's call sites stay as they are.
#pragma once

#include <cstdint>

#include "runtime/x86_context.h"

// Thread creation behind import slot 0x429B74 (PsCreateSystemThreadEx) until
// the kernel's own export is built: it is listed as translated code, so the
// export's host entry takes the slot's row as soon as it exists. The thread
// runs start context 1 with start context 2 as its argument on a plain host
// thread, with a 64 KiB stack in the unused guest range above the GPU
// aperture (0xFE000000, 256 threads at most). No thread block, TLS or handle
// is made: the handle written is 0, and a suspended start is refused.
constexpr uint32_t kInterimStackArea = 0xFE000000;
constexpr uint32_t kInterimStackSize = 0x10000;
constexpr uint32_t kInterimStackCount = 256;
void InterimCreateSystemThread(X86Context& ctx, uint8_t* base);
