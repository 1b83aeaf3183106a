// The selected vertex program to compiled bytes: the template from the
// handle's declaration, the program's length, the compile on a worker task,
// the kept bytes, and the cases that give none.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "d3d/vertex_program_translation.h"
#include "gpu/translate/shader_compile.h"
#include "gpu/translate/xbox_vertex_format.h"
#include "runtime/guest_heap.h"
#include "shader_record_fakes.h"
#include "support/guest_heaps.h"
#include "support/log_capture.h"
#include "support/spirv_val.h"

namespace {

constexpr uint32_t kSpirvMagic = 0x07230203;

class VertexProgramTranslation : public testing::Test {
protected:
    static void SetUpTestSuite() { SetUpGuestHeaps(); }
    void SetUp() override { ResetVertexUnit(); }

    // A program object whose slot 2 is `type` on `stream`; its host address.
    uint8_t* Object(uint32_t stream, uint32_t type) {
        auto* format = static_cast<XboxVertexFormat*>(GuestHeap::Alloc(sizeof(XboxVertexFormat)));
        DecodeFvf(0x002, format); // a position on stream 0
        format->flags = vertex_format_flag::kProgram;
        format->slots[2] = {stream, 0, type, 0, 0, {}};
        return reinterpret_cast<uint8_t*>(format) + 1;
    }
};

} // namespace

TEST_F(VertexProgramTranslation, CompilesTheSelectedProgramForItsDeclaration) {
    const auto program = SeededProgram(3, 4);
    StoreProgram(program, 50);
    const size_t before = CompiledVertexShaderCount();
    uint32_t length = 0;
    uint64_t size = 0;
    // Two normalised shorts on stream 1 make the template with int2 bone
    // indices: input 2 is then read as integers.
    const uint8_t* bytes = TranslateVertexShader(Object(1, 0x21), 50, &length, &size, true);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(length, 4u * 16u);
    uint32_t magic;
    std::memcpy(&magic, bytes, sizeof magic);
    EXPECT_EQ(magic, kSpirvMagic);
    const ProbeResult valid = SpirvVal(bytes, size);
    EXPECT_EQ(valid.exitCode, 0) << valid.output;
    EXPECT_EQ(CompiledVertexShaderCount(), before + 1);
    // The same program on stream 0 only: the plain template, other bytes.
    uint64_t plainSize = 0;
    const uint8_t* plain = TranslateVertexShader(Object(0, 0x21), 50, &length, &plainSize, true);
    ASSERT_NE(plain, nullptr);
    EXPECT_NE(std::string(reinterpret_cast<const char*>(plain), plainSize),
              std::string(reinterpret_cast<const char*>(bytes), size));
    // The first bytes are still there: the list keeps every entry.
    std::memcpy(&magic, bytes, sizeof magic);
    EXPECT_EQ(magic, kSpirvMagic);
    EXPECT_EQ(CompiledVertexShaderCount(), before + 2);
}

TEST_F(VertexProgramTranslation, TheCurrentProgramIsTheOneAtTheStartSlot) {
    StoreProgram(SeededProgram(4, 2), 9);
    uint64_t size = 0;
    ASSERT_NE(TranslateCurrentVertexProgram(Object(0, 0x42), &size), nullptr);
    EXPECT_GT(size, 0u);
    VertexProgramStartSlot = 136;
    const std::string log =
        CaptureLog([&] { EXPECT_EQ(TranslateCurrentVertexProgram(Object(0, 0x42), &size), nullptr); });
    EXPECT_EQ(log, "[*] SlotIndexAddress out of range\n");
    EXPECT_EQ(size, 0u);
}

TEST_F(VertexProgramTranslation, NoBytesWhenTheCompileFails) {
    StoreProgram(SeededProgram(5, 2), 0);
    const size_t before = CompiledVertexShaderCount();
    uint32_t length = 0;
    uint64_t size = 1;
    testing::internal::CaptureStderr();
    // DXIL cannot be made here.
    EXPECT_EQ(TranslateVertexShader(Object(0, 0x42), 0, &length, &size, false), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("DXIL"), std::string::npos);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(length, 32u);
    EXPECT_EQ(CompiledVertexShaderCount(), before);
}
