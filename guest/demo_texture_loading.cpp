#include "guest/demo_texture_loading.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/log.h"
#include "gpu/guest_resource_creation.h"
#include "guest/demo_layout.h"
#include "guest/demo_textures.h"
#include "guest/guest_call_site.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"

namespace demo {

namespace {

// The library's entries and the game's routines the demo calls.
constexpr uint32_t kCreateTexture2Entry = 0x003DD710;   // stdcall (width, height, depth, levels, usage, format, type)
constexpr uint32_t kLockTextureLevelEntry = 0x003DD810; // stdcall (texture, level, locked rectangle, rectangle, flags)
constexpr uint32_t kTextureLockRoutine = 0x002DF870;    // stdcall (unused, texture-holding object)
constexpr uint32_t kLockedUploadRoutine = 0x0040B363;   // cdecl, 8 words: 4th destination, 8th bytes per texel
constexpr uint32_t kTextureFillRoutine = 0x002ED0D0;    // cdecl; ecx: the loading object's chain
constexpr uint32_t kTextureFieldOffsetWord = 0x0057DD20;
constexpr uint32_t kButtonStage = 1;
constexpr uint32_t kFlatDimensionality = 2;
// The Data word holds the physical address, without the CPU's bit 31.
constexpr uint32_t kPhysicalAddressMask = 0x7FFFFFFF;
constexpr uint32_t kPhysicalAddressBit = 0x80000000;
// The locked upload copies this many bytes a texel (the DXT1 data is half a
// byte a texel, so one byte covers it).
constexpr uint32_t kLockedBytesPerTexel = 1;

// The demo's loading object: four links from its first word to the holder,
// whose texture field names the texture. Regular heap; freed by the caller.
constexpr uint32_t kLinkCount = 4;
constexpr uint32_t kLoadingObjectSize = 4 * kLinkCount + kTextureFieldOffset + 4;

uint32_t MakeLoadingObject(const GuestTexture* texture) {
    auto* words = static_cast<uint32_t*>(GuestHeap::Alloc(kLoadingObjectSize));
    if (!words) return 0;
    const uint32_t object = HostToGuest(words);
    for (uint32_t i = 0; i < kLinkCount; ++i) words[i] = object + 4 * (i + 1);
    // The last link names the holder, right after the links.
    const uint32_t holder = object + 4 * kLinkCount;
    GuestStore<uint32_t>(GuestMemoryBase, holder + kTextureFieldOffset, HostToGuest(texture));
    return object;
}

void FillThroughTheRoutine(X86Context& ctx, uint8_t* base, GuestTexture* texture, const uint8_t* data, uint32_t size) {
    auto* block = static_cast<uint8_t*>(GuestHeap::AllocPhysical(uint64_t(size) + kPhysicalHeaderSize));
    if (!block) return;
    std::memcpy(block, data, size);
    texture->image.resource.data = HostToGuest(block) & kPhysicalAddressMask;
    const uint32_t object = MakeLoadingObject(texture);
    if (!object) return;
    // The routine leaves the loading object in ecx; its hook follows the
    // object's first word four times to the holder.
    const uint32_t savedEcx = ctx.ecx;
    ctx.ecx = object;
    CallGuestFromGuest(ctx, base, kTextureFillRoutine, {}, GuestConvention::Cdecl);
    ctx.ecx = savedEcx;
    GuestHeap::Free(GuestToHost(object));
}

void FillThroughALock(X86Context& ctx, uint8_t* base, GuestTexture* texture, const uint8_t* data, uint32_t size) {
    const uint64_t copied = uint64_t(kLockedBytesPerTexel) * texture->image.guestWidth * texture->image.guestHeight;
    auto* locked = static_cast<uint32_t*>(GuestHeap::Alloc(2 * sizeof(uint32_t)));
    auto* staging = static_cast<uint8_t*>(GuestHeap::Alloc(std::max<uint64_t>(copied, size)));
    const uint32_t object = MakeLoadingObject(texture);
    if (locked && staging && object) {
        CallGuestFromGuest(ctx, base, kLockTextureLevelEntry, {HostToGuest(texture), 0, HostToGuest(locked), 0, 0},
                           GuestConvention::Stdcall);
        // The lock routine finds the holder through the object's first word.
        GuestStore<uint32_t>(base, object, object + 4 * kLinkCount);
        CallGuestFromGuest(ctx, base, kTextureLockRoutine, {0, object}, GuestConvention::Stdcall);
        // The texels the game's upload routine writes to its destination.
        std::memset(staging, 0, std::max<uint64_t>(copied, size));
        std::memcpy(staging, data, size);
        CallGuestFromGuest(ctx, base, kLockedUploadRoutine,
                           {0, 0, 0, HostToGuest(staging), 0, 0, 0, kLockedBytesPerTexel}, GuestConvention::Cdecl);
    }
    if (object) GuestHeap::Free(GuestToHost(object));
    GuestHeap::Free(staging);
    GuestHeap::Free(locked);
}

} // namespace

GuestTexture* LoadDemoTexture(X86Context& ctx, uint8_t* base, uint32_t width, uint32_t height, uint32_t levels,
                              uint32_t formatCode, uint32_t formatWord, uint32_t sizeWord, const uint8_t* data,
                              uint32_t size, bool swizzledFill, uint32_t resourceType) {
    // The game's initialised data holds the field offset; the demo's data
    // section is zero-filled there.
    GuestStore<uint32_t>(base, kTextureFieldOffsetWord, kTextureFieldOffset);
    const uint32_t address =
        CallGuestFromGuest(ctx, base, kCreateTexture2Entry, {width, height, 1, levels, 0, formatCode, resourceType},
                           GuestConvention::Stdcall);
    if (!address) return nullptr;
    auto* texture = GuestToHost<GuestTexture>(address);
    texture->image.resource.format = formatWord;
    texture->image.resource.size = sizeWord;
    if (swizzledFill) FillThroughTheRoutine(ctx, base, texture, data, size);
    else FillThroughALock(ctx, base, texture, data, size);
    return texture;
}

void RefillDemoTextureThroughALock(X86Context& ctx, uint8_t* base, GuestTexture* texture, const uint8_t* data,
                                   uint32_t size) {
    if (texture) FillThroughALock(ctx, base, texture, data, size);
}

GuestTexture* LoadDemoButtonTexture(X86Context& ctx, uint8_t* base) {
    const std::vector<uint32_t> texels(size_t(kButtonSide) * kButtonSide, kButtonTexel);
    const uint32_t formatWord = kFlatDimensionality << 4 | kButtonFormatCode << 8 | 1u << 16;
    GuestTexture* button = LoadDemoTexture(ctx, base, kButtonSide, kButtonSide, 1, kButtonFormatCode, formatWord, 0,
                                           reinterpret_cast<const uint8_t*>(texels.data()),
                                           static_cast<uint32_t>(texels.size() * sizeof(uint32_t)), true);
    if (!button) return nullptr;
    CallGuestFromGuest(ctx, base, demo::kSetTextureRoutine, {kButtonStage, HostToGuest(button)},
                       GuestConvention::Stdcall);
    if (const GuestTexture* icon = button->replacement) {
        LogInfo("Demo", "The button texture on stage {} shows a {}x{} replacement icon", kButtonStage,
                icon->image.width, icon->image.height);
    } else {
        LogInfo("Demo", "The button texture on stage {} shows its own {}x{} texels", kButtonStage, button->image.width,
                button->image.height);
    }
    return button;
}

void FreeDemoTextureData(GuestTexture* texture) {
    if (!texture || texture->image.resource.data == 0) return;
    GuestHeap::Free(GuestToHost(texture->image.resource.data | kPhysicalAddressBit));
    texture->image.resource.data = 0;
}

} // namespace demo
