/*
 * Makes, shares and tears down shader records placed in the guest's physical heap. A new record
 * starts with one reference; tearing one down deletes its host shader and runs the destructor but
 * leaves the heap block for the caller to free.
 */
#include "gpu/translate/guest_shader.h"

#include <atomic>
#include <new>

#include "base/log.h"
#include "runtime/guest_heap.h"

GuestShader* CreateGuestShaderRecord(GuestResourceKind kind) {
    void* memory = GuestHeap::AllocPhysical(sizeof(GuestShader) + kPhysicalHeaderSize);
    if (!memory) {
        LogError("*", "The physical heap has no room for a shader record");
        return nullptr;
    }
    auto* record = new (memory) GuestShader {};
    record->resource.refCount = 1;
    record->resource.kind = kind;
    return record;
}

void AddGuestShaderReference(GuestShader* shader) {
    std::atomic_ref<uint32_t> count(shader->resource.refCount);
    uint32_t seen = count.load(std::memory_order_relaxed);
    // A failed exchange reloads `seen` with the current count, so no concurrent increment is lost.
    while (!count.compare_exchange_weak(seen, seen + 1, std::memory_order_acq_rel, std::memory_order_relaxed)) {}
}

void DestroyGuestShaderContents(GuestShader* shader) {
    delete shader->shader;
    shader->shader = nullptr;
    shader->~GuestShader();
}
