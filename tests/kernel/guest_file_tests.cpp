// Guest files on real files: dispositions and access, the save rules, I/O
// through the guest entries, seeks, sizes, the disk-space answer and the
// save-folder and save hooks.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "guest/demo_files.h"
#include "guest/demo_layout.h"
#include "guest_files_fixture.h"
#include "kernel/guest_file.h"
#include "runtime/guest_call.h"
#include "support/special_files.h"
#include "support/unprivileged.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSaveGuestPath = "u:\\4D530064\\ABCDEF0123456789\\Save.dat";

class GuestFileTest : public GuestFilesTest {
protected:
    // Opens through the guest entry as translated code calls it; the handle.
    uint32_t Open(std::string_view guestPath, uint32_t access, uint32_t disposition) {
        return CallStdcall(XapiCreateFileA, {GuestString(guestPath), access, 0, 0, disposition, 0x80, 0});
    }
    FileHandle& File(uint32_t handle) { return *reinterpret_cast<FileHandle*>(base + handle); }
    void Close(uint32_t handle) { EXPECT_EQ(NtClose(handle), kStatusSuccess); }

    uint32_t Write(uint32_t handle, std::string_view bytes, uint32_t* written = nullptr) {
        const uint32_t buffer = GuestString(bytes);
        const uint32_t out = GuestBlock(4);
        GuestStore<uint32_t>(base, out, 0xDEADBEEF);
        uint32_t r = CallStdcall(XapiWriteFile, {handle, buffer, static_cast<uint32_t>(bytes.size()), out, 0});
        if (written) *written = GuestLoad<uint32_t>(base, out);
        return r;
    }
    // Reads up to `count` bytes; the text read, or "<failed>".
    std::string Read(uint32_t handle, uint32_t count) {
        const uint32_t buffer = GuestBlock(count + 1);
        const uint32_t out = GuestBlock(4);
        GuestStore<uint32_t>(base, out, 0xDEADBEEF);
        if (CallStdcall(XapiReadFile, {handle, buffer, count, out, 0}) != 1) return "<failed>";
        return std::string(reinterpret_cast<char*>(base + buffer), GuestLoad<uint32_t>(base, out));
    }
    // A previous save on the disk, and the game's next one opened over it and
    // written but not closed yet; the handle (kInvalidHandleValue when the
    // open failed).
    uint32_t WriteNextSaveOverPrevious() {
        WriteFile("user/save/Save.dat", "previous save");
        const uint32_t h = Open(kSaveGuestPath, kGenericWrite, kCreateAlways);
        if (h != kInvalidHandleValue) {
            EXPECT_EQ(Write(h, "next save"), 1u);
        }
        return h;
    }
    uint32_t SetPointer(uint32_t handle, int32_t distance, uint32_t highAddress, uint32_t method) {
        return CallStdcall(XapiSetFilePointer, {handle, static_cast<uint32_t>(distance), highAddress, method});
    }
};

} // namespace

TEST_F(GuestFileTest, RoundTripThroughTheGuestEntries) {
    fs::create_directories("game/data");
    const uint32_t h = Open("d:\\data\\out.bin", kGenericRead | kGenericWrite, kCreateAlways);
    ASSERT_NE(h, kInvalidHandleValue);
    ASSERT_GE(h, 0xA0000000u);                                             // a physical-heap object
    EXPECT_EQ(GuestLoad<uint64_t>(base, h - 16), sizeof(FileHandle) + 32); // the object header's size word

    uint32_t written = 0;
    EXPECT_EQ(Write(h, "Hello, guest files!", &written), 1u);
    EXPECT_EQ(written, 19u);
    EXPECT_EQ(SetPointer(h, 0, 0, kSeekBegin), 0u);
    EXPECT_EQ(Read(h, 5), "Hello");
    EXPECT_EQ(Read(h, 100), ", guest files!"); // a short read at the end is no failure

    // Sizes come from the file system, with what the stream buffers written first.
    const uint32_t high = GuestBlock(4), size64 = GuestBlock(8);
    GuestStore<uint32_t>(base, high, 0xDEADBEEF);
    EXPECT_EQ(CallStdcall(XapiGetFileSize, {h, high}), 19u);
    EXPECT_EQ(GuestLoad<uint32_t>(base, high), 0u);
    EXPECT_EQ(CallStdcall(XapiGetFileSize, {h, 0}), 19u);
    EXPECT_EQ(CallStdcall(XapiGetFileSizeEx, {h, size64}), 1u);
    EXPECT_EQ(GuestLoad<uint64_t>(base, size64), 19u);
    EXPECT_EQ(WaitForKernelHandle(h, kWaitInfinite), kStatusTimeout); // never signalled

    Close(h);
    EXPECT_EQ(ReadFileText("game/data/out.bin"), "Hello, guest files!");
}

