// The compiled shaders of one translator, kept for the whole run: each entry
// owns a copy of the compiled bytes and the compiler's blob, and entries are
// never removed or moved, so the bytes handed out stay valid for as long as
// anything made from them may read them. Any thread: a mutex guards the list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "shader/hlsl_compiler.h"

class CompiledShaderList {
public:
    // Keeps a copy of the blob's bytes with the blob; returns the copy and
    // its size in *size.
    const uint8_t* Keep(std::shared_ptr<HlslBlob> blob, uint64_t* size);

    // Entries so far.
    size_t Count();

private:
    struct Entry {
        std::vector<uint8_t> bytes;
        std::shared_ptr<HlslBlob> blob;
    };
    std::mutex lock;
    std::list<Entry> entries; // a list: entries never move
};
