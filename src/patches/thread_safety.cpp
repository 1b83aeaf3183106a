#include "patches/thread_safety.h"

#include <atomic>
#include <mutex>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "base/log.h"
#include "kernel/guest_critical_section.h"
#include "os/os.h"
#include "patches/game_entries.h"
#include "patches/startup_patches.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

std::mutex GuestObjectListMutex;

namespace {

// The sections of PatchCriticalSections, by name.
enum Section : int { kA, kB, kC, kD, kE };
constexpr char kSectionNames[] = "ABCDE";
static_assert(sizeof kSectionNames - 1 == kPatchCriticalSectionCount);

// The UI-scene update's wait: 100 ms per look, at most 301 looks counted over
// every wait of the run.
constexpr uint32_t kCsdWaitStepMs = 100;
constexpr int32_t kCsdWaitGiveUp = 301;

constexpr uint8_t kRootQueuedBits = 0x03;
constexpr uint8_t kFrameToSyncBits = 0x0C;

// Object types 1..4 are the ones whose +0x44 word decides readiness.
constexpr uint32_t kObjectTypeOffset = 0x48;
constexpr uint32_t kObjectReadyWordOffset = 0x44;
constexpr uint32_t kFirstTypedObject = 1, kLastTypedObject = 4;

constexpr uint32_t kCsdNodeWordOffset = 0x1C;
constexpr uint32_t kCsdStackFirstOffset = 4, kCsdStackEndOffset = 8;
constexpr uint32_t kCameraWorldOffset = 12, kWorldBeginRenderOffset = 16, kWorldEndRenderOffset = 20;
constexpr uint32_t kBadPointerLimit = 0xFFFF;

void DefaultCsdWaitSleep(uint32_t milliseconds) {
    os::SleepForNs(int64_t(milliseconds) * 1'000'000);
}

// The unit's host state.
struct ThreadSafetyState {
    // Section B's in-progress mark: the host thread id inside the UI-scene
    // update, 0 when none; and the looks taken while waiting for it.
    std::atomic<uint32_t> csdMarker {0};
    std::atomic<int32_t> csdWaitCounter {0};
    std::atomic<CsdWaitSleep> csdSleep {&DefaultCsdWaitSleep};

    std::mutex threadValueMutex;
    absl::flat_hash_map<uint32_t, uint32_t> threadValues; // host thread id -> value

    std::mutex liveObjectMutex;
    absl::flat_hash_set<uint32_t> liveObjects;

    // A leave by a thread that does not hold the section, told once per section.
    LogOnce strayLeave[kPatchCriticalSectionCount];
};

ThreadSafetyState& State() {
    static ThreadSafetyState state;
    return state;
}

void Enter(Section section, const X86Context& ctx) {
    EnterGuestCriticalSection(&PatchCriticalSections[section], GuestThreadIdentity(ctx));
}

// Leaves `section` for the thread of `ctx`. A leave by a thread that does not
// hold the section (an end after a failed begin, a second end) would drive the
// recursion count below zero and leave the section owned for good, hanging
// every other thread: it changes nothing and is told once.
void Leave(Section section, const X86Context& ctx) {
    GuestCriticalSection& cs = PatchCriticalSections[section];
    const uint32_t owner = std::atomic_ref<uint32_t>(cs.owningThread).load();
    if (owner != GuestThreadIdentity(ctx) || cs.recursionCount <= 0) {
        State().strayLeave[section].Warning(
            "*", "Lock {} was released by a thread that does not hold it; the release was ignored.",
            kSectionNames[section]);
        return;
    }
    LeaveGuestCriticalSection(&cs);
}

// The guest word that the thread-value map mirrors.
uint32_t ThreadValueSlot(const uint8_t* base) {
    return GuestOffset(kThreadValueSlotBase, GuestLoad<uint32_t>(base, kThreadValueSlotOffsetWord));
}

void LinkAtHead(uint8_t* base, uint32_t node) {
    const uint32_t head = kDirtyFrameListHead;
    const uint32_t first = GuestLoad<uint32_t>(base, head);
    GuestStore<uint32_t>(base, node, first);
    GuestStore<uint32_t>(base, node + 4, head);
    GuestStore<uint32_t>(base, first + 4, node);
    GuestStore<uint32_t>(base, head, node);
}

template <GuestFunction* Translated>
void CallIfLiveObject(X86Context& ctx, uint8_t* base) {
    if (IsLiveObject(ctx.ecx)) {
        Translated(ctx, base);
        return;
    }
    ctx.esp += 8; // return slot and the one argument; eax as it was
}

} // namespace

