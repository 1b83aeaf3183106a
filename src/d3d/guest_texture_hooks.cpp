/*
 * Bridges the game's texture routines to host textures. Five hooks wrap a routine: they call its
 * sub_ translation and act on what it was given or left in registers and guest memory. The three
 * others do the whole job of their entry and perform the stdcall return themselves. A lock passes
 * through per-thread state: TrackTextureLock stores the texture, TrackLockedRaster the palette,
 * and UploadLockedTexture later takes both on the same thread to queue an upload. TextureFillHook
 * instead copies to the GPU at once. Pointer chains are read through GuestReader, so a bad link
 * ends a hook's extra work, not the game's routine.
 */
#include "d3d/guest_texture_hooks.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>

#include "base/log.h"
#include "d3d/guest_texture_upload.h"
#include "d3d/vertex_shader_state.h"
#include "gpu/draw_state.h"
#include "gpu/guest_resource_creation.h"
#include "gpu/guest_texture_layout.h"
#include "gpu/present.h"
#include "gpu/render_command_queue.h"
#include "gpu/staging_memory.h"
#include "gpu/xbox_texture_format.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

std::array<const GuestTexture*, kTrackedTextureStages> StageTextures {};

namespace {

// The game's word holding the offset of the texture pointer inside its
// texture-holding objects.
constexpr uint32_t kGuestTextureFieldOffsetWord = 0x0057DD20;

// Stack words of the stdcall entries the hooks return from themselves.
constexpr unsigned kSetTextureArgumentWords = 2;
constexpr unsigned kCreateTexture2ArgumentWords = 7;
constexpr unsigned kLockTextureLevelArgumentWords = 5;

// Where the hooks find their inputs.
constexpr uint32_t kLockedTextureDestinationArgument = 3;   // UploadLockedTexture: D
constexpr uint32_t kLockedTextureBytesPerTexelArgument = 7; // UploadLockedTexture: B
constexpr uint32_t kTextureLockObjectArgument = 1;          // TrackTextureLock
constexpr uint32_t kRenderTargetLevelsByte = 19;            // from eax
constexpr uint32_t kRenderTargetUsageByte = 32;             // from ecx
constexpr uint32_t kRenderTargetWidthWord = 12;             // from ecx
constexpr uint32_t kRenderTargetHeightWord = 16;            // from ecx
constexpr uint8_t kRenderTargetUsageValue = 5;
constexpr uint32_t kFormatWordOffset = 12; // the Format header word
constexpr uint32_t kFlatDimensionality = 2;
// Twenty bytes, which take in the Format word at offset 12 and the word after it.
constexpr size_t kCopiedHeaderBytes = 5 * sizeof(uint32_t); // header words 0-4
constexpr int kTextureFillLinks = 4;
constexpr uint32_t kRoutineSucceeded = 1;

// Guest reads of the hooks' pointer chains: page 0 and anything running
// past guest memory are refused, told once per hook.
struct GuestReader {
    const char* who;
    // A reference to a file-level LogOnce, so the limit of one message holds across calls,
    // although each call builds its own reader.
    LogOnce& told;

