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
//
// Every mode is worked out and the mode selects (no branch): the mode is a
// constant-buffer value, and a branch on one lets the software driver
// compile a new variant of the shader whenever the value changes.
float XboxFogFactorOf(uint mode, float density, float start, float end, float d)
{
    const float exponential = exp(-d * density);
    const float squared = exp(-(d * density) * (d * density));
    const float ramp = end != start ? (end - d) / (end - start) : (d <= start ? 1 : 0);
    const float f = mode == 1 ? exponential : mode == 2 ? squared : mode == 3 ? ramp : d;
    return saturate(f);
}

// The alpha test's comparison of 8-bit values: 1 never, 2 less, 3 equal, 4
// less or equal, 5 greater, 6 not equal, 7 greater or equal, anything else
// always. Selected, not branched, for the same reason as the fog modes.
bool XboxAlphaCompare(uint func, uint a, uint reference)
{
    return func == 1   ? false
           : func == 2 ? a < reference
           : func == 3 ? a == reference
           : func == 4 ? a <= reference
           : func == 5 ? a > reference
           : func == 6 ? a != reference
           : func == 7 ? a >= reference
                       : true;
}

#endif
