// The program entry and the main unit's static initialisation.
#include "app/startup.h"
#include "base/folders.h"
#include "gpu/render_thread.h"

namespace {

// Runs before every other static initialiser of the program (only the
// strings it fills come first): the guest memory block must exist, and its
// lookup table be filled, before anything else can touch guest memory.
struct MainUnitStatics {
    MainUnitStatics() { InitMainUnitStatics(); }
};
__attribute__((init_priority(102))) MainUnitStatics gMainUnitStatics;

// The program and user folders, right after the main unit and before the
// other units' initialisers.
struct FolderStatics {
    FolderStatics() { InitFolders(); }
};
__attribute__((init_priority(103))) FolderStatics gFolderStatics;

// The video unit: the render-thread state, the command queue and the render
// thread, which waits for work from here on. Only the program starts it;
// tests drive the same code themselves.
struct VideoUnitStatics {
    VideoUnitStatics() { VideoUnitInit(); }
};
__attribute__((init_priority(104))) VideoUnitStatics gVideoUnitStatics;

} // namespace

int main(int argc, char** argv) {
    return RunMain(argc, argv);
}
