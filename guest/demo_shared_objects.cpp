/*
 * Builds a small object tree, per-thread frame trees and one pointer stack in guest memory, lets
 * two threads change them, then checks that they are still consistent. Setup must run first,
 * because it counts the root object and makes the list and the stack empty; the exercise passes
 * follow, and the check comes once they have ended. A pass keeps its step number and a bit mask of
 * linked objects in guest words of its own thread. The check compares those masks with the shared
 * child list and object count. The link, unlink, sync and scene-update routines called along the
 * way are implemented at the end.
 */
#include "guest/demo_shared_objects.h"

#include <bit>
#include <cstring>
#include <mutex>

#include "base/log.h"
#include "guest/demo_layout.h"
#include "guest/guest_call_site.h"
#include "patches/game_entries.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

using namespace demo;

namespace {

// A game object's base part.
constexpr uint32_t kObjectType = 0x00;
constexpr uint32_t kObjectDefault = 0x08;
constexpr uint32_t kObjectShort = 0x0C; // 16 bits
// A parent's children form a list that is a ring in one direction only. The next links end in 0,
// while the first child's previous link names the last child, so appending needs no walk. With
// children A, B and C, A's previous is C and C's next is 0.
constexpr uint32_t kObjectPrevious = 0x10;
constexpr uint32_t kObjectNext = 0x14;
constexpr uint32_t kObjectParent = 0x18;
constexpr uint32_t kObjectFirstChild = 0x1C; // +0x1C..+0x27 start zeroed
// Twelve bytes from the first-child word on, so linking an object also makes it forget any
// children it had.
constexpr uint32_t kObjectZeroedSize = 12;
constexpr uint32_t kObjectDefaultValue = 0x314A424F; // "OBJ1"

// A frame.
constexpr uint32_t kFrameFlags = 0x03;
constexpr uint32_t kFrameFirstChild = 0x10;
constexpr uint32_t kFrameSibling = 0x14;
constexpr uint32_t kFrameRoot = 0xA0;
// A root is cleared of all four low bits, a child only of bits 2 and 3. The final check tests all
// four on every frame, so it also needs bits 0 and 1 of the children to be clear.
constexpr uint8_t kFrameDirtyBits = 0x0F;
constexpr uint8_t kChildDirtyBits = 0x0C;

// The pointer stack object.
constexpr uint32_t kStackFirst = 4, kStackEnd = 8;

// Far more objects than the pools hold: the walk of a broken tree ends.
constexpr uint32_t kWalkLimit = 1000;

uint32_t Word(const uint8_t* base, uint32_t address) {
    return GuestLoad<uint32_t>(base, address);
}
void SetWord(uint8_t* base, uint32_t address, uint32_t value) {
    GuestStore<uint32_t>(base, address, value);
}

// Slots are laid out thread by thread: index 2 of thread 1 lies kObjectsPerThread + 2 objects into
// the pool. The threads' objects are therefore disjoint, and what they contend for is the root's
// child list and the object count.
uint32_t PoolObject(uint32_t thread, uint32_t index) {
    return kObjectPools + (thread * kObjectsPerThread + index) * kObjectSize;
}
uint32_t Frame(uint32_t thread, uint32_t index) {
    return kDirtyFrames + (thread * kFramesPerThread + index) * kFrameSize;
}

// The link of `object` under `parent`: through the routine table, or as the
// translated code that has the link compiled in does it.
void Link(X86Context& ctx, uint8_t* base, uint32_t object, uint32_t parent, bool inlined) {
    // The object travels in ecx, as a this-call expects, so it has to be set before either path
    // makes the call.
    ctx.ecx = object;
    if (!inlined) {
        CallGuestFromGuest(ctx, base, kObjectLinkRoutine, {parent}, GuestConvention::Stdcall);
        return;
    }
    // This path calls the translated function directly, and that function takes no lock itself.
    // The mutex must therefore be held here until the list and the count are both updated.
    std::lock_guard lock(GuestObjectListMutex);
    CallGuestInPlace(ctx, base, &sub_0x00021C70, {parent}, GuestConvention::Stdcall);
}

// The unlink, through either of its two addresses or compiled in.
void Unlink(X86Context& ctx, uint8_t* base, uint32_t object, uint32_t way) {
    ctx.ecx = object;
    // 0 and 1 choose one of the two routine addresses; a larger value falls through to the direct
    // call below, which needs the mutex for the same reason as in Link.
    if (way < 2) {
        CallGuestFromGuest(ctx, base, way == 0 ? kObjectUnlinkRoutine : kObjectUnlinkRoutine2, {},
                           GuestConvention::Stdcall);
        return;
    }
    std::lock_guard lock(GuestObjectListMutex);
    CallGuestInPlace(ctx, base, &sub_0x00021A30, {}, GuestConvention::Stdcall);
}

// A camera update: its begin syncs what earlier updates queued; the thread's
// frames are queued inside it (both children: the first finds the root
// unqueued, the second queued).
void UpdateCamera(X86Context& ctx, uint8_t* base, uint32_t thread, bool queue) {
    // The begin routine answers with the camera's address when it worked. On any other answer
    // neither the queueing nor the end call is made, so an end always has a begin before it.
    if (CallGuestFromGuest(ctx, base, kCameraBeginRoutine, {kDemoCamera}, GuestConvention::Cdecl) != kDemoCamera) {
        LogWarning("Demo", "The camera update did not begin");
        return;
    }
    if (queue) {
        // Starts at 1 because frame 0 is the thread's root, which is reached through its children
        // and not passed itself.
        for (uint32_t f = 1; f < kFramesPerThread; ++f)
            CallGuestFromGuest(ctx, base, kQueueDirtyFrameRoutine, {Frame(thread, f)}, GuestConvention::Cdecl);
    }
    CallGuestFromGuest(ctx, base, kCameraEndRoutine, {kDemoCamera}, GuestConvention::Cdecl);
}

// The demo engine's camera begin- and end-update functions (cdecl (0,
// camera, 0)): both succeed.
void EngineCameraBeginUpdate(X86Context& ctx, uint8_t* base) {
    // Counts updates for the final log line. The nonzero eax set next is the success answer, and
    // the cdecl return leaves the arguments for the caller to remove.
    SetWord(base, kCameraUpdatesRun, Word(base, kCameraUpdatesRun) + 1);
    ctx.eax = 1;
    GuestReturnCdecl(ctx);
}
void EngineCameraEndUpdate(X86Context& ctx, uint8_t*) {
    ctx.eax = 1;
    GuestReturnCdecl(ctx);
}

} // namespace