// ------------------------------------------------------------------- A

namespace {

// The game's routine at 0x2E1300 for a root whose flag byte reads `flags`:
// queues the root unless it is queued, marks root and frame; eax, ecx and edx
// as the game leaves them.
inline void QueueDirtyTransform(X86Context& ctx, uint8_t* base, uint32_t frame, uint32_t root, uint8_t flags) {
    ctx.eax = frame;
    ctx.ecx = flags;
    if ((flags & kRootQueuedBits) == 0) LinkAtHead(base, root + kFrameListNodeOffset);
    flags |= kRootQueuedBits;
    GuestStore<uint8_t>(base, root + kFrameFlagsOffset, flags);
    ctx.ecx = (ctx.ecx & ~0xFFu) | flags;
    GuestStore<uint8_t>(base, frame + kFrameFlagsOffset,
                        GuestLoad<uint8_t>(base, frame + kFrameFlagsOffset) | kFrameToSyncBits);
    ctx.edx = root;
    GuestReturnCdecl(ctx);
}

// The call that may link the root: under A, reading the root's flags again
// there. Kept out of line so that the path of a queued root (nearly every
// call) makes no call at all.
[[gnu::noinline]] void QueueDirtyTransformUnderA(X86Context& ctx, uint8_t* base, uint32_t frame, uint32_t root) {
    Enter(kA, ctx);
    QueueDirtyTransform(ctx, base, frame, root, GuestLoad<uint8_t>(base, root + kFrameFlagsOffset));
    Leave(kA, ctx);
}

} // namespace

void QueueDirtyTransformLocked(X86Context& ctx, uint8_t* base) {
    const uint32_t frame = GuestArg(ctx, base, 0);
    const uint32_t root = GuestLoad<uint32_t>(base, frame + kFrameRootOffset);
    const uint8_t flags = GuestLoad<uint8_t>(base, root + kFrameFlagsOffset);
    if ((flags & kRootQueuedBits) != 0) [[likely]] {
        QueueDirtyTransform(ctx, base, frame, root, flags);
        return;
    }
    QueueDirtyTransformUnderA(ctx, base, frame, root);
}

void SyncDirtyTransformsLocked(X86Context& ctx, uint8_t* base) {
    Enter(kA, ctx);
    ctx.esp -= 4;
    GuestStore<uint32_t>(base, ctx.esp, ctx.esi);
    for (uint32_t node = GuestLoad<uint32_t>(base, kDirtyFrameListHead); node != kDirtyFrameListHead;) {
        ctx.esi = node;
        CallGuestAddressInPlace(ctx, base, kFrameSyncRoutine, {node - kFrameListNodeOffset}, GuestConvention::Cdecl);
        node = GuestLoad<uint32_t>(base, node);
    }
    GuestStore<uint32_t>(base, kDirtyFrameListHead, kDirtyFrameListHead);
    GuestStore<uint32_t>(base, kDirtyFrameListHead + 4, kDirtyFrameListHead);
    ctx.eax = 1;
    ctx.esi = GuestLoad<uint32_t>(base, ctx.esp);
    ctx.esp += 4;
    GuestReturnCdecl(ctx);
    Leave(kA, ctx);
}

