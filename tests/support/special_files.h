// The odd things a player's file can turn out to be, made on demand: each
// test that reads or writes one of the program's files runs through all of
// them. What a case puts outside the file (a FIFO a link points to, the
// device, the other half of a loop) can be checked afterwards to be exactly
// as it was.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <system_error>

namespace special_files {

enum class Kind {
    Fifo,         // a FIFO: an open for reading waits for a writer forever
    LinkToFifo,   // a symbolic link to a FIFO outside the program's folders
    LinkToDevice, // a symbolic link to /dev/null, a character device
    DanglingLink, // a symbolic link to a file that does not exist (outside)
    LinkLoop,     // two links pointing at each other
    Folder,       // a folder in place of the file
    Unreadable,   // a regular file with no permissions (root still reads it)
    Oversized,    // a regular file larger than anything of its kind (sparse)
};

struct KindName {
    Kind kind;
    const char* name;
};
inline constexpr KindName kAllKinds[] = {
    {Kind::Fifo, "Fifo"},
    {Kind::LinkToFifo, "LinkToFifo"},
    {Kind::LinkToDevice, "LinkToDevice"},
    {Kind::DanglingLink, "DanglingLink"},
    {Kind::LinkLoop, "LinkLoop"},
    {Kind::Folder, "Folder"},
    {Kind::Unreadable, "Unreadable"},
    {Kind::Oversized, "Oversized"},
};

// How GoogleTest shows a case.
inline void PrintTo(const KindName& k, std::ostream* os) {
    *os << k.name;
}

inline const char* NameOf(Kind kind) {
    for (const KindName& k : kAllKinds)
        if (k.kind == kind) return k.name;
    return "?";
}

// Ends the test program with SIGALRM when a call blocks for `seconds`, so a
// hang fails its test instead of stalling the suite. Not inherited by forked
// children.
class HangGuard {
public:
    explicit HangGuard(unsigned seconds) { alarm(seconds); }
    ~HangGuard() { alarm(0); }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;
};

// The device the links point at.
constexpr const char* kDevice = "/dev/null";

// Where a case keeps what lies outside the file: the FIFO behind a link, the
// target a dangling link names, the other half of a loop.
inline std::filesystem::path OutsideFifo(const std::filesystem::path& outside) {
    return outside / "fifo";
}
inline std::filesystem::path DanglingTarget(const std::filesystem::path& outside) {
    return outside / "missing";
}
inline std::filesystem::path LoopPartner(const std::filesystem::path& path) {
    return path.string() + ".loop";
}

// Makes `kind` at `path` (its folder must exist); `outside` is a folder of
// the test outside every folder the program uses; `oversizeBytes` is the size
// of an Oversized file, `contents` what an Unreadable one holds.
inline void Make(Kind kind, const std::filesystem::path& path, const std::filesystem::path& outside,
                 uint64_t oversizeBytes, const std::string& contents = "x") {
    namespace fs = std::filesystem;
    fs::create_directories(outside);
    switch (kind) {
    case Kind::Fifo: ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path; break;
    case Kind::LinkToFifo:
        ASSERT_EQ(mkfifo(OutsideFifo(outside).c_str(), 0644), 0);
        fs::create_symlink(OutsideFifo(outside), path);
        break;
    case Kind::LinkToDevice: fs::create_symlink(kDevice, path); break;
    case Kind::DanglingLink: fs::create_symlink(DanglingTarget(outside), path); break;
    case Kind::LinkLoop:
        fs::create_symlink(LoopPartner(path).filename(), path);
        fs::create_symlink(path.filename(), LoopPartner(path));
        break;
    case Kind::Folder: fs::create_directory(path); break;
    case Kind::Unreadable:
        std::ofstream(path, std::ios::binary) << contents;
        fs::permissions(path, fs::perms::none);
        break;
    case Kind::Oversized:
        std::ofstream(path, std::ios::binary).flush();
        fs::resize_file(path, oversizeBytes);
        break;
    }
}

// Checks that what `Make` put in place and outside is still there as it was:
// no device, FIFO, folder or link was replaced by a file, and no link was
// followed into writing a FIFO or device. (A dangling link's target may have
// been written: that is where a save through it goes.)
inline void ExpectLeftAlone(Kind kind, const std::filesystem::path& path, const std::filesystem::path& outside) {
    namespace fs = std::filesystem;
    std::error_code ec;
    switch (kind) {
    case Kind::Fifo: EXPECT_TRUE(fs::is_fifo(fs::symlink_status(path, ec))) << path; break;
    case Kind::LinkToFifo:
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path, ec))) << path;
        EXPECT_EQ(fs::read_symlink(path, ec), OutsideFifo(outside));
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(OutsideFifo(outside), ec)));
        break;
    case Kind::LinkToDevice: {
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path, ec))) << path;
        struct stat st {};
        ASSERT_EQ(stat(kDevice, &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        EXPECT_EQ(major(st.st_rdev), 1u);
        EXPECT_EQ(minor(st.st_rdev), 3u);
        break;
    }
    case Kind::DanglingLink:
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path, ec))) << path;
        EXPECT_EQ(fs::read_symlink(path, ec), DanglingTarget(outside));
        break;
    case Kind::LinkLoop:
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path, ec))) << path;
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(LoopPartner(path), ec)));
        break;
    case Kind::Folder: EXPECT_TRUE(fs::is_directory(fs::symlink_status(path, ec))) << path; break;
    case Kind::Unreadable:
    case Kind::Oversized: EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path, ec))) << path; break;
    }
}

} // namespace special_files