void SetUpDemoSharedObjects(X86Context& ctx, uint8_t* base) {
    // Has to be in place before the first Link, which copies this word into each object's base
    // part.
    SetWord(base, kObjectDefaultWord, kObjectDefaultValue);
    // A parent of 0 makes the root a lone object: nothing is appended, but the object count still
    // goes up by one. That is why the check expects one more than the threads have linked.
    Link(ctx, base, kRootObject, 0, false);
    for (uint32_t thread = 0; thread < kSharedThreads; ++thread) {
        const uint32_t root = Frame(thread, 0);
        // Every frame, the root included, names its thread's frame 0 as its root, so a sync can
        // get from a queued child to the whole small tree.
        for (uint32_t f = 0; f < kFramesPerThread; ++f) SetWord(base, Frame(thread, f) + kFrameRoot, root);
        SetWord(base, root + kFrameFirstChild, Frame(thread, 1));
        // Chains the children from frame 1 on. The last frame's sibling word is not written, so
        // the sync's walk relies on that word already being 0.
        for (uint32_t f = 1; f + 1 < kFramesPerThread; ++f)
            SetWord(base, Frame(thread, f) + kFrameSibling, Frame(thread, f + 1));
    }
    // An empty ring: both links of the list head point at the head itself, which is also the state
    // the check looks for.
    SetWord(base, kDirtyFrameList, kDirtyFrameList);
    SetWord(base, kDirtyFrameList + 4, kDirtyFrameList);
    SetWord(base, kCameraBeginUpdateWord, kEngineCameraBeginUpdate);
    SetWord(base, kCameraEndUpdateWord, kEngineCameraEndUpdate);
    SetWord(base, kCsdStackWord, kCsdStack);
    // First and end being equal means an empty stack; end is the address where the next entry
    // goes.
    SetWord(base, kCsdStack + kStackFirst, kCsdStackEntries);
    SetWord(base, kCsdStack + kStackEnd, kCsdStackEntries);
}

