// The resources of the one pipeline layout of all game drawing, as this
// platform's kit binds them per draw (it has no descriptor indexing):
//   b0, b1, b2   vertex, pixel and shared constant blocks (uniform buffers)
//   t0-t3        the 2D texture of stages 0-3 (index: shared constants c0-c3)
//   t4-t7        the 3D texture of stages 0-3 (index: c4-c7)
//   t8-t11       the cube texture of stages 0-3 (index: c8-c11)
//   s0-s3        the sampler of stages 0-3 (index: c12-c15)
//   t12          the post pass's source (index: byte 12 of its block)
// and 128 bytes of push constants whose bytes 24-127 keep the layout the
// shaders of every back end share.
#ifndef GAME_LAYOUT_HLSLI
#define GAME_LAYOUT_HLSLI

struct GamePushConstants {
    uint4 reserved0;        // bytes 0-15: constant-block addresses on back ends that push them
    uint2 reserved16;       // bytes 16-23
    uint Texture3DIndex;    // 24
    uint TextureCubeIndex;  // 28
    uint4 Texture2DIndices; // 32
    uint4 SamplerIndices;   // 48
    float4 TexCoordMin01;   // 64
    float4 TexCoordMax01;   // 80
    uint4 C86;              // 96
    uint4 C87;              // 112
};

// The shared-constant block: 105 registers; per-stage arrays hold one u32 per
// stage in four consecutive registers (stage s in register base + s / 4,
// component s % 4).
#define SHARED_CONSTANT_REGISTERS 105
#define SC_TEXTURE_TYPE_MINUS_1 52

#define SHARED_STAGE_WORD(registers, base, stage) registers[(base) + (stage) / 4][(stage) % 4]

#endif
