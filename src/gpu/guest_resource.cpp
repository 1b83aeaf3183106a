/*
 * Manages the memory behind texture, surface and buffer records, which are raw blocks whose
 * constructors and destructors do not run. A surface therefore has its two maps built in place
 * before use and destroyed by hand before its memory goes. Owned pointers are set to null once
 * released.
 */
#include "gpu/guest_resource.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/guest_heap.h"

namespace {

std::atomic<uint64_t> gNextTextureSerial {1};

void DestroyMap(FramebufferCache& map) {
    std::destroy_at(&map);
}

} // namespace

uint64_t NextTextureSerial() {
    // Returns the value before the addition, so serials start at 1. Relaxed order is enough, as
    // only uniqueness matters.
    return gNextTextureSerial.fetch_add(1, std::memory_order_relaxed);
}

bool GuestSurfaceList::Append(GuestSurface* surface) {
    if (end == capacity) {
        // Taken before realloc, which may move the block and leave the old pointers useless. A
        // zeroed list works too: count 0 gives room for 4, then 8, then 16.
        size_t count = Count();
        size_t newCapacity = std::max<size_t>(4, count * 2);
        auto* grown = static_cast<GuestSurface**>(std::realloc(begin, newCapacity * sizeof(GuestSurface*)));
        if (!grown) return false;
        begin = grown;
        end = grown + count;
        capacity = grown + newCapacity;
    }
    *end++ = surface;
    return true;
}

void GuestSurfaceList::Remove(const GuestSurface* surface) {
    end = std::remove(begin, end, surface);
}

void GuestSurfaceList::Free() {
    std::free(begin);
    begin = end = capacity = nullptr;
}

void InitSurfaceMaps(GuestSurface* surface) {
    new (surface->framebufferStorage) FramebufferCache();
    new (surface->secondMapStorage) FramebufferCache();
    // The maps grow by doubling; like the records they serve, they stay small.
    surface->Framebuffers().max_load_factor(0.8f);
    surface->SecondMap().max_load_factor(0.8f);
}

void DestroyGuestTexture(GuestTexture* texture) {
    texture->surfaces.Free();
    if (texture->replacement) {
        // The replacement may own a replacement itself, hence the recursion. Its memory is then
        // freed as a raw block, without a destructor.
        DestroyGuestTexture(texture->replacement);
        ::operator delete(texture->replacement);
        texture->replacement = nullptr;
    }
    delete texture->auxiliaryTexture;
    texture->auxiliaryTexture = nullptr;
    delete texture->image.view;
    texture->image.view = nullptr;
    delete texture->image.ownedTexture;
    texture->image.ownedTexture = nullptr;
}

void DestroySurfaceContents(GuestSurface* surface) {
    // The maps are gone after this, so the record needs InitSurfaceMaps before it can be used as a
    // surface again.
    DestroyMap(surface->SecondMap());
    DestroyMap(surface->Framebuffers()); // releases every framebuffer it holds
    delete surface->image.view;
    surface->image.view = nullptr;
    delete surface->image.ownedTexture;
    surface->image.ownedTexture = nullptr;
}

GuestSurface* CreateHostSurface() {
    void* memory = ::operator new(sizeof(GuestSurface), std::nothrow);
    if (!memory) return nullptr;
    // Must come before the maps are built, since zeroing afterwards would wipe them.
    std::memset(memory, 0, sizeof(GuestSurface));
    auto* surface = static_cast<GuestSurface*>(memory);
    InitSurfaceMaps(surface);
    return surface;
}

void DestroyTextureRecord(GuestSurface* surface) {
    DestroySurfaceContents(surface);
    ::operator delete(surface);
}

void DestroyGuestBufferContents(GuestBuffer* buffer) {
    delete buffer->buffer;
    buffer->buffer = nullptr;
    GuestHeap::Free(buffer->data);
    buffer->data = nullptr;
}