TEST_F(GuestFileTest, DispositionsAndAccess) {
    struct Case {
        uint32_t disposition;
        uint32_t access;
        bool exists; // whether the file is there before the open
        bool opens;
        const char* content; // the file afterwards; nullptr: not there
        int logLines;
    };
    const uint32_t R = kGenericRead, W = kGenericWrite;
    const Case cases[] = {
        {0, R | W, true, false, "old data", 0},
        {6, R | W, true, false, "old data", 0},
        {kTruncateExisting, R, true, false, "old data", 0},
        {kOpenExisting, R, false, false, nullptr, 2},
        {kOpenAlways, R, false, false, nullptr, 2},
        {kOpenExisting, R, true, true, "old data", 0},
        {kOpenExisting, W, true, true, "new data", 0}, // an open for update keeps the rest
        {kOpenAlways, R | W, true, true, "new data", 0},
        {kOpenAlways, W, false, true, "new", 0}, // every open that writes creates
        {kOpenExisting, W, false, true, "new", 0},
        {kCreateNew, W, true, true, "new", 0},
        {kCreateAlways, W, true, true, "new", 0},
        {kCreateAlways, R, true, true, "", 0}, // creating dispositions always empty the file
        {kTruncateExisting, W, true, true, "new", 0},
        {kTruncateExisting, W, false, true, "new", 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "file" + std::to_string(n++) + ".bin";
        const fs::path host = fs::path("game") / name;
        if (c.exists) WriteFile(host, "old data");
        uint32_t h = 0;
        const std::string log = CaptureLog([&] { h = Open("d:\\" + name, c.access, c.disposition); });
        const std::string what = name + " disposition " + std::to_string(c.disposition);
        EXPECT_EQ(h != kInvalidHandleValue, c.opens) << what;
        EXPECT_EQ(static_cast<int>(std::count(log.begin(), log.end(), '\n')), c.logLines) << what << ": " << log;
        if (h != kInvalidHandleValue) {
            if (c.access & W) Write(h, "new");
            Close(h);
        }
        if (c.content) EXPECT_EQ(ReadFileText(host), c.content) << what;
        else EXPECT_FALSE(fs::exists(host)) << what;
    }
}

TEST_F(GuestFileTest, MissingFileLogsBothLines) {
    uint32_t h = 0;
    const std::string log = CaptureLog([&] { h = Open("d:\\Data\\Missing.bin", kGenericRead, kOpenExisting); });
    EXPECT_EQ(h, kInvalidHandleValue);
    EXPECT_EQ(log, "[*] File does not exist: ./game/Data/Missing.bin\n"
                   "[*] Failed to open: ./game/Data/Missing.bin errno: 2, message: No such file or directory\n");
}

TEST_F(GuestFileTest, MissingSaveGivesAHandleOnAClosedStream) {
    uint32_t h = 0;
    EXPECT_EQ(CaptureLog([&] { h = Open(kSaveGuestPath, kGenericRead, kOpenExisting); }), "");
    ASSERT_NE(h, kInvalidHandleValue);
    EXPECT_FALSE(File(h).stream.is_open());
    EXPECT_EQ(Read(h, 16), ""); // 1 with 0 bytes
    EXPECT_EQ(CallStdcall(XapiGetFileSize, {h, 0}), 0xFFFFFFFFu);
    EXPECT_EQ(CallStdcall(XapiGetFileSizeEx, {h, GuestBlock(8)}), 0u);
    EXPECT_EQ(SetPointer(h, 0, 0, kSeekEnd), 0xFFFFFFFFu);
    Close(h);
    EXPECT_FALSE(fs::exists("user/save"));
}

TEST_F(GuestFileTest, SaveRuleLooksAtTheGuestPathNotTheHostFolder) {
    // The host folder's name contains "Save", the game's path does not: a
    // missing file there is missing, not an empty save.
    fs::create_directories("game/SaveData");
    uint32_t h = 0;
    const std::string log = CaptureLog([&] { h = Open("d:\\savedata\\missing.bin", kGenericRead, kOpenExisting); });
    EXPECT_EQ(h, kInvalidHandleValue);
    EXPECT_EQ(log, "[*] File does not exist: ./game/SaveData/missing.bin\n"
                   "[*] Failed to open: ./game/SaveData/missing.bin errno: 2, message: No such file or directory\n");
}

TEST_F(GuestFileTest, SeeksAndOverlappedReads) {
    std::string content;
    for (int i = 0; i < 100; ++i) content += static_cast<char>('A' + i % 26);
    WriteFile("game/seek.bin", content);
    const uint32_t h = Open("d:\\seek.bin", kGenericRead, kOpenExisting);
    ASSERT_NE(h, kInvalidHandleValue);

    EXPECT_EQ(SetPointer(h, -16, 0, kSeekEnd), 84u);
    EXPECT_EQ(Read(h, 4), content.substr(84, 4));
    EXPECT_EQ(SetPointer(h, 10, 0, kSeekCurrent), 98u);
    EXPECT_EQ(SetPointer(h, 7, 0, 99), 7u); // an unknown method counts from the start

    // A 64-bit distance through the high word.
    const uint32_t high = GuestBlock(4);
    GuestStore<uint32_t>(base, high, 0);
    EXPECT_EQ(SetPointer(h, 50, high, kSeekBegin), 50u);
    EXPECT_EQ(GuestLoad<uint32_t>(base, high), 0u);
    GuestStore<uint32_t>(base, high, 0xFFFFFFFF); // -20 as 64 bits
    EXPECT_EQ(SetPointer(h, -20, high, kSeekCurrent), 30u);
    EXPECT_EQ(GuestLoad<uint32_t>(base, high), 0u);
    // Before the start: the seek fails.
    EXPECT_EQ(SetPointer(h, -1, 0, kSeekBegin), 0xFFFFFFFFu);

    const uint32_t position = GuestBlock(8);
    EXPECT_EQ(CallStdcall(SeekFile64Hook, {h, static_cast<uint32_t>(-16), position, kSeekEnd}), 1u);
    EXPECT_EQ(GuestLoad<uint64_t>(base, position), 84u);
    EXPECT_EQ(CallStdcall(SeekFile64Hook, {h, static_cast<uint32_t>(-200), position, kSeekCurrent}), 0u);

    // Overlapped: the read starts at the record's offset; the result goes into the record.
    const uint32_t record = GuestBlock(20), buffer = GuestBlock(8);
    GuestStore<uint32_t>(base, record, 0x103);
    GuestStore<uint64_t>(base, record + 8, 26);
    EXPECT_EQ(CallStdcall(XapiReadFile, {h, buffer, 3, 0, record}), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(base + buffer), 3), "ABC");
    EXPECT_EQ(GuestLoad<uint32_t>(base, record), 0u);
    EXPECT_EQ(GuestLoad<uint32_t>(base, record + 4), 3u);
    Close(h);
}

