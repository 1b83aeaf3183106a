// The table that names every Xbox render state. A row number (0-166) is a
// render state's identity everywhere: the SetRenderState command carries it,
// and the pixel-shader, fixed-function and pipeline code read render states
// by it. Constant data; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "gpu/render_state_row.h"

// One row, 40 bytes. The device-state entries read the two version words at
// their fixed offsets (8 and 32).
struct RenderStateInfo {
    const char* name;           // "D3DRS_ZFUNC"
    uint16_t introducedVersion; // library version since which the state exists
    uint16_t reserved10;
    uint32_t method;         // the NV2A push-buffer method carrying it; 0: none
    uint32_t reserved16[4];  // carries nothing the system reads
    uint16_t removedVersion; // library version from which it no longer exists; 0: never removed
    uint16_t reserved34;
    uint32_t reserved36;
};
static_assert(sizeof(RenderStateInfo) == 40);
static_assert(offsetof(RenderStateInfo, introducedVersion) == 8 && offsetof(RenderStateInfo, method) == 12 &&
              offsetof(RenderStateInfo, removedVersion) == 32);

constexpr uint32_t kRenderStateRowCount = 167;

extern const std::array<RenderStateInfo, kRenderStateRowCount> RenderStateInfoTable;
