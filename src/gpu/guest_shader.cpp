/*
 * Places shader records, counts further references without taking the record's lock, and tears
 * contents down in place.
 */
#include "gpu/guest_shader.h"

#include <atomic>

#include "gpu/translation_record.h"

GuestShader* CreateGuestShaderRecord(GuestResourceKind kind) {
    return PlaceTranslationRecord<GuestShader>(kind, "a shader record");
}

void AddGuestShaderReference(GuestShader* shader) {
    std::atomic_ref<uint32_t> count(shader->resource.refCount);
    uint32_t seen = count.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the next try adds to the current count and no increment
    // is lost.
    while (!count.compare_exchange_weak(seen, seen + 1, std::memory_order_acq_rel, std::memory_order_relaxed)) {}
}

void DestroyGuestShaderContents(GuestShader* shader) {
    // The pointer is raw, so the destructor call below would not free the host shader.
    delete shader->shader;
    shader->shader = nullptr;
    shader->~GuestShader();
}