// ------------------------------------------------------------------- B

void RunCsdUpdateLocked(X86Context& ctx, uint8_t* base) {
    ThreadSafetyState& state = State();
    const uint32_t self = os::CurrentThreadId();
    for (;;) {
        const uint32_t marker = state.csdMarker.load();
        if (marker == 0 || marker == self) break;
        state.csdSleep.load()(kCsdWaitStepMs);
        if (state.csdWaitCounter.fetch_add(1) + 1 >= kCsdWaitGiveUp) {
            state.csdWaitCounter.store(0);
            break;
        }
    }
    state.csdMarker.store(self);
    Enter(kB, ctx);
    sub_0x002B4440(ctx, base);
    Leave(kB, ctx);
}

void PopCsdStackLocked(X86Context& ctx, uint8_t* base) {
    Enter(kB, ctx);
    const uint32_t stack = GuestLoad<uint32_t>(base, kCsdStackWord);
    const uint32_t first = GuestLoad<uint32_t>(base, stack + kCsdStackFirstOffset);
    ctx.edx = first;
    if (first != 0) {
        uint32_t end = GuestLoad<uint32_t>(base, stack + kCsdStackEndOffset);
        ctx.ecx = end;
        const auto bytes = static_cast<int32_t>(end - first);
        ctx.eax = static_cast<uint32_t>(bytes >> 2);
        if (bytes >= 4) {
            end -= 4;
            GuestStore<uint32_t>(base, stack + kCsdStackEndOffset, end);
            ctx.ecx = end;
        }
    }
    GuestReturnCdecl(ctx);
    Leave(kB, ctx);
    State().csdMarker.store(0);
}

// ------------------------------------------------------------------- C

void TestObjectReadyLockedC(X86Context& ctx, uint8_t* base) {
    const uint32_t object = GuestArg(ctx, base, 0);
    Enter(kC, ctx);
    if (object != 0) {
        ctx.ecx = object;
        const uint32_t type = GuestLoad<uint32_t>(base, object + kObjectTypeOffset);
        if (type < kFirstTypedObject || type > kLastTypedObject) {
            ctx.eax = 1;
        } else {
            ctx.edx = GuestLoad<uint32_t>(base, object + kObjectReadyWordOffset);
            ctx.eax = ctx.edx == 0 ? 1 : 0;
        }
    }
    GuestReturnCdecl(ctx);
    Leave(kC, ctx);
}

void SelectCurrentObjectLockedC(X86Context& ctx, uint8_t* base) {
    const uint32_t object = GuestArg(ctx, base, 0);
    Enter(kC, ctx);
    if (object != 0) {
        const uint32_t esi = ctx.esi;
        ctx.ecx = GuestLoad<uint32_t>(base, object + kObjectTypeOffset);
        if (ctx.ecx != 0) {
            GuestStore<uint32_t>(base, kCurrentObjectWord, object);
        } else {
            ctx.eax = 0xFFFFFFFF;
            CallGuestInPlace(ctx, base, &sub_0x00349450, {0, kObjectErrorCode}, GuestConvention::Cdecl);
        }
        ctx.eax = GuestLoad<uint32_t>(base, object + kObjectTypeOffset);
        ctx.esi = esi;
    }
    GuestReturnCdecl(ctx);
    Leave(kC, ctx);
}

// ------------------------------------------------------------------- D

void BeginCameraUpdateLocked(X86Context& ctx, uint8_t* base) {
    const uint32_t camera = GuestArg(ctx, base, 0);
    const uint32_t esi = ctx.esi;
    Enter(kD, ctx);
    GuestStore<uint32_t>(base, kCurrentCameraWord, camera);
    CallGuestInPlace(ctx, base, &SyncDirtyTransformsLocked, {}, GuestConvention::Cdecl);
    const uint32_t begun = CallGuestAddressInPlace(ctx, base, GuestLoad<uint32_t>(base, kCameraBeginUpdateWord),
                                                   {0, camera, 0}, GuestConvention::Cdecl);
    if (begun != 0) {
        ctx.eax = camera;
    } else {
        ctx.eax = 0;
        LogInfo("*", "camera update failed, leaving early");
        Leave(kD, ctx);
    }
    ctx.esi = esi;
    GuestReturnCdecl(ctx);
}

