// The guest texture upload: a texture the game has just filled is copied to
// its host texture at once through the copy queue, every level and face,
// unswizzled and (P8) converted; button icons the chosen controller-icon
// pack knows by their content hash get the pack's image as replacement.
// Also the state the texture hooks track per loading thread: the texture
// last named by the lock routine and the palette last recorded.
#pragma once

#include <cstdint>

#include "gpu/guest_resource.h"

// The game's loading threads lock and fill textures independently, so the
// tracked texture and palette are kept per thread. Game threads.
GuestTexture* TrackedTexture();
void SetTrackedTexture(GuestTexture* texture);

// Records the guest address of the palette the calling thread uses next
// (0: none). It also becomes the palette of threads that recorded none.
void RecordPalette(uint32_t paletteAddress);
// The calling thread's palette, else the last any thread recorded, else 0.
uint32_t CurrentPalette();

// The current palette's A8R8G8B8 entries in guest memory: up to 256, fewer
// when guest memory ends first; none (null, 0) when no palette was recorded.
struct PaletteEntries {
    const uint32_t* entries = nullptr;
    uint32_t count = 0;
};
PaletteEntries CurrentPaletteEntries();

// Copies the texels of `texture` from guest memory (its Data word with bit
// 31 set) into its host texture: the level and face layout of the Xbox
// format, P8 through the current palette, swizzled formats unswizzled.
// Levels and faces the host texture lacks are not copied. When a
// controller-icon pack applies, each subresource's XXH3-64 is looked up
// first; a match loads the pack's image as the texture's replacement (an
// earlier replacement is destroyed) and stops the preparation. The copies
// are complete and the texture in shader-read layout on return. A texture
// whose data lies outside guest memory uploads nothing (logged once). Game
// threads, with the device up.
void CopyTextureToGPU(GuestTexture* texture);

// Forgets the calling thread's tracked texture and palette and the last
// palette of any thread. For tests.
void ResetTrackedTextureState();
