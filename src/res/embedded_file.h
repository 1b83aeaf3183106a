// A file the build embeds in the program (tools/embed_files.py writes the
// arrays and their declarations): constant bytes that live for the whole
// run.
#pragma once

#include <cstddef>
#include <cstdint>

struct EmbeddedFile {
    const unsigned char* data;
    size_t size;
};
