// What the combiner and fixed-function pixel shaders share: the 8-bit value
// of a colour component, the fog factor of a distance and the alpha test's
// comparison.
#ifndef TW_PIXEL_COMMON_HLSLI
#define TW_PIXEL_COMMON_HLSLI

uint XboxByte(float value)
{
    return uint(floor(saturate(value) * 255.0 + 0.5));
}

// The fog factor of the fog coordinate d by the fog table mode: 0 the
// coordinate itself, 1 exp(-d x density), 2 exp(-(d x density)^2), 3
// (end - d) / (end - start) (1 up to start and 0 after when start = end);
// clamped to [0, 1].
float XboxFogFactorOf(uint mode, float density, float start, float end, float d)
{
    float f = d;
    if (mode == 1) {
        f = exp(-d * density);
    } else if (mode == 2) {
        f = exp(-(d * density) * (d * density));
    } else if (mode == 3) {
        f = end != start ? (end - d) / (end - start) : (d <= start ? 1 : 0);
    }
    return saturate(f);
}

// The alpha test's comparison of 8-bit values: 1 never, 2 less, 3 equal, 4
// less or equal, 5 greater, 6 not equal, 7 greater or equal, anything else
// always.
bool XboxAlphaCompare(uint func, uint a, uint reference)
{
    switch (func) {
    case 1: return false;
    case 2: return a < reference;
    case 3: return a == reference;
    case 4: return a <= reference;
    case 5: return a > reference;
    case 6: return a != reference;
    case 7: return a >= reference;
    default: return true;
    }
}

#endif