void EndCameraUpdateUnlock(X86Context& ctx, uint8_t* base) {
    const uint32_t camera = GuestArg(ctx, base, 0);
    const uint32_t ended = CallGuestAddressInPlace(ctx, base, GuestLoad<uint32_t>(base, kCameraEndUpdateWord),
                                                   {0, camera, 0}, GuestConvention::Cdecl);
    if (ended != 0) {
        GuestStore<uint32_t>(base, kCurrentCameraWord, 0);
        ctx.eax = camera;
    } else {
        ctx.eax = 0;
    }
    GuestReturnCdecl(ctx);
    Leave(kD, ctx);
}

// ------------------------------------------------------------------- E

void BeginWorldRenderLocked(X86Context& ctx, uint8_t* base) {
    const uint32_t camera = GuestArg(ctx, base, 0);
    Enter(kE, ctx);
    const uint32_t worldData = GuestOffset(camera, GuestLoad<uint32_t>(base, kCameraWorldOffsetWord));
    const uint32_t world = GuestLoad<uint32_t>(base, GuestOffset(worldData, kCameraWorldOffset));
    ctx.edx = world;
    GuestStore<uint16_t>(base, kWorldRenderCounter, GuestLoad<uint16_t>(base, kWorldRenderCounter) + 1);
    GuestStore<uint32_t>(base, kCurrentWorldWord, world);
    TailCallGuestAddress(ctx, base, GuestLoad<uint32_t>(base, GuestOffset(worldData, kWorldBeginRenderOffset)));
    if (ctx.eax == 0) {
        LogInfo("*", "camera world update failed, leaving early");
        Leave(kE, ctx);
    }
}

void EndWorldRenderUnlock(X86Context& ctx, uint8_t* base) {
    const uint32_t camera = GuestArg(ctx, base, 0);
    const uint32_t offset = GuestLoad<uint32_t>(base, kCameraWorldOffsetWord);
    const uint32_t worldData = GuestOffset(camera, offset);
    GuestStore<uint32_t>(base, kCurrentWorldWord, 0);
    ctx.ecx = offset;
    TailCallGuestAddress(ctx, base, GuestLoad<uint32_t>(base, GuestOffset(worldData, kWorldEndRenderOffset)));
    Leave(kE, ctx);
}

// ------------------------------------------------------ thread-value map

uint32_t GetThreadValue() {
    ThreadSafetyState& state = State();
    std::lock_guard lock(state.threadValueMutex);
    auto it = state.threadValues.find(os::CurrentThreadId());
    return it == state.threadValues.end() ? 0 : it->second;
}

void SetThreadValue(X86Context& ctx, uint8_t* base) {
    const uint32_t value = GuestArg(ctx, base, 0);
    {
        ThreadSafetyState& state = State();
        std::lock_guard lock(state.threadValueMutex);
        state.threadValues[os::CurrentThreadId()] = value;
    }
    ctx.eax = value;
    ctx.ecx = GuestLoad<uint32_t>(base, kThreadValueSlotOffsetWord);
    GuestStore<uint32_t>(base, GuestOffset(kThreadValueSlotBase, ctx.ecx), value);
    GuestReturnCdecl(ctx);
}

void GetThreadValueHook(X86Context& ctx, uint8_t* base) {
    const uint32_t slot = GuestLoad<uint32_t>(base, ThreadValueSlot(base));
    ctx.eax = slot;
    GuestReturnCdecl(ctx);
    const uint32_t own = GetThreadValue();
    if (slot != 0 && own != 0) ctx.eax = own;
}

