// Rewrites the vertex attributes whose Xbox data types have no host vertex
// format (normalised and plain shorts of one or three components, packed
// bytes, the packed 11:11:10 normal, homogeneous two-component floats) into
// the host layout the current vertex declaration describes. The draw entries
// call it for vertices copied per draw, the geometry buffer cache for the
// vertices it keeps. Game threads that draw.
#pragma once

#include <cstdint>

struct VertexLayout;
struct VertexStreamLayout;

// Xbox vertex data types the rewrite converts (the rest are copied as they are).
namespace xbox_vertex_type {
constexpr uint32_t kNone = 0x02;
constexpr uint32_t kNormShort1 = 0x11;
constexpr uint32_t kPackedByte1 = 0x14;
constexpr uint32_t kShort1 = 0x15;
constexpr uint32_t kNormPacked3 = 0x16;
constexpr uint32_t kNormShort2 = 0x21;
constexpr uint32_t kPackedByte2 = 0x24;
constexpr uint32_t kNormShort3 = 0x31;
constexpr uint32_t kPackedByte3 = 0x34;
constexpr uint32_t kShort3 = 0x35;
constexpr uint32_t kNormShort4 = 0x41;
constexpr uint32_t kPackedByte4 = 0x44;
constexpr uint32_t kFloat2H = 0x72;
} // namespace xbox_vertex_type

// The record of vertex stream `stream` in `layout` (the stream records are in
// stream order, each naming its stream), or null when the layout has none.
const VertexStreamLayout* FindVertexStreamLayout(const VertexLayout* layout, uint32_t stream);

// The current vertex declaration: the layout of CurrentVertexShaderHandle in
// the form of VertexShaderMode (fixed function in mode 0).
const VertexLayout* CurrentVertexLayout();

// Rewrites `vertexCount` vertices of stream `stream`, read from `source` every
// `sourceStride` bytes, into a block with one vertex every `hostStride` bytes:
// per vertex, each attribute of the stream's record in declaration order is
// read at the running source position and written at the running host
// position, converted by its Xbox type (what an attribute would read or
// write past its stride is left out; bytes no attribute writes are zero).
// The block is `hostStride` x `vertexCount` bytes of the thread's staging
// memory with `toStaging`, else a physical-heap object of that size (at least
// 1 byte) that the caller owns. Null, with nothing allocated, when the
// current declaration does not mark the stream as needing a rewrite, or when
// the physical heap has no memory for the block. An attribute of type NONE
// writes nothing and is told once per call: "X_D3DVSDT_NONE" (warning).
void* ApplyVertexPatch(const void* source, uint8_t stream, uint32_t vertexCount, uint32_t sourceStride,
                       uint32_t hostStride, bool toStaging);

// Copies `vertexCount` vertices from `source` (one every `sourceStride` bytes)
// to `destination` (one every `hostStride` bytes): the first
// min(sourceStride, hostStride) bytes of each, the rest of each host vertex
// zero. One copy when the strides are equal.
void RepackVertices(void* destination, const void* source, uint32_t vertexCount, uint32_t sourceStride,
                    uint32_t hostStride);
