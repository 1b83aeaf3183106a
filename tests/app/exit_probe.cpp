// A program for the exit-routine tests. Modes:
//   shutdown-from-thread  ShutdownAndExit on a second thread while a third
//                         keeps working with a static object
//   shutdown-twice        two threads end the process at the same moment
//   restart <file>        sets LastChecked to 12345 and restarts with
//                         {"child", <file>}
//   child <file>          loads the configuration and writes the working
//                         folder, the arguments and LastChecked to <file>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/shutdown.h"
#include "base/folders.h"
#include "config/config.h"

namespace {

std::atomic<bool> gWorking {false};

// Ending through exit() would run this destructor while the worker still
// runs, which is what the exit routines must never do.
struct SharedState {
    ~SharedState() {
        if (gWorking) {
            std::fputs("static destructor ran under a running thread\n", stderr);
            std::abort();
        }
    }
    std::atomic<uint64_t> counter {0};
} gShared;

[[noreturn]] void Idle() {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

} // namespace

int main(int argc, char** argv) {
    InitFolders();
    InstallExitSaveSteps();
    if (argc >= 2 && std::strcmp(argv[1], "shutdown-from-thread") == 0) {
        std::thread([] {
            gWorking = true;
            for (;;) gShared.counter.fetch_add(1);
        }).detach();
        while (!gWorking) std::this_thread::yield();
        std::printf("ending"); // buffered: the exit must still flush it
        std::thread([] { ShutdownAndExit(); }).detach();
        Idle();
    }
    if (argc >= 2 && std::strcmp(argv[1], "shutdown-twice") == 0) {
        std::atomic<bool> go {false};
        std::thread a([&] {
            while (!go) {}
            ShutdownAndExit();
        });
        std::thread b([&] {
            while (!go) {}
            ShutdownAndExit();
        });
        go = true;
        a.join();
        b.join();
        return 3; // never reached
    }
    if (argc >= 3 && std::strcmp(argv[1], "restart") == 0) {
        gWorking = true;
        Config::LastChecked.Value = 12345; // must reach config.toml before the new instance starts
        RestartProcess({"child", argv[2]});
    }
    if (argc >= 3 && std::strcmp(argv[1], "child") == 0) {
        std::ofstream out(std::string(argv[2]) + ".tmp");
        out << std::filesystem::current_path().string() << '\n';
        for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
        Config::Load();
        out << Config::LastChecked.Value << '\n';
        out.close();
        std::filesystem::rename(std::string(argv[2]) + ".tmp", argv[2]);
        return 0;
    }
    return 2;
}
