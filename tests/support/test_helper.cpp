// A helper program for tests. Modes:
//   log                 detect the console and write one line per level
//   argv <file> args... write the arguments, one per line, into <file>
//   fds <file> n...     write "open" or "closed" for each descriptor n into <file>
#include <fcntl.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "app/log.h"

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
    return 2;
}