void ExerciseDemoSharedObjects(X86Context& ctx, uint8_t* base, uint32_t thread) {
    const uint32_t step = Word(base, kObjectSteps + 4 * thread);
    SetWord(base, kObjectSteps + 4 * thread, step + 1);
    uint32_t linked = Word(base, kObjectsLinked + 4 * thread);
    // The link index runs through the pool and the unlink index stays half a pool ahead. With a
    // pool of 8, steps 0 to 3 only link objects 0 to 3; step 4 links 4 and unlinks 0. From then on
    // each pass links one and unlinks one, leaving four linked.
    const uint32_t toLink = step % kObjectsPerThread;
    const uint32_t toUnlink = (step + kObjectsPerThread / 2) % kObjectsPerThread;
    // The mask guards against linking an object twice, which would append it again and count it
    // again. One bit per object limits a pool to 32 objects.
    if (!(linked & (1u << toLink))) {
        Link(ctx, base, PoolObject(thread, toLink), kRootObject, step % 2 != 0);
        linked |= 1u << toLink;
    }
    if (linked & (1u << toUnlink)) {
        // The remainder modulo 3 goes round the three ways to unlink, while the odd and even steps
        // above alternate the two ways to link, so the pairings change from step to step.
        Unlink(ctx, base, PoolObject(thread, toUnlink), step % 3);
        linked &= ~(1u << toUnlink);
    }
    SetWord(base, kObjectsLinked + 4 * thread, linked);

    UpdateCamera(ctx, base, thread, true);

    CallGuestFromGuest(ctx, base, kCsdUpdateRoutine, {}, GuestConvention::Cdecl);
    // The pop's result is read as the number of entries it found, and the update just before
    // pushed one, so 1 is the expected answer.
    const uint32_t held = CallGuestFromGuest(ctx, base, kCsdPopRoutine, {}, GuestConvention::Cdecl);
    if (held != 1) LogWarning("Demo", "The UI scenes' stack held {} entries instead of 1", held);
}