TEST_F(GuestFileTest, WriteAfterReadingToTheEndFailsUntilASeek) {
    WriteFile("game/rw.bin", "12345");
    const uint32_t h = Open("d:\\rw.bin", kGenericRead | kGenericWrite, kOpenExisting);
    ASSERT_NE(h, kInvalidHandleValue);
    EXPECT_EQ(Read(h, 10), "12345");
    uint32_t written = 1;
    EXPECT_EQ(Write(h, "X", &written), 0u);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(SetPointer(h, 0, 0, kSeekEnd), 5u);
    EXPECT_EQ(Write(h, "6", &written), 1u);
    EXPECT_EQ(written, 1u);
    Close(h);
    EXPECT_EQ(ReadFileText("game/rw.bin"), "123456");
}

TEST_F(GuestFileTest, FoldersAndHostErrorsAreRefusedWithALogLine) {
    fs::create_directories("game/folder");
    uint32_t h = 0;
    std::string log = CaptureLog([&] { h = Open("d:\\folder", kGenericRead, kOpenExisting); });
    EXPECT_EQ(h, kInvalidHandleValue);
    EXPECT_EQ(log, "[*] Failed to open: ./game/folder errno: 21, message: Is a directory\n");

    log = CaptureLog([&] { h = Open("d:\\..\\secret", kGenericRead, kOpenExisting); });
    EXPECT_EQ(h, kInvalidHandleValue);
    EXPECT_NE(log.find("[ResolvePath] Refused"), std::string::npos) << log;

    // A host error that is not "missing", also under a save path (where a
    // missing file would be an empty save): a log line and no handle.
    const std::string longName(300, 'n');
    log = CaptureLog([&] { h = Open("d:\\" + longName, kGenericRead, kOpenExisting); });
    EXPECT_EQ(h, kInvalidHandleValue);
    EXPECT_EQ(log, "[*] Failed to open: ./game/" + longName + " errno: 36, message: File name too long\n");
    fs::create_directories("user/save");
    log = CaptureLog([&] { h = Open("u:\\4D530064\\Save" + longName, kGenericRead, kOpenExisting); });
    EXPECT_EQ(h, kInvalidHandleValue);
    EXPECT_NE(log.find("errno: 36"), std::string::npos) << log;

    if (geteuid() == 0) return; // permissions do not stop root
    WriteFile("game/locked/file.bin", "x");
    fs::permissions("game/locked", fs::perms::none);
    log = CaptureLog([&] { h = Open("d:\\locked\\file.bin", kGenericRead, kOpenExisting); });
    fs::permissions("game/locked", fs::perms::owner_all);
    EXPECT_EQ(h, kInvalidHandleValue);
    EXPECT_EQ(log, "[*] Failed to open: ./game/locked/file.bin errno: 13, message: Permission denied\n");
}

