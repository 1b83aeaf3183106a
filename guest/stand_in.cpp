/*
 * Keeps one record per guest address (call count, last call, script) behind a single mutex.
 * RunStandIn finds the routine's row, has RecordStandInCall note the call and choose the result,
 * then returns by the row's convention, or as cdecl without a row.
 */
#include "guest/stand_in.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "runtime/guest_call.h"

namespace {

struct Record {
    uint64_t calls = 0;
    StandInCall last;
    StandInScript script;
};

std::mutex& RecordsLock() {
    static std::mutex lock;
    return lock;
}

std::unordered_map<uint32_t, Record>& Records() {
    static std::unordered_map<uint32_t, Record> records;
    return records;
}

} // namespace

const StandInRoutine* FindStandInRoutine(uint32_t address) {
    auto routines = StandInRoutines();
    // The binary search needs the table ascending; an address between two rows lands on the higher
    // one and yields null.
    auto it = std::lower_bound(routines.begin(), routines.end(), address,
                               [](const StandInRoutine& r, uint32_t a) { return r.address < a; });
    return it != routines.end() && it->address == address ? &*it : nullptr;
}

uint32_t RecordStandInCall(uint32_t address, X86Context& ctx, uint8_t* base, uint32_t result) {
    StandInCall call;
    call.ecx = ctx.ecx;
    // Argument i ends at esp + 8 + 4 * i; the 64-bit sum keeps a high esp from wrapping, and words
    // not read stay 0.
    for (unsigned i = 0; i < std::size(call.args); ++i) {
        // Near the top of the guest space fewer words exist above esp.
        if (uint64_t(ctx.esp) + 8 + 4 * i > kGuestMemorySize) break;
        call.args[i] = GuestArg(ctx, base, i);
    }

    StandInScript script;
    {
        std::lock_guard lock(RecordsLock());
        Record& r = Records()[address];
        ++r.calls;
        r.last = call;
        script = r.script;
    }
    return script ? script(ctx, base) : result;
}

void RunStandIn(uint32_t address, X86Context& ctx, uint8_t* base) {
    const StandInRoutine* routine = FindStandInRoutine(address);
    // Without a script, a routine that writes no result leaves eax as it was.
    ctx.eax = RecordStandInCall(address, ctx, base, routine && routine->setsResult ? routine->result : ctx.eax);
    if (routine && routine->convention == GuestConvention::Stdcall) GuestReturnStdcall(ctx, routine->argumentWords);
    else GuestReturnCdecl(ctx);
}

uint64_t StandInCallCount(uint32_t address) {
    std::lock_guard lock(RecordsLock());
    auto it = Records().find(address);
    return it == Records().end() ? 0 : it->second.calls;
}

std::optional<StandInCall> LastStandInCall(uint32_t address) {
    std::lock_guard lock(RecordsLock());
    auto it = Records().find(address);
    // ScriptStandIn alone creates a record with no calls, which must not pass for a recorded call
    // of zeros.
    if (it == Records().end() || it->second.calls == 0) return std::nullopt;
    return it->second.last;
}

bool StandInScripted(uint32_t address) {
    std::lock_guard lock(RecordsLock());
    auto it = Records().find(address);
    return it != Records().end() && static_cast<bool>(it->second.script);
}

void ScriptStandIn(uint32_t address, StandInScript script) {
    std::lock_guard lock(RecordsLock());
    Records()[address].script = std::move(script);
}

void ResetStandIns() {
    std::lock_guard lock(RecordsLock());
    Records().clear();
}