void CheckDemoSharedObjects(X86Context& ctx, uint8_t* base) {
    // Must come before the checks: its begin syncs the frames left over from the last passes, and
    // queueing none keeps the list empty afterwards.
    UpdateCamera(ctx, base, 0, false);

    const uint32_t count = Word(base, kObjectCount);
    const uint32_t first = Word(base, kRootObject + kObjectFirstChild);
    uint32_t children = 0, previous = 0;
    bool whole = true;
    // Follows the next links and stops at the first broken object. Each child must name the root
    // as its parent and the child before it as its previous; the first is let through here because
    // its previous link is the last child.
    for (uint32_t o = first; o != 0 && whole; o = Word(base, o + kObjectNext)) {
        whole = ++children <= kWalkLimit && Word(base, o + kObjectParent) == kRootObject &&
                (o == first || Word(base, o + kObjectPrevious) == previous);
        previous = o;
    }
    // Closes the ring: after the walk, previous holds the last child visited, which the first
    // child must name. An only child must name itself.
    if (first != 0 && Word(base, first + kObjectPrevious) != previous) whole = false;
    uint32_t linked = 0;
    for (uint32_t thread = 0; thread < kSharedThreads; ++thread)
        linked += std::popcount(Word(base, kObjectsLinked + 4 * thread));
    // Three counts have to agree: the children walked, the bits set in the threads' masks, and the
    // object count less one for the root. A lost update to the list or the count shows up as a
    // difference.
    whole = whole && children == linked && count == linked + 1;
    LogInfo("Demo", "Object tree check {}: {} objects under the root, count {}, {} linked by the threads",
            whole ? "passed" : "FAILED", children, count, linked);

    bool clean = Word(base, kDirtyFrameList) == kDirtyFrameList && Word(base, kDirtyFrameList + 4) == kDirtyFrameList;
    for (uint32_t thread = 0; thread < kSharedThreads; ++thread) {
        for (uint32_t f = 0; f < kFramesPerThread; ++f)
            clean = clean && (GuestLoad<uint8_t>(base, Frame(thread, f) + kFrameFlags) & kFrameDirtyBits) == 0;
    }
    LogInfo("Demo", "Dirty frames {}: {} syncs in {} camera updates", clean ? "all synced" : "NOT synced",
            Word(base, kFramesSynced), Word(base, kCameraUpdatesRun));

    const bool empty = Word(base, kCsdStack + kStackEnd) == Word(base, kCsdStack + kStackFirst);
    LogInfo("Demo", "UI-scene updates: {}, stack {}", Word(base, kCsdUpdatesRun), empty ? "empty" : "NOT empty");
}

// The game's object link (this-call: ecx the object, the parent on the
// stack): sets up the object's base part, appends it as its parent's last
// child and counts it; eax = the object.
void sub_0x00021C70(X86Context& ctx, uint8_t* base) {
    const uint32_t object = ctx.ecx;
    const uint32_t parent = GuestArg(ctx, base, 0);
    SetWord(base, object + kObjectType, kObjectTypeWord);
    SetWord(base, object + kObjectParent, parent);
    GuestStore<uint16_t>(base, object + kObjectShort, 0);
    std::memset(base + object + kObjectFirstChild, 0, kObjectZeroedSize);
    SetWord(base, object + kObjectDefault, Word(base, kObjectDefaultWord));
    // Without a parent there is no child list to read, so the object takes the branch for a first
    // child and ends up alone.
    const uint32_t firstChild = parent ? Word(base, parent + kObjectFirstChild) : 0;
    SetWord(base, object + kObjectNext, 0);
    if (firstChild == 0) {
        if (parent) SetWord(base, parent + kObjectFirstChild, object);
        // Pointing at itself makes a single child both first and last, so the next append finds it
        // as the last one through the first child's previous link.
        SetWord(base, object + kObjectPrevious, object);
    } else {
        // Read before the first child's previous link is overwritten below. Appending B after an
        // only child A gives last = A, then A's next = B, B's previous = A and A's previous = B.
        const uint32_t last = Word(base, firstChild + kObjectPrevious);
        SetWord(base, last + kObjectNext, object);
        SetWord(base, object + kObjectPrevious, last);
        SetWord(base, firstChild + kObjectPrevious, object);
    }
    SetWord(base, kObjectCount, Word(base, kObjectCount) + 1);
    ctx.eax = object;
    // Takes the one stack argument, the parent, off the guest stack; the object came in ecx and
    // needs no removal.
    GuestReturnStdcall(ctx, 1);
}
TW_TRANSLATED_FUNCTION(0x00021C70, sub_0x00021C70)

