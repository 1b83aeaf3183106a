// Comparing a rendered image with its golden file, for the render tests on
// lavapipe: every channel within 8 and at most 0.1 % of the pixels beyond 2
// (the software rasteriser's rounding). With TW_UPDATE_GOLDEN_IMAGES=1 the
// image is written as the new golden file instead (look at it before
// committing). A mismatch writes what was drawn to the build folder as
// got_<name>. The test links stb (tw::stb).
#pragma once

#include <gtest/gtest.h>

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// The render target's texels (B8G8R8A8 read back as words) as RGBA bytes.
inline std::vector<uint8_t> TexelsToRgba(const std::vector<uint32_t>& texels) {
    std::vector<uint8_t> rgba(texels.size() * 4);
    for (size_t i = 0; i < texels.size(); ++i) {
        rgba[i * 4 + 0] = uint8_t(texels[i] >> 16);
        rgba[i * 4 + 1] = uint8_t(texels[i] >> 8);
        rgba[i * 4 + 2] = uint8_t(texels[i]);
        rgba[i * 4 + 3] = uint8_t(texels[i] >> 24);
    }
    return rgba;
}

inline void ExpectMatchesGoldenIn(const std::filesystem::path& folder, const std::vector<uint32_t>& texels, int width,
                                  int height, const std::string& name) {
    const std::vector<uint8_t> got = TexelsToRgba(texels);
    const std::filesystem::path path = folder / name;
    if (std::getenv("TW_UPDATE_GOLDEN_IMAGES")) {
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(stbi_write_png(path.c_str(), width, height, 4, got.data(), width * 4)) << path;
        return;
    }
    int w = 0, h = 0, channels = 0;
    stbi_uc* want = stbi_load(path.c_str(), &w, &h, &channels, 4);
    ASSERT_NE(want, nullptr) << "no golden image " << path << " (TW_UPDATE_GOLDEN_IMAGES=1 writes it)";
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    int worst = 0;
    size_t off = 0;
    for (size_t i = 0; i < got.size(); i += 4) {
        int pixelWorst = 0;
        for (int c = 0; c < 4; ++c) pixelWorst = std::max(pixelWorst, std::abs(int(got[i + c]) - int(want[i + c])));
        worst = std::max(worst, pixelWorst);
        off += pixelWorst > 2;
    }
    stbi_image_free(want);
    EXPECT_LE(worst, 8) << name;
    EXPECT_LE(off, got.size() / 4 / 1000) << name;
    if (testing::Test::HasFailure()) {
        const std::filesystem::path written = std::filesystem::path(TW_TEST_BINARY_DIR) / ("got_" + name);
        stbi_write_png(written.c_str(), width, height, 4, got.data(), width * 4);
        ADD_FAILURE() << "the image drawn is " << written;
    }
}
