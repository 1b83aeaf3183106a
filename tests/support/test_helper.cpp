// A helper program for tests. Modes:
//   log                 detect the console and write one line per level
//   argv <file> args... write the arguments, one per line, into <file>
//   fds <file> n...     write "open" or "closed" for each descriptor n into <file>
//   signals <file>      write "<name> default|ignored|handled" for SIGPIPE and SIGXFSZ into <file>
//   exe-path <file> keep|remove|replace
//                       leave, remove or replace this program's file, then
//                       write the executable path it reports into <file>
#include <fcntl.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "base/log.h"
#include "os/os.h"

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "log") == 0) {
        DetectConsole();
        LogInfo("Probe", "information");
        LogSuccess("Probe", "success");
        LogWarning("Probe", "warning");
        LogError("Probe", "error");
        LogFormat(5, nullptr, "level {}", 5);
        LogInfo("*", "ends with newline\n");
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "argv") == 0) {
        std::ofstream out(argv[2]);
        for (int i = 3; i < argc; ++i) out << argv[i] << '\n';
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "fds") == 0) {
        // Probe first: the output file takes a descriptor of its own.
        std::string states;
        for (int i = 3; i < argc; ++i) states += fcntl(std::atoi(argv[i]), F_GETFD) == -1 ? "closed\n" : "open\n";
        std::ofstream(argv[2]) << states;
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "signals") == 0) {
        std::ofstream out(argv[2]);
        for (auto [number, name] : {std::pair {SIGPIPE, "SIGPIPE"}, std::pair {SIGXFSZ, "SIGXFSZ"}}) {
            struct sigaction action {};
            sigaction(number, nullptr, &action);
            out << name << ' '
                << (action.sa_handler == SIG_DFL   ? "default"
                    : action.sa_handler == SIG_IGN ? "ignored"
                                                   : "handled")
                << '\n';
        }
        return 0;
    }
    if (argc >= 4 && std::strcmp(argv[1], "exe-path") == 0) {
        std::string self = os::ExecutablePath().string();
        if (std::strcmp(argv[3], "keep") != 0) std::remove(self.c_str());
        if (std::strcmp(argv[3], "replace") == 0) std::ofstream(self) << "new version";
        std::ofstream(argv[2]) << os::ExecutablePath().string();
        return 0;
    }
    return 2;
}
