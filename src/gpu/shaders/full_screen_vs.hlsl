// Full-screen pass: no vertex input; vertices 0-2 form one triangle covering
// the whole target, uv (0, 0) at its top-left corner.
struct VertexOut {
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

VertexOut main(uint id : SV_VertexID) {
    float2 uv = float2(float((id << 1) & 2), float(id & 2));
    VertexOut output;
    output.uv = uv;
    output.position = float4(2.0 * uv.x - 1.0, 1.0 - 2.0 * uv.y, 0.0, 1.0);
    return output;
}
