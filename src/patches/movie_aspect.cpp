/*
 * Adjusts what two game routines are about to draw, then runs them. ApplyMovieAspectRatio reads
 * the movie's frame size, the current raster and AspectParams::aspectRatio, then changes the
 * movie's placement or its texture corners by the configured mode; without a movie or raster it
 * changes neither. FixScaledUiTexCoords turns a quad's offset into a texture shift, using the
 * AspectParams factors.
 */
#include "patches/movie_aspect.h"

#include <bit>
#include <cmath>

#include "config/config.h"
#include "gpu/aspect_ratio.h"
#include "gpu/movie_frame_size.h"
#include "patches/boot_options.h"
#include "patches/thread_safety.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

namespace {

// The order of the floats on the guest stack; FixScaledUiTexCoords copies them by index.
enum { kOffsetX, kOffsetY, kWidth, kHeight, kUA, kVA, kUB, kVB, kArgumentCount };

// The offset the squeezed quad is really drawn at: about the pixel centre,
// scaled by the factor; unchanged without a squeeze or without an offset.
float SqueezedOffset(float offset, float factor) {
    // With offset 9.5 and factor 0.75 the result is 10 * 0.75 - 0.5 = 7.
    return (factor >= 1.0f || offset == 0.0f) ? offset : (offset + 0.5f) * factor - 0.5f;
}

} // namespace

void FixUiTexCoordArguments(float args[8]) {
    // `!(x == 0)` so that a NaN size counts as not 0, as the game's compare does.
    if (!(args[kWidth] == 0.0f)) {
        const float o = SqueezedOffset(args[kOffsetX], AspectParams::horizontalFactor);
        // The quad goes to offset 0 and its picture moves instead: offset 10, width 100, factor 1
        // and u from 0 to 1 give d = 0.1, so u runs from -0.1 to 0.9. d needs the offset and both
        // coordinates before they are overwritten.
        const float d = (args[kUB] - args[kUA]) * (o / args[kWidth]);
        args[kOffsetX] = 0.0f;
        args[kUA] -= d;
        args[kUB] -= d;
    }
    if (!(args[kHeight] == 0.0f)) {
        const float o = SqueezedOffset(args[kOffsetY], AspectParams::verticalFactor);
        const float d = (o / args[kHeight]) * (args[kVB] - args[kVA]);
        args[kOffsetY] = 0.0f;
        args[kVA] -= d;
        args[kVB] -= d;
    }
}

void ApplyMovieAspectRatio(X86Context& ctx, uint8_t* base) {
    using namespace movie_aspect;
    const uint32_t args = ctx.esp + 4;
    const int32_t x = GuestLoad<int32_t>(base, args);
    const int32_t y = GuestLoad<int32_t>(base, args + 4);
    constexpr uint32_t kOneBits = 0x3F800000;
    // Position 0, 0 with scale 1, 1 counts as the default and may be replaced; a different
    // placement from the caller is kept.
    const bool custom = !(x == 0 && y == 0 && GuestLoad<uint32_t>(base, args + 8) == kOneBits &&
                          GuestLoad<uint32_t>(base, args + 12) == kOneBits);
    const uint32_t movie = GuestLoad<uint32_t>(base, kMoviePlayerPointer);
    const uint32_t w = movie != 0 ? GuestLoad<uint32_t>(base, movie + kFrameWidth) : 0;
    const uint32_t h = movie != 0 ? GuestLoad<uint32_t>(base, movie + kFrameHeight) : 0;
    PublishMovieFrameSize(w, h);
    int32_t rw = 0, rh = 0;
    if (const uint32_t camera = GuestLoad<uint32_t>(base, kCurrentCameraWord); camera != 0) {
        if (const uint32_t raster = GuestLoad<uint32_t>(base, camera + kCameraRaster); raster != 0) {
            rw = GuestLoad<int32_t>(base, raster + kRasterWidth);
            rh = GuestLoad<int32_t>(base, raster + kRasterHeight);
        }
    }
    const float a = AspectParams::aspectRatio;
    // A size above 2^31 has no 32-bit power of two above it (the game's
    // search would never end): it skips the fit like a size of 0.
    constexpr uint32_t kLargestPower = 0x80000000u;
    if (w != 0 && h != 0 && w <= kLargestPower && h <= kLargestPower && rw > 0 && rh > 0 && a > 0.0f) {
        // The frame covers part of a power-of-two texture: 640 by 480 lies in 1024 by 512, so umax
        // = 0.625 and vmax = 0.9375.
        const float umax = static_cast<float>(w) / static_cast<float>(std::bit_ceil(w));
        const float vmax = static_cast<float>(h) / static_cast<float>(std::bit_ceil(h));
        constexpr float k = 4.0f / 3.0f;
        const EFMVAspectRatio mode = Config::FMVAspectRatio.ReadValue();
        auto corners = [&](float u0, float v0, float u1, float v1) {
            GuestStore<float>(base, movie + kCornerTopLeft, u0);
            GuestStore<float>(base, movie + kCornerTopLeft + 4, v0);
            GuestStore<float>(base, movie + kCornerTopRight, u1);
            GuestStore<float>(base, movie + kCornerTopRight + 4, v0);
            GuestStore<float>(base, movie + kCornerBottomLeft, u0);
            GuestStore<float>(base, movie + kCornerBottomLeft + 4, v1);
            GuestStore<float>(base, movie + kCornerBottomRight, u1);
            GuestStore<float>(base, movie + kCornerBottomRight + 4, v1);
        };
        if (mode != EFMVAspectRatio::Fill || custom) {
            // Written in these cases too, since corners cropped for an earlier Fill frame could
            // otherwise remain in the movie's record.
            corners(0.0f, 0.0f, umax, vmax);
            if (mode == EFMVAspectRatio::Fit && !custom) {
                // For a = 16/9, sx = 0.75 and sy = 1: a raster 1280 wide gets x = 0.5 * 0.25 *
                // 1280 = 160, which centres the picture.
                const float sx = a > k ? k / a : 1.0f;
                const float sy = a > k ? 1.0f : a / k;
                GuestStore<int32_t>(base, args, static_cast<int32_t>(std::lroundf(0.5f * (1.0f - sx) * rw)));
                GuestStore<int32_t>(base, args + 4, static_cast<int32_t>(std::lroundf(0.5f * (1.0f - sy) * rh)));
                GuestStore<float>(base, args + 8, sx);
                GuestStore<float>(base, args + 12, sy);
            }
        } else {
            // Fill crops the frame and leaves the placement alone: for a = 16/9, dv = 0.25 * vmax
            // * 0.5, an eighth of the frame's height off the top and the bottom.
            const float du = (a > k ? 0.0f : 1.0f - a / k) * umax * 0.5f;
            const float dv = (a > k ? 1.0f - k / a : 0.0f) * vmax * 0.5f;
            corners(du, dv, umax - du, vmax - dv);
        }
    }
    sub_0x00024CF0(ctx, base);
}

void FixScaledUiTexCoords(X86Context& ctx, uint8_t* base) {
    float args[kArgumentCount];
    for (unsigned i = 0; i < kArgumentCount; ++i) args[i] = GuestLoad<float>(base, ctx.esp + 4 + 4 * i);
    FixUiTexCoordArguments(args);
    for (unsigned i = 0; i < kArgumentCount; ++i) GuestStore<float>(base, ctx.esp + 4 + 4 * i, args[i]);
    sub_0x003258A0(ctx, base);
}

TW_GUEST_FUNCTION(0x00024CF0, ApplyMovieAspectRatio)
TW_GUEST_FUNCTION(0x003258A0, FixScaledUiTexCoords)