TEST_F(GuestFileTest, SaveIsReplacedOnlyWhenComplete) {
    const uint32_t h = WriteNextSaveOverPrevious();
    ASSERT_NE(h, kInvalidHandleValue);
    File(h).Flush();
    // Until the game closes the file, a crash leaves the previous save.
    EXPECT_EQ(ReadFileText("user/save/Save.dat"), "previous save");
    Close(h);
    EXPECT_EQ(ReadFileText("user/save/Save.dat"), "next save");
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator("user/save")) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<fs::path> {"Save.dat"});

    // An open for update starts from the save's content.
    const uint32_t u = Open("u:\\4D530064\\ABCDEF0123456789\\SAVE.DAT", kGenericRead | kGenericWrite, kOpenAlways);
    ASSERT_NE(u, kInvalidHandleValue);
    EXPECT_EQ(Write(u, "N"), 1u);
    Close(u);
    EXPECT_EQ(ReadFileText("user/save/Save.dat"), "Next save");
}

TEST_F(GuestFileTest, SaveThatFailsOnTheDiskKeepsThePreviousOne) {
    WriteFile("user/save/Save.dat", "previous save");
    const uint32_t h = Open(kSaveGuestPath, kGenericWrite, kCreateAlways);
    ASSERT_NE(h, kInvalidHandleValue);

    // A full disk, as the file-size limit makes it: writes past 64 bytes fail.
    struct sigaction ignore {
    }, old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit previous {};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit small = previous;
    small.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &small);
    // The write call itself fails: the bytes do not wait in a buffer.
    EXPECT_EQ(Write(h, std::string(100, 'x')), 0u);
    setrlimit(RLIMIT_FSIZE, &previous);
    sigaction(SIGXFSZ, &old, nullptr);
    // And the close tells the game that its save did not happen.
    uint32_t closed = kStatusSuccess;
    const std::string log = CaptureLog([&] { closed = NtClose(h); });
    EXPECT_EQ(closed, kStatusUnsuccessful);

    EXPECT_EQ(log, "[*] The save user/save/Save.dat was not written: File too large; the previous save is kept\n");
    EXPECT_EQ(ReadFileText("user/save/Save.dat"), "previous save");
    EXPECT_EQ(std::distance(fs::directory_iterator("user/save"), fs::directory_iterator()), 1);
}

