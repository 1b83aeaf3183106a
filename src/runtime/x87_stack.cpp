/*
 * Pushes and pops doubles on the guest x87 stack, moving TOP through SetTop so that x87Top and its
 * status-word copy agree, and judging by tags, not stored values, whether a register is empty.
 */
#include "runtime/x87_stack.h"

#include <bit>
#include <cmath>

namespace {

constexpr uint64_t kIndefiniteBits = 0xFFF8000000000000ULL;

void SetTop(X86Context& ctx, unsigned top) {
    ctx.x87Top = static_cast<uint16_t>(top & 7);
    ctx.x87Status = static_cast<uint16_t>((ctx.x87Status & ~kX87StatusTopMask) | ((top & 7) << kX87StatusTopShift));
}

uint8_t TagOf(double value) {
    // Matches -0.0 too, since it compares equal to zero.
    if (value == 0) return kX87TagZero;
    // A double's subnormals are normal numbers in the 80-bit registers.
    if (std::isnan(value) || std::isinf(value)) return kX87TagSpecial;
    return kX87TagValid;
}

} // namespace

double X87Indefinite() {
    return std::bit_cast<double>(kIndefiniteBits);
}

void PushX87(X86Context& ctx, double value) {
    // Unsigned wraparound and the mask take TOP from 0 to 7, as on a fresh context's first push.
    const unsigned top = (ctx.x87Top - 1u) & 7;
    SetTop(ctx, top);
    if (ctx.x87Tags[top] != kX87TagEmpty) {
        ctx.x87Status |= kX87StatusInvalid | kX87StatusStackFault | kX87StatusC1;
        ctx.st[top] = X87Indefinite();
        ctx.x87Tags[top] = kX87TagSpecial;
        return;
    }
    ctx.x87Status &= static_cast<uint16_t>(~kX87StatusC1);
    ctx.st[top] = value;
    ctx.x87Tags[top] = TagOf(value);
}

double PopX87(X86Context& ctx) {
    const unsigned top = ctx.x87Top & 7;
    double value;
    ctx.x87Status &= static_cast<uint16_t>(~kX87StatusC1);
    if (ctx.x87Tags[top] == kX87TagEmpty) {
        ctx.x87Status |= kX87StatusInvalid | kX87StatusStackFault;
        value = X87Indefinite();
    } else {
        value = ctx.st[top];
    }
    // Freeing changes only the tag; the old double stays in st.
    ctx.x87Tags[top] = kX87TagEmpty;
    SetTop(ctx, top + 1);
    return value;
}
