#include "app/folders.h"
#include "app/log.h"
#include "runtime/guest_memory.h"

// Until the generated table exists the program has no guest functions.
const GuestFunctionRow GuestFunctionTable[] = {{0, nullptr}};

int main(int, char**) {
    DetectConsole();
    InitFolders();
    LogInfo("*", "Starting Tarnwick");
    if (!InitGuestMemory()) return 1;
    return 0;
}