// The save and a data file as every odd kind of file: an open never blocks
// (a FIFO is not opened), never reaches a device, and a refusal names the
// file and the reason. Nothing but a regular file is ever written or
// replaced; a save written through a dangling link creates the file it names.
TEST_F(GuestFileTest, SaveAndDataFilesOfEveryOddKind) {
    using special_files::Kind;
    special_files::HangGuard guard(30);
    struct File {
        const char* guestPath;
        fs::path host;
        fs::path outside; // inside the same root, so only the file's kind decides
    };
    const File files[] = {
        {kSaveGuestPath, "user/save/Save.dat", "user/save/elsewhere"},
        {"d:\\data\\demo.bin", "game/data/demo.bin", "game/elsewhere"},
    };
    for (const File& f : files) {
        for (const special_files::KindName& k : special_files::kAllKinds) {
            SCOPED_TRACE(std::string(f.guestPath) + " as " + k.name);
            fs::remove_all("user");
            fs::remove_all("game");
            fs::create_directories(f.host.parent_path());
            const fs::path outside = root / f.outside;
            special_files::Make(k.kind, f.host, outside, 1u << 20, "previous");
            ClearFolderEntryCache();

            uint32_t h = 0;
            const std::string readLog = CaptureLog([&] { h = Open(f.guestPath, kGenericRead, kOpenExisting); });
            const bool regular = k.kind == Kind::Unreadable || k.kind == Kind::Oversized;
            const bool isSave = f.host.filename() == "Save.dat";
            if (regular || (k.kind == Kind::DanglingLink && isSave)) {
                // A file, or a save not written yet (an empty save).
                EXPECT_NE(h, kInvalidHandleValue) << readLog;
                if (h != kInvalidHandleValue) Close(h);
            } else {
                EXPECT_EQ(h, kInvalidHandleValue);
                // The open line names the file and the reason, or the path
                // resolution says why it refused.
                EXPECT_TRUE((readLog.find("[*] Failed to open: ") != std::string::npos &&
                             readLog.find(f.host.string() + " errno: ") != std::string::npos) ||
                            readLog.find("[ResolvePath] Refused") != std::string::npos)
                    << readLog;
            }
            if (k.kind == Kind::Fifo || k.kind == Kind::LinkToFifo) {
                EXPECT_NE(readLog.find("errno: 22, message: not a regular file (a FIFO)\n"), std::string::npos)
                    << readLog;
            }
            if (k.kind == Kind::Folder) {
                EXPECT_NE(readLog.find("errno: 21, message: Is a directory\n"), std::string::npos) << readLog;
            }

            std::string writeLog = CaptureLog([&] { h = Open(f.guestPath, kGenericWrite, kCreateAlways); });
            if (h != kInvalidHandleValue) {
                EXPECT_EQ(Write(h, "new"), 1u);
                uint32_t closed = kStatusUnsuccessful;
                writeLog += CaptureLog([&] { closed = NtClose(h); });
                EXPECT_EQ(closed, kStatusSuccess) << writeLog;
                EXPECT_TRUE(regular || k.kind == Kind::DanglingLink) << writeLog;
                EXPECT_EQ(ReadFileText(f.host), "new");
            } else {
                EXPECT_FALSE(regular || k.kind == Kind::DanglingLink) << writeLog;
                EXPECT_NE(writeLog, "");
            }
            special_files::ExpectLeftAlone(k.kind, f.host, outside);
            for (const auto& entry : fs::directory_iterator(f.host.parent_path()))
                EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
        }
    }
}

