// Packs a folder into an Xbox disc image (XDVDFS):
//
//   tw_make_xdvdfs <folder> <image> [--base N]
//
// Every regular file below the folder goes into the image with its relative
// path; the volume starts N bytes into the file (decimal, default 0), as in a
// full disc dump. Bad arguments give the usage line and exit code 2; a folder
// that cannot be read or an image that cannot be written gives exit code 1.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "xdvdfs_writer.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage = "usage: tw_make_xdvdfs <folder> <image> [--base N]\n";

[[noreturn]] void Refuse(const std::string& why) {
    std::fprintf(stderr, "tw_make_xdvdfs: %s\n%s", why.c_str(), kUsage);
    std::exit(2);
}

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "tw_make_xdvdfs: %s\n", why.c_str());
    std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) Refuse("expected a folder, an image and at most --base N");
    const fs::path folder = argv[1];
    const fs::path image = argv[2];
    xdvdfs::ImageSpec spec;
    if (argc == 5) {
        const std::string value = argv[4];
        const bool digits =
            !value.empty() && value.size() <= 12 && value.find_first_not_of("0123456789") == std::string::npos;
        if (std::strcmp(argv[3], "--base") != 0 || !digits) Refuse("unknown option or bad base");
        spec.base = std::strtoull(value.c_str(), nullptr, 10);
    }
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) Fail("cannot read " + it->path().string());
        spec.files.push_back({it->path().lexically_relative(folder).generic_string(), std::move(data)});
    }
    if (ec) Fail("cannot read " + folder.string() + ": " + ec.message());
    std::string error;
    if (!xdvdfs::WriteImage(image, spec, nullptr, &error)) Fail(error);
    return 0;
}