void CallWithThreadValue(X86Context& ctx, uint8_t* base) {
    ThreadSafetyState& state = State();
    std::lock_guard lock(state.threadValueMutex);
    const uint32_t saved = GuestLoad<uint32_t>(base, ThreadValueSlot(base));
    auto it = state.threadValues.find(os::CurrentThreadId());
    const uint32_t own = it == state.threadValues.end() ? 0 : it->second;
    const bool swap = own != 0 && own != saved;
    if (swap) GuestStore<uint32_t>(base, ThreadValueSlot(base), own);
    sub_0x002D8D80(ctx, base);
    if (swap && GuestLoad<uint32_t>(base, ThreadValueSlot(base)) != 0)
        GuestStore<uint32_t>(base, ThreadValueSlot(base), saved);
}

void ForwardGuestCall(X86Context& ctx, uint8_t* base) {
    sub_0x002D8470(ctx, base);
}

void RunWithUpdateThreadMark(X86Context& ctx, uint8_t* base) {
    sub_0x00059BB0(ctx, base);
}

void PreserveFieldAroundCall(X86Context& ctx, uint8_t* base) {
    const uint32_t object = GuestLoad<uint32_t>(base, kPreservedFieldObjectWord);
    if (object == 0) {
        sub_0x00059AE0(ctx, base);
        return;
    }
    const uint32_t field = object + kPreservedFieldOffset;
    const uint32_t saved = GuestLoad<uint32_t>(base, field);
    const uint32_t ecx = ctx.ecx;
    sub_0x00059AE0(ctx, base);
    if (saved != ecx) GuestStore<uint32_t>(base, field, saved);
}

// ------------------------------------------------------------ object list

void LinkGuestObjectLocked(X86Context& ctx, uint8_t* base) {
    std::lock_guard lock(GuestObjectListMutex);
    sub_0x00021C70(ctx, base);
}

void UnlinkGuestObjectLocked(X86Context& ctx, uint8_t* base) {
    std::lock_guard lock(GuestObjectListMutex);
    sub_0x00021A30(ctx, base);
}

// ----------------------------------------------------------- live objects

bool IsLiveObject(uint32_t object) {
    ThreadSafetyState& state = State();
    std::lock_guard lock(state.liveObjectMutex);
    return state.liveObjects.contains(object);
}

void RegisterLiveObject(X86Context& ctx, uint8_t* base) {
    sub_0x00126AF0(ctx, base);
    if (ctx.eax == 0) return;
    ThreadSafetyState& state = State();
    std::lock_guard lock(state.liveObjectMutex);
    state.liveObjects.insert(ctx.eax);
}

void UnregisterLiveObject(X86Context& ctx, uint8_t* base) {
    {
        ThreadSafetyState& state = State();
        std::lock_guard lock(state.liveObjectMutex);
        state.liveObjects.erase(ctx.ecx);
    }
    sub_0x00125F50(ctx, base);
}

void CallIfLiveObject125DA0(X86Context& ctx, uint8_t* base) {
    CallIfLiveObject<&sub_0x00125DA0>(ctx, base);
}

void CallIfLiveObject1269D0(X86Context& ctx, uint8_t* base) {
    CallIfLiveObject<&sub_0x001269D0>(ctx, base);
}

// ----------------------------------------------------------------- guards

void GuardCsdNodeTransform(X86Context& ctx, uint8_t* base) {
    const uint32_t first = GuestLoad<uint32_t>(base, kCsdNodeFirstWord);
    const uint32_t last = GuestLoad<uint32_t>(base, kCsdNodeLastWord);
    if (first != last && GuestLoad<uint32_t>(base, last + kCsdNodeWordOffset) != 0 &&
        GuestLoad<uint32_t>(base, first + kCsdNodeWordOffset) == 0) {
        ctx.eax = first;
        LogError("*", "pword1C is null, skipping CSD node transformation");
        GuestReturnCdecl(ctx);
        return;
    }
    sub_0x002B39A0(ctx, base);
}

