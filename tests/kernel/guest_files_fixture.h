// What the guest file tests share: guest memory, the heaps and guest calls
// (kernel_call_fixture.h), a fresh temporary folder as the working folder (so
// "./game" is the game folder) with the user folder inside it, no mods, and
// helpers for writing files and for guest strings.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "base/folders.h"
#include "kernel/host_path_lookup.h"
#include "kernel/mod_files.h"
#include "kernel_call_fixture.h"
#include "support/file_text.h"

class GuestFilesTest : public KernelCallTest {
protected:
    void SetUp() override {
        KernelCallTest::SetUp();
        std::string pattern = (std::filesystem::temp_directory_path() / "tw-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(root);
        std::filesystem::create_directories(root / "game");
        // Relative, like the game folder, so the root table a process builds
        // once stays right for every test's folder.
        UserFolder = "user";
        SaveRedirectPath.clear();
        ModIncludeFolders.clear();
        ClearFolderEntryCache();
    }
    void TearDown() override {
        std::filesystem::current_path(previousFolder);
        std::error_code ec;
        std::filesystem::permissions(root, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(root, ec);
    }

    static void WriteFile(const std::filesystem::path& path, std::string_view content) {
        if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
    }

    // A zeroed guest block of `size` bytes in a scratch area above the test
    // stack (and below the heaps); its guest address.
    uint32_t GuestBlock(uint32_t size) {
        uint32_t at = scratch;
        std::memset(base + at, 0, size);
        scratch += (size + 15) & ~15u;
        return at;
    }
    // `text` as a guest C string in a new block; its guest address.
    uint32_t GuestString(std::string_view text) {
        return PutString(GuestBlock(static_cast<uint32_t>(text.size() + 1)), text);
    }

    std::filesystem::path root;
    std::filesystem::path previousFolder;
    uint32_t scratch = 0x00F10000;
};
