#include "app/folders.h"
#include "app/log.h"
#include "runtime/guest_memory.h"

int main(int, char**) {
    DetectConsole();
    InitFolders();
    LogInfo("*", "Starting Tarnwick");
    if (!InitGuestMemory()) return 1;
    return 0;
}
