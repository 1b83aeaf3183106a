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

#endif
