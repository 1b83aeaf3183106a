// A helper program for tests. Modes:
//   log                 detect the console and write one line per level
//   argv <file> args... write the arguments, one per line, into <file>
#include <cstring>
#include <fstream>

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
    return 2;
}
