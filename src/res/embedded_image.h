// Data the program carries inside itself: zstd-compressed blobs made at
// build time (UI images as PNG files, ...), unpacked on first use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class Error;

// One embedded blob: the compressed bytes and the size they unpack to.
struct EmbeddedBlob {
    const uint8_t* data;
    size_t compressedSize;
    size_t size;
};

// Unpacks `blob` (one zstd frame) into a buffer of exactly its size. Any
// thread. Nothing, with the reason in `error`, when the bytes do not unpack
// to that size.
std::optional<std::vector<uint8_t>> UnpackEmbeddedBlob(const EmbeddedBlob& blob, Error* error = nullptr);

// An image as 8-bit RGBA pixels, rows top to bottom.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // width * height * 4 bytes
};

// Unpacks an embedded PNG image and decodes it to RGBA. Any thread. Nothing,
// with the reason in `error`, when it does not unpack or decode.
std::optional<RgbaImage> DecodeEmbeddedImage(const EmbeddedBlob& blob, Error* error = nullptr);
