// A window's pixels as a player sees them: `import` (ImageMagick) takes the
// window from the X server as a binary PPM, read back here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/process_probe.h"
#include "support/x11_client.h"

struct Screenshot {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;

    // The pixel at (x, y) as 0xRRGGBB.
    uint32_t At(int x, int y) const {
        const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

// The channels of a 0xRRGGBB pixel.
inline int Red(uint32_t rgb) {
    return int(rgb >> 16 & 0xFF);
}
inline int Green(uint32_t rgb) {
    return int(rgb >> 8 & 0xFF);
}
inline int Blue(uint32_t rgb) {
    return int(rgb & 0xFF);
}

// The window's pixels, written to `file` on the way; empty (0 x 0) when
// `import` failed.
inline Screenshot TakeScreenshot(x11::WindowId window, const std::filesystem::path& file) {
    Screenshot shot;
    ProbeResult taken =
        RunOnPipe({"/usr/bin/import", "-window", std::to_string(window), "-depth", "8", "ppm:" + file.string()});
    if (taken.exitCode != 0) return shot;
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int maximum = 0;
    in >> magic >> shot.width >> shot.height >> maximum;
    in.get();
    shot.rgb.resize(size_t(shot.width) * shot.height * 3);
    in.read(reinterpret_cast<char*>(shot.rgb.data()), std::streamsize(shot.rgb.size()));
    return shot;
}
