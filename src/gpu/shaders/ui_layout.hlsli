// The UI's 84-byte push-constant block.
#ifndef UI_LAYOUT_HLSLI
#define UI_LAYOUT_HLSLI

struct UiPushConstants {
    float2 BoundsMin;               // 0
    float2 BoundsMax;               // 8
    uint GradientTopLeft;           // 16
    uint GradientTopRight;          // 20
    uint GradientBottomRight;       // 24
    uint GradientBottomLeft;        // 28
    uint ShaderModifier;            // 32
    uint Texture2DDescriptorIndex;  // 36: bit 31 marks the font texture
    float2 DisplaySize;             // 40
    float2 InverseDisplaySize;      // 48
    float2 Origin;                  // 56
    float2 Scale;                   // 64
    float2 ProceduralOrigin;        // 72
    float Outline;                  // 80
};

[[vk::push_constant]] ConstantBuffer<UiPushConstants> g_PushConstants;

// ShaderModifier values (UiShaderModifier in ui/ui_push_constants.h).
#define UI_MODIFIER_PATTERN_ROWS_TRANSPARENT 1
#define UI_MODIFIER_PATTERN_GRID 2
#define UI_MODIFIER_PATTERN_ROWS_HALF_ALPHA 3
#define UI_MODIFIER_SLANT_AND_LIT_TEXT 4
#define UI_MODIFIER_FADE_HORIZONTAL 5
#define UI_MODIFIER_FADE_VERTICAL 6
#define UI_MODIFIER_GREYSCALE 7
#define UI_MODIFIER_GOLD_BEVEL_TEXT 8
#define UI_MODIFIER_EMBOSS_TEXT 9
#define UI_MODIFIER_GOLD_EDGES 10

// Bit 31 of Texture2DDescriptorIndex: the texture is the font texture.
#define UI_FONT_TEXTURE_BIT 0x80000000u

#endif
