// The render thread's release of the records released during a frame, when
// that frame's slot comes round again (after its fence wait, so the GPU no
// longer uses them): by kind, what the record owns, its descriptor slot,
// its place in the sets and caches, its block, and every reference the
// render-thread state still holds to it.
#include <mutex>

#include "gpu/draw_state.h"
#include "gpu/guest_resource.h"
#include "gpu/guest_shader.h"
#include "gpu/host_device.h"
#include "gpu/pending_release.h"
#include "gpu/render_command_handlers.h"
#include "gpu/render_targets.h"
#include "gpu/render_thread_state.h"
#include "gpu/texture_descriptor_free_list.h"
#include "gpu/vertex_declaration_record.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"

using namespace plume;

namespace {

constexpr uint64_t kGuestMemoryBytes = 1ull << 32;

bool InGuestMemory(const void* record) {
    const auto* bytes = static_cast<const uint8_t*>(record);
    return GuestMemoryBase && bytes >= GuestMemoryBase && bytes < GuestMemoryBase + kGuestMemoryBytes;
}

// Records in the guest heaps go back there; records of the host heap
// (the UI's textures) belong to their holder.
void FreeRecordBlock(void* record) {
    if (InGuestMemory(record)) GuestHeap::Free(record);
}

// A host-heap texture its holder handed over (ReleaseHostTextureAfterFrame)
// is deleted with its release; any other stays its holder's.
void FreeTextureBlock(GuestTexture* texture) {
    if (InGuestMemory(texture)) GuestHeap::Free(texture);
    else if (texture->deleteOnRelease) ::operator delete(texture);
}

// Drops every reference the render-thread state holds to `record`.
void ForgetRecordInState(const void* record) {
    RenderThreadState& state = RenderState();
    if (state.colorTarget == record) state.colorTarget = nullptr;
    if (state.depthTarget == record) state.depthTarget = nullptr;
    for (const GuestTexture*& texture : state.stageTextures) {
        if (texture == record) texture = nullptr;
    }
    PipelineState& pipeline = state.pipelineState;
    bool pipelineRefersToIt =
        pipeline.vertexShader == record || pipeline.pixelShader == record || pipeline.vertexDeclaration == record;
    if (pipeline.vertexShader == record) pipeline.vertexShader = nullptr;
    if (pipeline.pixelShader == record) pipeline.pixelShader = nullptr;
    if (pipeline.vertexDeclaration == record) pipeline.vertexDeclaration = nullptr;
    const PipelineState& last = state.lastState;
    pipelineRefersToIt |= last.vertexShader == record || last.pixelShader == record || last.vertexDeclaration == record;
    if (pipelineRefersToIt) {
        // A later record at the same address must not match the old pipeline.
        state.lastPipeline = nullptr;
        state.dirty.pipeline = true;
    }
    state.dirty.framebuffer = true;
}

void ReturnDescriptor(GraphicsDevice& gpu, uint32_t index) {
    if (index < kFirstFreeTextureDescriptor) return;
    gpu.textureSet->setTexture(index, nullptr, RenderTextureLayout::SHADER_READ);
    FreeTextureDescriptor(index);
}

void ReleaseTexture(GraphicsDevice& gpu, GuestTexture* texture) {
    RenderThreadState& state = RenderState();
    GuestTexture* replacement = texture->replacement;
    ForgetTextureLayout(texture->image.texture);
    if (replacement) ForgetTextureLayout(replacement->image.texture);
    state.firstUse.erase(texture->image.texture);
    {
        std::lock_guard lock(ResourceMapLock);
        RenderTargetTextureSet.erase(texture);
        ForgetFramebuffersOf(texture->image.texture);
        for (GuestSurface** surface = texture->surfaces.begin; surface != texture->surfaces.end; ++surface) {
            (*surface)->parentTexture = nullptr;
            (*surface)->image.texture = nullptr;
        }
        ReturnDescriptor(gpu, texture->image.descriptorIndex);
        if (replacement) ReturnDescriptor(gpu, replacement->image.descriptorIndex);
    }
    ForgetRecordInState(texture);
    DestroyGuestTexture(texture);
    GuestHeap::Free(texture->cpuCopy);
    texture->cpuCopy = nullptr;
    FreeTextureBlock(texture);
}

// True when a stream binding still refers to the buffer at offset 0.
bool BoundToStream(const GuestBuffer* buffer) {
    for (const StreamBinding& binding : RenderState().streams) {
        if (binding.buffer.ref && binding.buffer.ref == buffer->buffer && binding.buffer.offset == 0) return true;
    }
    return false;
}

void ReleaseBuffer(GuestBuffer* buffer) {
    if (BoundToStream(buffer)) {
        AddPendingRelease(buffer);
        return;
    }
    IndexBinding& indices = RenderState().indexBinding;
    if (buffer->buffer && indices.buffer.ref == buffer->buffer) {
        indices = IndexBinding {};
        RenderState().dirty.indexBuffer = true;
    }
    DestroyGuestBufferContents(buffer);
    FreeRecordBlock(buffer);
}

void ReleaseSurface(GraphicsDevice& gpu, GuestSurface* surface) {
    const plume::RenderTexture* owned = surface->image.ownedTexture;
    if (owned) {
        ForgetTextureLayout(owned);
        RenderState().firstUse.erase(owned);
    }
    {
        std::lock_guard lock(ResourceMapLock);
        SurfaceSet.erase(surface);
        if (owned) ForgetFramebuffersOf(owned);
        for (auto& [texture, users] : AttachmentUsers) users.erase(surface);
        if (GuestTexture* parent = surface->parentTexture) parent->surfaces.Remove(surface);
        if (owned) ReturnDescriptor(gpu, surface->image.descriptorIndex);
    }
    ForgetRecordInState(surface);
    DestroySurfaceContents(surface);
    FreeRecordBlock(surface);
}

void ReleaseShader(GuestShader* shader) {
    ForgetRecordInState(shader);
    DestroyGuestShaderContents(shader);
    FreeRecordBlock(shader);
}

void ReleaseDeclaration(VertexDeclaration* declaration) {
    ForgetRecordInState(declaration);
    DestroyVertexDeclarationContents(declaration);
    FreeRecordBlock(declaration);
}

} // namespace

void ReleaseRecord(GuestResource* record) {
    GraphicsDevice& gpu = *HostDevice;
    switch (record->kind) {
    case GuestResourceKind::Texture:
    case GuestResourceKind::VolumeTexture: ReleaseTexture(gpu, reinterpret_cast<GuestTexture*>(record)); return;
    case GuestResourceKind::VertexBuffer:
    case GuestResourceKind::IndexBuffer: ReleaseBuffer(reinterpret_cast<GuestBuffer*>(record)); return;
    case GuestResourceKind::ColorSurface:
    case GuestResourceKind::DepthSurface: ReleaseSurface(gpu, reinterpret_cast<GuestSurface*>(record)); return;
    case GuestResourceKind::VertexDeclaration: ReleaseDeclaration(reinterpret_cast<VertexDeclaration*>(record)); return;
    case GuestResourceKind::VertexShader:
    case GuestResourceKind::PixelShader: ReleaseShader(reinterpret_cast<GuestShader*>(record)); return;
    }
    // Kinds above 8 are not records this thread releases.
}