// The player's own save, made read-only or unreadable: a read-only one is
// updated (and stays read-only); an unreadable one is refused with the
// reason, never taken for a missing (empty) save.
TEST_F(GuestFileTest, ReadOnlyAndUnreadableSavesOfAnOrdinaryUser) {
    WriteFile("user/save/Save.dat", "previous save");
    fs::permissions("user/save/Save.dat", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    unprivileged::GiveAway(root);
    unprivileged::Run([&] {
        for (uint32_t disposition : {kOpenAlways, kCreateAlways}) {
            SCOPED_TRACE(disposition);
            const uint32_t h = Open(kSaveGuestPath, kGenericRead | kGenericWrite, disposition);
            ASSERT_NE(h, kInvalidHandleValue);
            EXPECT_EQ(Write(h, "N"), 1u);
            EXPECT_EQ(NtClose(h), kStatusSuccess);
        }
        EXPECT_EQ(ReadFileText("user/save/Save.dat"), "N");
        EXPECT_EQ(fs::status("user/save/Save.dat").permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

        fs::permissions("user/save/Save.dat", fs::perms::none);
        uint32_t h = 0;
        const std::string log = CaptureLog([&] { h = Open(kSaveGuestPath, kGenericRead, kOpenExisting); });
        EXPECT_EQ(h, kInvalidHandleValue);
        EXPECT_EQ(log, "[*] Failed to open: user/save/Save.dat errno: 13, message: Permission denied\n");
    });
}

// A save whose place is taken while the game writes it (here by a folder)
// cannot be committed: the close reports failure, the log says which file
// and why, and the new file is not left behind.
TEST_F(GuestFileTest, ACommitThatFailsMakesTheCloseFail) {
    const uint32_t h = WriteNextSaveOverPrevious();
    ASSERT_NE(h, kInvalidHandleValue);
    fs::remove("user/save/Save.dat");
    fs::create_directory("user/save/Save.dat");
    uint32_t closed = kStatusSuccess;
    const std::string log = CaptureLog([&] { closed = NtClose(h); });
    EXPECT_EQ(closed, kStatusUnsuccessful);
    EXPECT_EQ(log, "[*] The save user/save/Save.dat was not written: cannot replace user/save/Save.dat: not a regular "
                   "file (a folder); the previous save is kept\n");
    EXPECT_TRUE(fs::is_directory("user/save/Save.dat"));
    EXPECT_EQ(std::distance(fs::directory_iterator("user/save"), fs::directory_iterator()), 1);
}

TEST_F(GuestFileTest, DiskSpaceIsFixed) {
    const uint32_t freeBytes = GuestBlock(8), total = GuestBlock(8), totalFree = GuestBlock(8);
    GuestStore<uint64_t>(base, totalFree, 0x1234);
    EXPECT_EQ(CallStdcall(XapiGetDiskFreeSpaceEx, {GuestString("u:\\"), freeBytes, total, totalFree}),
              0u); // no user folder yet
    EXPECT_EQ(GuestLoad<uint64_t>(base, freeBytes), 0x40000000u);
    EXPECT_EQ(GuestLoad<uint64_t>(base, total), 0x80000000u);
    EXPECT_EQ(GuestLoad<uint64_t>(base, totalFree), 0x1234u);
    fs::create_directories("user");
    EXPECT_EQ(QueryGuestDiskSpace(nullptr, 0, 0), 1u);
}

TEST_F(GuestFileTest, PrepareSaveDirectoryCreatesTheSaveFolder) {
    EXPECT_EQ(CallStdcall(PrepareSaveDirectoryHook, {1, 2}), 1u);
    EXPECT_TRUE(fs::is_directory("user/save"));
    WriteFile("user/save/Save.dat", "s");
    EXPECT_EQ(CallStdcall(PrepareSaveDirectoryHook, {0, 0}), 1u);
    // A file where the folder should be.
    fs::remove_all("user");
    WriteFile("user", "not a folder");
    const std::string log = CaptureLog([&] { EXPECT_EQ(CallStdcall(PrepareSaveDirectoryHook, {0, 0}), 0u); });
    EXPECT_EQ(log.rfind("[PrepareSaveDirectoryHook] Cannot create the save folder user/save: ", 0), 0u) << log;
}

TEST_F(GuestFileTest, SaveHooksRunTheGameSaveRoutines) {
    // The demo's save routines stand for the game's; they reach the file
    // entries through the lookup table, as translated code does.
    const GuestFunctionRow table[] = {
        {demo::kReadFileRoutine, &XapiReadFile},       {demo::kWriteFileRoutine, &XapiWriteFile},
        {demo::kCreateFileRoutine, &XapiCreateFileA},  {demo::kPrepareSaveDirectoryRoutine, &PrepareSaveDirectoryHook},
        {demo::kSlotNtClose, &GuestStdcall<&NtClose>}, {0, nullptr}};
    FillGuestLookupTable(table);

    EXPECT_EQ(CallCdecl(ReadSaveHook, {}), 0u); // no save yet

    const demo::SaveRecord record {demo::kSaveMagic, 3, 40, demo::kSaveMagic + 3 + 40};
    std::memcpy(base + demo::kSaveRecord, &record, sizeof record);
    EXPECT_EQ(CallCdecl(WriteSaveHook, {}), 1u);
    EXPECT_EQ(ReadFileText("user/save/Save.dat"), std::string(reinterpret_cast<const char*>(&record), sizeof record));

    std::memset(base + demo::kSaveRecord, 0, sizeof record);
    EXPECT_EQ(CallCdecl(ReadSaveHook, {}), 1u);
    EXPECT_EQ(std::memcmp(base + demo::kSaveRecord, &record, sizeof record), 0);
}

TEST_F(GuestFileTest, CacheStub) {
    ctx.eax = 5;
    EXPECT_EQ(CaptureLog([&] { EXPECT_EQ(CallCdecl(CacheStub, {}), 0u); }), "[*] CACHE STUB\n");
}