    // Addresses come in as 64 bits so that a base plus an offset can exceed 32 bits and be
    // refused. The cast down is lossless once Readable has passed.
    std::optional<uint32_t> Word(uint8_t* base, uint64_t address) const {
        if (!Readable(address, sizeof(uint32_t))) return std::nullopt;
        return GuestLoad<uint32_t>(base, static_cast<uint32_t>(address));
    }
    std::optional<uint8_t> Byte(uint8_t* base, uint64_t address) const {
        if (!Readable(address, 1)) return std::nullopt;
        return GuestLoad<uint8_t>(base, static_cast<uint32_t>(address));
    }
    bool Readable(uint64_t address, uint64_t size) const {
        // The size is compared with the room left, not added to the address, so a huge size cannot
        // wrap. The test address <= kGuestMemorySize has to come first, or the subtraction would
        // underflow.
        if (address >= kGuestPageZeroSize && address <= kGuestMemorySize && size <= kGuestMemorySize - address)
            return true;
        told.Error(who, "A guest address outside guest memory was not read (0x{:X}, {} bytes); nothing is uploaded",
                   address, size);
        return false;
    }
};

LogOnce gLockTold, gRasterTold, gUploadTold, gSurfaceTold, gFillTold;

// The record named by the word at (address + the game's field offset); null
// for a zero link or one outside guest memory.
GuestTexture* TextureAt(const GuestReader& reader, uint8_t* base, uint32_t address) {
    std::optional<uint32_t> offset = reader.Word(base, kGuestTextureFieldOffsetWord);
    if (!offset) return nullptr;
    // The sum is made in 64 bits: 0xFFFFFFF0 + 0x20 stays above guest memory and is refused, where
    // 32 bits would wrap it to 0x10.
    std::optional<uint32_t> record = reader.Word(base, uint64_t(address) + *offset);
    if (!record || *record == 0) return nullptr;
    return GuestToHost<GuestTexture>(base, *record);
}

// Works for any non-zero alignment, not just powers of two. With an alignment of 256, 400 gives
// (400 + 255) / 256 * 256 = 512, and 512 stays 512.
uint32_t RoundUp(uint32_t value, uint32_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

} // namespace

void SetTextureImpl(uint32_t stage, GuestTexture* texture) {
    GuestTexture* effective = texture && texture->replacement ? texture->replacement : texture;
    // Stages from 4 up have no slot here, but their command is still queued below.
    if (stage < kTrackedTextureStages) StageTextures[stage] = effective;
    RenderCommand& command = AppendRenderCommand(RenderCommandType::SetTexture);
    command.setTexture.stage = stage;
    command.setTexture.texture = effective;
    // The shader mode is sampled now, because it may have changed by the time the command is
    // carried out.
    command.setTexture.fixedFunction = VertexShaderMode == kVertexShaderModeFixedFunction ? 1 : 0;
}

void TrackLockedRaster(X86Context& ctx, uint8_t* base) {
    sub_0x002DF9F0(ctx, base);
    // Both eax and ecx are read after the routine, so they are its results and not the caller's
    // values. On any eax other than 1 the palette recorded earlier stays in force.
    if (ctx.eax != kRoutineSucceeded) return;
    const GuestReader reader {"TrackLockedRaster", gRasterTold};
    if (std::optional<uint32_t> palette = reader.Word(base, ctx.ecx)) RecordPalette(*palette);
}

void TrackTextureLock(X86Context& ctx, uint8_t* base) {
    const GuestReader reader {"TrackTextureLock", gLockTold};
    // Starts at null so that a broken or zero link also clears the texture of the previous lock.
    // Otherwise the next UploadLockedTexture on this thread would write into that older texture.
    GuestTexture* tracked = nullptr;
    // A zero address or word means no texture.
    if (const uint32_t object = GuestArg(ctx, base, kTextureLockObjectArgument)) {
        std::optional<uint32_t> holder = reader.Word(base, object);
        if (holder && *holder != 0) tracked = TextureAt(reader, base, *holder);
    }
    // Stored before the routine runs, while the argument is still on the stack as the caller left
    // it and so that code the routine calls sees the new texture.
    SetTrackedTexture(tracked);
    sub_0x002DF870(ctx, base);
}

void UploadLockedTexture(X86Context& ctx, uint8_t* base) {
    // Arguments are fetched before the routine runs, since it may move the guest stack pointer or
    // reuse its argument words.
    const uint32_t destination = GuestArg(ctx, base, kLockedTextureDestinationArgument);
    const uint32_t bytesPerTexel = GuestArg(ctx, base, kLockedTextureBytesPerTexelArgument);
    sub_0x0040B363(ctx, base);
    GuestTexture* texture = TrackedTexture();
    if (!texture) return;
    const uint64_t texels = uint64_t(texture->image.guestWidth) * texture->image.guestHeight;
    // Capped at the CPU copy's size, so the memcpy cannot write past it. A 64x64 texture at 4
    // bytes per texel asks for 16384 bytes; with a copy of 8192, only 8192 are taken.
    const uint64_t bytes = std::min<uint64_t>(uint64_t(bytesPerTexel) * texels, texture->cpuCopySize);
    const GuestReader reader {"UploadLockedTexture", gUploadTold};
    // If one of these tests fails, the copy is left as it was and the upload below is still
    // queued.
    if (destination != 0 && texture->cpuCopy && bytes != 0 && reader.Readable(destination, bytes))
        std::memcpy(texture->cpuCopy, base + destination, bytes);
    // A render target has its CPU copy refreshed but queues no upload.
    if (texture->renderTarget) return;
    PresentWaitRequest.exchange(1);
    RenderCommand upload = RenderCommand::Of(RenderCommandType::UploadTexture);
    upload.uploadTexture.texture = texture;
    // P8 indices take their colours from the palette recorded now; the game
    // may change its palette before the render thread uploads, so the
    // command carries a copy.
    const PaletteEntries palette = CurrentPaletteEntries();
    // A P8 texture with no palette recorded is still queued, with the command's palette fields
    // left as RenderCommand::Of set them.
    if (XboxFormatWordCode(texture->image.resource.format) == kXboxFormatP8 && palette.count) {
        auto* copy = static_cast<uint32_t*>(AllocateStaging(palette.count * sizeof(uint32_t)));
        std::memcpy(copy, palette.entries, palette.count * sizeof(uint32_t));
        upload.uploadTexture.palette = copy;
        upload.uploadTexture.paletteEntries = palette.count;
    }
    SubmitRenderCommand(upload);
}

void ReplaceRenderTargetSurface(X86Context& ctx, uint8_t* base) {
    const GuestReader reader {"ReplaceRenderTargetSurface", gSurfaceTold};
    const uint32_t description = static_cast<uint32_t>(ctx.ecx);
    // The inputs sit in eax, ecx and the first stack argument, and the routine overwrites eax with
    // its result, so all are read beforehand. Failed reads are kept as empty optionals because the
    // routine must run either way.
    const std::optional<uint8_t> levels = reader.Byte(base, uint64_t(ctx.eax) + kRenderTargetLevelsByte);
    const std::optional<uint8_t> usage = reader.Byte(base, uint64_t(description) + kRenderTargetUsageByte);
    const std::optional<uint32_t> width = reader.Word(base, uint64_t(description) + kRenderTargetWidthWord);
    const std::optional<uint32_t> height = reader.Word(base, uint64_t(description) + kRenderTargetHeightWord);
    const uint32_t format = GuestArg(ctx, base, 0);
    sub_0x002DFE20(ctx, base);
    const uint32_t made = static_cast<uint32_t>(ctx.eax);
    // Returning here leaves eax as the routine set it, so the game goes on with its own object, or
    // with its zero.
    if (made == 0 || !levels || !usage || !width || !height) return;
    const std::optional<uint32_t> madeFormat = reader.Word(base, uint64_t(made) + kFormatWordOffset);
    if (!madeFormat || !reader.Readable(made, kCopiedHeaderBytes)) return;
    // The cube flag is tested first, because the dimensionality alone would class a cube map as
    // flat or volume. The type comes from the header of the object just made, while the size,
    // levels and usage come from the inputs.
    const uint32_t type = XboxFormatWordIsCubeMap(*madeFormat) ? kXboxResourceCubeTexture
                          : XboxFormatWordDimensionality(*madeFormat) <= kFlatDimensionality
                              ? kXboxResourceTexture
                              : kXboxResourceVolumeTexture;
    GuestTexture* record = CreateTextureResource(
        *width, *height, 1, *levels, *usage == kRenderTargetUsageValue ? kXboxUsageRenderTarget : 0, format, type);
    // Without a record the game keeps its own object.
    if (!record) return;
    // The record takes over the first five header words of the game's object, replacing what
    // CreateTextureResource put there. This must precede the Free, which ends the life of the
    // source bytes.
    std::memcpy(record, base + made, kCopiedHeaderBytes);
    GuestHeap::Free(base + made);
    // The caller now receives the record's guest address in eax; the address of the freed object
    // must not reach it.
    SetGuestResult(ctx, HostToGuest(record));
}

void SetTextureHook(X86Context& ctx, uint8_t* base) {
    const uint32_t stage = GuestArg(ctx, base, 0);
    GuestTexture* texture = GuestArgPtr<GuestTexture>(ctx, base, 1);
    SetTextureImpl(stage, texture);
    GuestReturnStdcall(ctx, kSetTextureArgumentWords);
}

void CreateTexture2Hook(X86Context& ctx, uint8_t* base) {
    uint32_t arguments[kCreateTexture2ArgumentWords];
    // All seven words are read before GuestReturnStdcall drops them from the guest stack.
    for (unsigned i = 0; i < kCreateTexture2ArgumentWords; ++i) arguments[i] = GuestArg(ctx, base, i);
    GuestTexture* record = CreateTextureResource(arguments[0], arguments[1], arguments[2], arguments[3], arguments[4],
                                                 arguments[5], arguments[6]);
    SetGuestResult(ctx, record ? HostToGuest(record) : 0);
    GuestReturnStdcall(ctx, kCreateTexture2ArgumentWords);
}

void LockTextureLevelHook(X86Context& ctx, uint8_t* base) {
    GuestTexture* texture = GuestArgPtr<GuestTexture>(ctx, base, 0);
    uint32_t* locked = GuestArgPtr<uint32_t>(ctx, base, 2);
    // The guest return is done as soon as the arguments are read, so each early exit below leaves
    // the stack balanced. No GuestArg read may be moved beneath it.
    GuestReturnStdcall(ctx, kLockTextureLevelArgumentWords);
    if (!texture) return;
    // Width times texel size, rounded up to the upload row alignment: 100 texels of 4 bytes make
    // 400, or 512 if the alignment is 256. The game is given this same pitch, so it must match the
    // size computed from it.
    const uint32_t pitch =
        RoundUp(texture->image.guestWidth * RenderFormatByteSize(texture->image.format), kUploadRowPitchAlignment);
    const uint32_t size = texture->image.guestHeight * pitch;
    // A copy made elsewhere that is smaller than the lock's size is
    // replaced (its bytes kept), so the size stored always fits the copy.
    if (!texture->cpuCopy || texture->cpuCopySize < size) {
        // At least one byte is requested on top of the header, so a texture of size zero still
        // gets a valid copy.
        auto* copy =
            static_cast<uint8_t*>(GuestHeap::AllocPhysical(uint64_t(std::max(size, 1u)) + kPhysicalHeaderSize));
        // On failure the old copy and its recorded size stay untouched and the locked-rectangle
        // record is not written.
        if (!copy) {
            LogError("LockTextureLevelHook", "The physical heap has no {} bytes for a texture's CPU copy", size);
            return;
        }
        if (texture->cpuCopy) {
            // The old size is smaller than the new one here, so the old bytes fit. The bytes after
            // them are not initialised by this code.
            std::memcpy(copy, texture->cpuCopy, texture->cpuCopySize);
            GuestHeap::Free(texture->cpuCopy);
        }
        texture->cpuCopy = copy;
    }
    texture->cpuCopySize = size;
    // A caller that passes no record still gets the CPU copy allocated and its size updated.
    if (!locked) return;
    locked[0] = pitch;
    locked[1] = HostToGuest(texture->cpuCopy);
}

void TextureFillHook(X86Context& ctx, uint8_t* base) {
    sub_0x002ED0D0(ctx, base);
    if (ctx.eax != kRoutineSucceeded) return;
    const GuestReader reader {"CopyTextureToGPU", gFillTold};
    uint32_t link = static_cast<uint32_t>(ctx.ecx);
    // A zero link anywhere in the chain means no texture.
    for (int i = 0; i < kTextureFillLinks && link != 0; ++i) link = reader.Word(base, link).value_or(0);
    if (link == 0) return;
    // The object reached is not the texture itself: TextureAt makes one more step through the
    // game's field offset.
    if (GuestTexture* texture = TextureAt(reader, base, link)) CopyTextureToGPU(texture);
}

// For the wrapping hooks the address equals that of the sub_ routine they call, so the two must be
// changed together. Those hooks leave the guest return to that routine.
TW_GUEST_FUNCTION(0x002DF9F0, TrackLockedRaster)
TW_GUEST_FUNCTION(0x002DF870, TrackTextureLock)
TW_GUEST_FUNCTION(0x0040B363, UploadLockedTexture)
TW_GUEST_FUNCTION(0x002DFE20, ReplaceRenderTargetSurface)
TW_GUEST_FUNCTION(0x003D0CD0, SetTextureHook)
TW_GUEST_FUNCTION(0x003DD710, CreateTexture2Hook)
TW_GUEST_FUNCTION(0x003DD810, LockTextureLevelHook)
TW_GUEST_FUNCTION(0x002ED0D0, TextureFillHook)