void GuardNullCurrentWorld(X86Context& ctx, uint8_t* base) {
    const uint32_t world = GuestLoad<uint32_t>(base, kCurrentWorldWord);
    if (world != 0) {
        ctx.ecx = world;
        TailCallGuestAddress(ctx, base, GuestLoad<uint32_t>(base, world + kWorldFunctionOffset));
        return;
    }
    LogError("sub_2D4A90", "sub_2D4A90: globalCurWorld was null, aborting function for safety.\n");
    ctx.eax = 0;
    GuestReturnCdecl(ctx);
}

void WarnBadFrustumSphere(X86Context& ctx, uint8_t* base) {
    if (GuestArg(ctx, base, 0) <= kBadPointerLimit) LogError("*", "RwCameraFrustumTestSphere it's over..");
    sub_0x002DD080(ctx, base);
}

// -------------------------------------------------------------- for tests

void SetCsdWaitSleep(CsdWaitSleep sleep) {
    State().csdSleep.store(sleep ? sleep : &DefaultCsdWaitSleep);
}

uint32_t CsdUpdateMarker() {
    return State().csdMarker.load();
}

int32_t CsdWaitCounter() {
    return State().csdWaitCounter.load();
}

void ResetCsdUpdateMarker() {
    State().csdMarker.store(0);
    State().csdWaitCounter.store(0);
}

TW_GUEST_FUNCTION(0x002E1300, QueueDirtyTransformLocked)
TW_GUEST_FUNCTION(0x002EC720, SyncDirtyTransformsLocked)
TW_GUEST_FUNCTION(0x002B4440, RunCsdUpdateLocked)
TW_GUEST_FUNCTION(0x002B3ED0, PopCsdStackLocked)
TW_GUEST_FUNCTION(0x0034AB40, TestObjectReadyLockedC)
TW_GUEST_FUNCTION(0x0034C140, SelectCurrentObjectLockedC)
TW_GUEST_FUNCTION(0x002DCDE0, BeginCameraUpdateLocked)
TW_GUEST_FUNCTION(0x002DCDB0, EndCameraUpdateUnlock)
TW_GUEST_FUNCTION(0x002CBA40, BeginWorldRenderLocked)
TW_GUEST_FUNCTION(0x002CBA70, EndWorldRenderUnlock)
TW_GUEST_FUNCTION(0x002D8440, SetThreadValue)
TW_GUEST_FUNCTION(0x002D8460, GetThreadValueHook)
TW_GUEST_FUNCTION(0x002D8D80, CallWithThreadValue)
TW_GUEST_FUNCTION(0x002D8470, ForwardGuestCall)
TW_GUEST_FUNCTION(0x00059BB0, RunWithUpdateThreadMark)
TW_GUEST_FUNCTION(0x00059AE0, PreserveFieldAroundCall)
TW_GUEST_FUNCTION(0x00021C70, LinkGuestObjectLocked)
TW_GUEST_FUNCTION(0x00021A30, UnlinkGuestObjectLocked)
TW_GUEST_FUNCTION(0x0001A960, UnlinkGuestObjectLocked)
TW_GUEST_FUNCTION(0x00126AF0, RegisterLiveObject)
TW_GUEST_FUNCTION(0x00125F50, UnregisterLiveObject)
TW_GUEST_FUNCTION(0x00125DA0, CallIfLiveObject125DA0)
TW_GUEST_FUNCTION(0x001269D0, CallIfLiveObject1269D0)
TW_GUEST_FUNCTION(0x002B39A0, GuardCsdNodeTransform)
TW_GUEST_FUNCTION(0x002D4A90, GuardNullCurrentWorld)
TW_GUEST_FUNCTION(0x002DD080, WarnBadFrustumSphere)