// The game's object unlink (this-call on the object): takes it out of its
// parent's children and uncounts it; eax = the object.
void sub_0x00021A30(X86Context& ctx, uint8_t* base) {
    const uint32_t object = ctx.ecx;
    const uint32_t parent = Word(base, object + kObjectParent);
    if (parent != 0) {
        const uint32_t first = Word(base, parent + kObjectFirstChild);
        const uint32_t previous = Word(base, object + kObjectPrevious);
        const uint32_t next = Word(base, object + kObjectNext);
        // Removing the first child moves the parent's link to the next one, which inherits the
        // link to the last child. From A, B, C without A, B becomes first and its previous is C.
        // If A was the only child, the parent is left with 0.
        if (object == first) {
            SetWord(base, parent + kObjectFirstChild, next);
            if (next) SetWord(base, next + kObjectPrevious, previous);
        } else {
            SetWord(base, previous + kObjectNext, next);
            // If the object was last there is no next, and the first child's link to the last has
            // to move back instead. From A, B, C without C, B's next becomes 0 and A's previous
            // becomes B.
            SetWord(base, (next ? next : first) + kObjectPrevious, previous);
        }
    }
    // Leaves the object in the same lone state as a link without a parent. The count drops even
    // when there was no parent, so each unlink must match one earlier link.
    SetWord(base, object + kObjectPrevious, object);
    SetWord(base, object + kObjectNext, 0);
    SetWord(base, object + kObjectParent, 0);
    SetWord(base, kObjectCount, Word(base, kObjectCount) - 1);
    ctx.eax = object;
    GuestReturnStdcall(ctx, 0);
}
TW_TRANSLATED_FUNCTION(0x00021A30, sub_0x00021A30)

namespace {

// The engine's per-frame sync (cdecl, the root frame): the root and its
// children are brought up to date, which clears their dirty bits.
void sub_0x002EC670(X86Context& ctx, uint8_t* base) {
    const uint32_t root = GuestArg(ctx, base, 0);
    // Only the dirty bits go; the others in the byte are kept. A flag byte of 0x1F becomes 0x10 on
    // the root and 0x13 on a child.
    GuestStore<uint8_t>(base, root + kFrameFlags, GuestLoad<uint8_t>(base, root + kFrameFlags) & ~kFrameDirtyBits);
    for (uint32_t child = Word(base, root + kFrameFirstChild); child != 0; child = Word(base, child + kFrameSibling))
        GuestStore<uint8_t>(base, child + kFrameFlags,
                            GuestLoad<uint8_t>(base, child + kFrameFlags) & ~kChildDirtyBits);
    // Counts syncs, not frames: one call adds one, however many children it cleaned.
    SetWord(base, kFramesSynced, Word(base, kFramesSynced) + 1);
    GuestReturnCdecl(ctx);
}

} // namespace
TW_TRANSLATED_FUNCTION(0x002EC670, sub_0x002EC670)

// The UI-scene update (cdecl): pushes the scene it drew onto the pointer
// stack while there is room, and counts itself.
void sub_0x002B4440(X86Context& ctx, uint8_t* base) {
    const uint32_t stack = Word(base, kCsdStackWord);
    const uint32_t first = Word(base, stack + kStackFirst), end = Word(base, stack + kStackEnd);
    // Entries are four-byte words, so the distance divided by 4 is the number held. On a full
    // stack nothing is pushed, but the update is still counted and still returns 1.
    if ((end - first) / 4 < kCsdStackCapacity) {
        // The entry is stored before the end moves past it, so the words below the end are filled
        // ones.
        SetWord(base, end, kDemoCamera);
        SetWord(base, stack + kStackEnd, end + 4);
    }
    SetWord(base, kCsdUpdatesRun, Word(base, kCsdUpdatesRun) + 1);
    ctx.eax = 1;
    GuestReturnCdecl(ctx);
}
TW_TRANSLATED_FUNCTION(0x002B4440, sub_0x002B4440)

TW_TRANSLATED_FUNCTION(0x002E0A10, EngineCameraBeginUpdate)
TW_TRANSLATED_FUNCTION(0x002E0A50, EngineCameraEndUpdate)
