/*
 * Swaps the motion ids a game routine is about to read for ids that suit the model's skeleton,
 * then puts the requested ids back. A wrapper finds its motion slots from the guest arguments or
 * ecx and hands them to SelectMotionIfSkeletonFits, where ChooseMotion builds a candidate name and
 * FindFittingMotion looks it up in the motion tables. That search compares skeleton ids, so
 * FillMissingMotionSkeletonIds completes the records after a load. A second path covers model
 * changes: NoteModelChange sets a thread-local flag around its routine, and
 * UseMainSkeletonWhileChanging reads it.
 */
#include "patches/motion_safety.h"

#include <bit>
#include <string>

#include "base/log.h"
#include "patches/game_entries.h"
#include "patches/guest_lists.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

thread_local uint8_t ModelChangeFlag = 0;

namespace {

// Skeleton records.
constexpr uint32_t kBlockCountOffset = 0, kBlockFirstOffset = 16, kBlockNextOffset = 20;
constexpr uint32_t kRecordFixedSize = 48, kBoneSize = 112;
constexpr uint32_t kRecordBoneCountOffset = 10;                                     // from the record's start
constexpr uint32_t kRecordIdOffset = 4;                                             // R = record + 4
constexpr uint32_t kBoneCountOffset = 6, kBoneIdOffset = 44, kBoneFlagsOffset = 46; // from R
// Skeleton names.
constexpr uint32_t kNameEntryNameOffset = 4, kNameEntryNextOffset = 16;
// Motion tables and records.
constexpr uint32_t kTableCountOffset = 2, kTableNextOffset = 12, kTableEntriesOffset = 16;
constexpr uint32_t kEntrySize = 12;
constexpr uint32_t kMotionSkeletonIdOffset = 4, kMotionSizeOffset = 8, kMotionSkeletonNameOffset = 20;
constexpr uint32_t kMotionTracksOffset = 52;
constexpr uint32_t kMotionSkeletonNameLength = 32;
constexpr uint32_t kMaxTrackHeaders = 65535;
// A model and its skeleton-name record.
constexpr uint32_t kModelSkeletonOffset = 8, kSkeletonNameRecordNameOffset = 12;
// Bones whose ids are shared between skeletons.
constexpr uint32_t kSharedBoneIdLimit = 100;

LogOnce gBlocksTold, gRecordsTold, gNamesTold, gTablesTold, gTreeTold;

uint32_t Word(const uint8_t* base, uint32_t address) {
    return GuestLoad<uint32_t>(base, address);
}
uint16_t Half(const uint8_t* base, uint32_t address) {
    return GuestLoad<uint16_t>(base, address);
}

// The zero-terminated string at `address`, at most `limit` characters.
std::string GuestString(const uint8_t* base, uint32_t address, size_t limit) {
    std::string s;
    if (address == 0) return s;
    for (size_t i = 0; i < limit; ++i) {
        const char c = static_cast<char>(GuestLoad<uint8_t>(base, address + static_cast<uint32_t>(i)));
        if (c == '\0') break;
        s.push_back(c);
    }
    return s;
}
// Whether the string at `address` is exactly `name`.
bool GuestStringEquals(const uint8_t* base, uint32_t address, std::string_view name) {
    if (address == 0) return false;
    // The names passed in hold no zero character, so the guest string's own terminator is a
    // mismatch that ends the loop before anything past it is read.
    for (size_t i = 0; i < name.size(); ++i)
        if (GuestLoad<uint8_t>(base, address + static_cast<uint32_t>(i)) != static_cast<uint8_t>(name[i])) return false;
    return GuestLoad<uint8_t>(base, address + static_cast<uint32_t>(name.size())) == 0;
}

// A visitor returns true to end the walk and false to go on to the next table.
template <typename Visit>
void ForEachMotionTable(const uint8_t* base, Visit visit) {
    WalkGuestList(base, Word(base, kMotionTablesWord), 0, kTableNextOffset, gTablesTold, "The motion-table chain",
                  visit);
}

// The skeleton-name entry whose name passes `match`, or 0.
template <typename Match>
uint32_t FindNameEntry(const uint8_t* base, Match match) {
    return WalkGuestList(base, Word(base, kSkeletonNamesWord), 0, kNameEntryNextOffset, gNamesTold,
                         "The skeleton-name list",
                         [&](uint32_t entry) { return match(Word(base, entry + kNameEntryNameOffset)); });
}

uint32_t BoneCount(const uint8_t* base, uint32_t skeleton) {
    return skeleton ? Half(base, skeleton + kBoneCountOffset) : 0;
}
// A bone's id: the low half of the word at +44 of its entry (the high half
// is the bone's flags, +46).
uint32_t BoneId(const uint8_t* base, uint32_t skeleton, uint32_t i) {
    return Half(base, skeleton + kBoneIdOffset + kBoneSize * i);
}

} // namespace

// Walks two levels: the chain of blocks, and in a block the records laid end to end. The result
// points 4 bytes into the record, at its id, which is the base the bone offsets count from.
uint32_t FindSkeletonRecord(const uint8_t* base, uint32_t id) {
    uint32_t found = 0;
    WalkGuestList(base, Word(base, kSkeletonRecordsWord), 0, kBlockNextOffset, gBlocksTold, "The skeleton-record chain",
                  [&](uint32_t block) {
                      const uint32_t count = Word(base, block + kBlockCountOffset);
                      uint32_t record = Word(base, block + kBlockFirstOffset);
                      for (uint32_t i = 0; i < count && record != 0; ++i) {
                          // WalkGuestList bounds the chain of blocks, not the records inside one,
                          // so this loop needs its own limit. The break gives up this block alone,
                          // and the walk goes on with the next.
                          if (i == kGuestListNodeLimit) {
                              gRecordsTold.Warning("*",
                                                   "A skeleton-record block has more than {} records; the walk "
                                                   "stops there.",
                                                   kGuestListNodeLimit);
                              break;
                          }
                          if (Word(base, record + kRecordIdOffset) == id) {
                              found = record + kRecordIdOffset;
                              return true;
                          }
                          // Records vary in length with their bones: one with 2 bones takes 48 +
                          // 112 * 2 = 272 bytes.
                          record += kRecordFixedSize + kBoneSize * Half(base, record + kRecordBoneCountOffset);
                      }
                      return false;
                  });
    return found;
}

uint32_t FindMainSkeletonId(const uint8_t* base) {
    const uint32_t entry =
        FindNameEntry(base, [&](uint32_t name) { return GuestStringEquals(base, name, kMainSkeletonName); });
    return entry ? Word(base, entry) : 0;
}

uint32_t SkeletonChannelCount(const uint8_t* base, uint32_t skeleton) {
    uint32_t channels = 0;
    for (uint32_t i = 0, n = BoneCount(base, skeleton); i < n; ++i) {
        const uint32_t flags = Half(base, skeleton + kBoneFlagsOffset + kBoneSize * i);
        // A bone with flags 0x40B gives 2 here (bits 0x1 and 0x2), 3 more for 0x400 and 1 for 0x8,
        // so 6 channels; with 0x40 set as well the last one drops out and 5 remain.
        channels += std::popcount(flags & 0x387u);
        if (flags & 0x400u) channels += 3;
        if (!(flags & 0x40u)) channels += std::popcount(flags & 0x38u);
    }
    return channels;
}

uint32_t MotionTrackCount(const uint8_t* base, uint32_t motion) {
    const uint32_t size = Word(base, motion + kMotionSizeOffset);
    uint32_t offset = kMotionTracksOffset, count = 0;
    // The data size counts from the record's start, as the offset does. Testing offset <= size
    // first keeps the unsigned subtraction from wrapping when size is below 52, and 8 bytes must
    // remain because the header's size word and its byte +7 are read.
    while (count < kMaxTrackHeaders && offset <= size && size - offset >= 8) {
        const uint32_t header = motion + offset;
        const uint32_t headerSize = Word(base, header);
        // A size of 0 would stay on the same header until the count ran out, and one above the
        // remainder would lead out of the record. Such a header is not counted.
        if (headerSize < 8 || headerSize > size - offset) break;
        ++count;
        // A zero at +7 marks the last header, which has been counted by now.
        if (GuestLoad<uint8_t>(base, header + 7) == 0) break;
        offset += headerSize;
    }
    return count;
}

bool SkeletonsShareBones(const uint8_t* base, uint32_t a, uint32_t b) {
    const uint32_t aBones = BoneCount(base, a), bBones = BoneCount(base, b);
    if (aBones == 0) return true;
    uint32_t c = 0, k = 0;
    for (uint32_t i = 0; i < aBones; ++i) {
        const uint32_t id = BoneId(base, a, i);
        if (id >= kSharedBoneIdLimit) continue;
        ++c;
        for (uint32_t j = 0; j < bBones; ++j) {
            if (BoneId(base, b, j) == id) {
                ++k;
                break;
            }
        }
    }
    // Three quarters in whole numbers: with c = 8, k = 6 passes (24 >= 24) and k = 5 fails (20 <
    // 24). When no bone of a has an id below 100, 0 >= 0 passes too.
    return 4 * k >= 3 * c;
}

uint16_t MotionFitsSkeleton(const uint8_t* base, uint32_t table, std::string_view name, uint32_t skeletonId,
                            uint32_t skeleton) {
    const uint32_t entries = Word(base, table + kTableEntriesOffset);
    const uint32_t count = Half(base, table + kTableCountOffset);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = entries + kEntrySize * i;
        const uint32_t motion = Word(base, entry + 4);
        if (motion == 0 || Word(base, motion + kMotionSkeletonIdOffset) != skeletonId) continue;
        if (!GuestStringEquals(base, Word(base, entry), name)) continue;
        // The first entry with this skeleton and name decides for the whole table, fit or not. Its
        // motion id is the table's first id plus the index, so index 3 in a table starting at 200
        // is 203; 0 is kept to mean none.
        if (MotionTrackCount(base, motion) == SkeletonChannelCount(base, skeleton))
            return static_cast<uint16_t>(Half(base, table) + i);
        LogWarning("*", "Motion {} does not fit its skeleton, keeping the original for safety.", name);
        return 0;
    }
    return 0;
}

uint16_t FindFittingMotion(const uint8_t* base, uint32_t table, std::string_view name, uint32_t skeletonId,
                           uint32_t skeleton) {
    if (const uint16_t id = MotionFitsSkeleton(base, table, name, skeletonId, skeleton)) return id;
    uint16_t found = 0;
    ForEachMotionTable(base, [&](uint32_t other) {
        // The starting table was tried above; a second try would also log the same misfit again.
        if (other != table) found = MotionFitsSkeleton(base, other, name, skeletonId, skeleton);
        return found != 0;
    });
    return found;
}

namespace {

// The motion id to play instead of `id` on the model whose skeleton-name
// record is `s`; `id` itself when nothing better fits.
uint16_t ChooseMotion(const uint8_t* base, uint32_t s, uint16_t id) {
    uint32_t table = 0;
    ForEachMotionTable(base, [&](uint32_t t) {
        const uint32_t first = Half(base, t), count = Half(base, t + kTableCountOffset);
        // Testing id >= first before subtracting keeps the unsigned difference from wrapping. A
        // table with first id 200 and count 50 holds 200 to 249.
        if (id >= first && id - first < count) table = t;
        return table != 0;
    });
    if (table == 0) return id;
    const uint32_t entry = Word(base, table + kTableEntriesOffset) + kEntrySize * (id - Half(base, table));
    const uint32_t nameAddress = Word(base, entry), motion = Word(base, entry + 4);
    const uint32_t skeletonId = Word(base, s);
    // A motion already made for this skeleton stays as it is, with no track check. So does one
    // without a name or record, as there is nothing to build a candidate from.
    if (nameAddress == 0 || motion == 0 || Word(base, motion + kMotionSkeletonIdOffset) == skeletonId) return id;

    // The motion's name has to start with the name of the skeleton it was made for; putting
    // another skeleton's name in that place gives the counterpart's name. For example, prefix pc
    // and name pc_walk leave the tail _walk, and a model whose skeleton is named dog asks for
    // dog_walk.
    const std::string prefix = GuestString(base, motion + kMotionSkeletonNameOffset, kMotionSkeletonNameLength);
    // One character past the longest candidate is enough to tell it is too
    // long.
    const std::string name = GuestString(base, nameAddress, prefix.size() + kMaxMotionNameLength + 1);
    if (name.compare(0, prefix.size(), prefix) != 0 || name.size() < prefix.size()) return id;
    const std::string tail = name.substr(prefix.size());
    const std::string own = GuestString(base, s + kSkeletonNameRecordNameOffset, kMaxMotionNameLength + 1);
    std::string candidate = own + tail;
    // This also catches strings cut off by the read limits: a cut motion name leaves a tail of 96
    // characters, a cut skeleton name has 96 itself, and both exceed 95.
    if (candidate.size() > kMaxMotionNameLength) return id;

    if (const uint16_t r = FindFittingMotion(base, table, candidate, skeletonId, FindSkeletonRecord(base, skeletonId)))
        return r;
    // If the model has the main skeleton, the second candidate equals the one that just failed; if
    // the motion was made for the main skeleton, it equals the requested name.
    if (own == kMainSkeletonName || prefix == kMainSkeletonName) return id;
    const uint32_t main = FindMainSkeletonId(base);
    const uint32_t mainRecord = main ? FindSkeletonRecord(base, main) : 0;
    if (mainRecord == 0) return id;
    if (!SkeletonsShareBones(base, FindSkeletonRecord(base, skeletonId), mainRecord)) return id;
    candidate = std::string(kMainSkeletonName) + tail;
    if (candidate.size() > kMaxMotionNameLength) return id;
    // The id and tracks are checked against the main skeleton, whose motion this is; the bone test
    // above is what ties it to the model.
    const uint16_t r = FindFittingMotion(base, table, candidate, main, mainRecord);
    return r ? r : id;
}

} // namespace

// The chosen id goes out through the slot and the requested one is returned, so that a caller can
// restore it after its routine. A null model returns without writing; id 0 is written back
// unchanged.
uint16_t SelectMotionIfSkeletonFits(uint8_t* base, uint32_t model, uint32_t motionSlot) {
    const uint16_t id = Half(base, motionSlot);
    if (model == 0) return id;
    const uint32_t s = Word(base, model + kModelSkeletonOffset);
    const uint16_t chosen = (s == 0 || id == 0) ? id : ChooseMotion(base, s, id);
    GuestStore<uint16_t>(base, motionSlot, chosen);
    return id;
}

// ------------------------------------------------------------- wrappers

namespace {

constexpr uint32_t kModelMotionsOffset = 16; // word: the model's 304-byte motion states
constexpr uint32_t kMotionStateSize = 304;
constexpr uint32_t kMotionStateSlot = 272;
constexpr uint32_t kMotionStateSecondSlot = 24; // from the slot: the id it was last set from
constexpr uint32_t kModelLinksOffset = 44;      // word: s32 per state, its linked state or -1
constexpr uint32_t kModelLayersOffset = 40;     // word: s32 per layer, its state or -1
constexpr uint32_t kMotionStateFlagsOffset = 144;
constexpr uint32_t kMotionStateLayerSlot = 296;
constexpr uint32_t kLayerSwapFlag = 0x4;
constexpr uint32_t kObjectModelOffset = 1000, kObjectSlotOffset = 1088, kObjectSecondSlotOffset = 1092;

uint32_t MotionState(const uint8_t* base, uint32_t model, uint32_t index) {
    return Word(base, model + kModelMotionsOffset) + kMotionStateSize * index;
}

void WriteBack(uint8_t* base, uint32_t slot, uint16_t id) {
    GuestStore<uint16_t>(base, slot, id);
}

// 0x376DC0 and 0x376FE0 alike.
void SwapLayerMotion(X86Context& ctx, uint8_t* base, GuestFunction* routine) {
    const uint32_t model = GuestArg(ctx, base, 0);
    const int32_t state =
        model ? GuestLoad<int32_t>(base, Word(base, model + kModelLayersOffset) + 4 * GuestArg(ctx, base, 1)) : -1;
    // The -1 test, which also covers a null model, has to come first, because MotionState would
    // turn -1 into an address 304 bytes before the array.
    if (state == -1 ||
        !(Word(base, MotionState(base, model, uint32_t(state)) + kMotionStateFlagsOffset) & kLayerSwapFlag)) {
        routine(ctx, base);
        return;
    }
    // Worked out before the routine runs, so the write-back reaches the swapped slot even if the
    // routine points the layer at another state.
    const uint32_t slot = MotionState(base, model, uint32_t(state)) + kMotionStateLayerSlot;
    const uint16_t o = SelectMotionIfSkeletonFits(base, model, slot);
    routine(ctx, base);
    WriteBack(base, slot, o);
}

// 0x93190 and 0x934D0 alike (the object in ecx).
void SwapObjectMotions(X86Context& ctx, uint8_t* base, GuestFunction* routine) {
    // Read before the call, because the routine may overwrite ecx.
    const uint32_t object = ctx.ecx;
    const uint32_t model = Word(base, object + kObjectModelOffset);
    const uint32_t first = object + kObjectSlotOffset, second = object + kObjectSecondSlotOffset;
    const uint16_t o = SelectMotionIfSkeletonFits(base, model, first);
    // A second slot that is negative as a signed word is passed over. Its low half must not be
    // taken for an id: -1 would be looked up as 65535.
    if (GuestLoad<int32_t>(base, second) < 0) {
        routine(ctx, base);
        WriteBack(base, first, o);
        return;
    }
    const uint16_t p = SelectMotionIfSkeletonFits(base, model, second);
    routine(ctx, base);
    WriteBack(base, first, o);
    WriteBack(base, second, p);
}

} // namespace

void ApplySafeMotionSwap_36FC90(X86Context& ctx, uint8_t* base) {
    const uint32_t model = GuestArg(ctx, base, 0);
    if (model == 0) {
        sub_0x0036FC90(ctx, base);
        return;
    }
    const uint32_t slot = MotionState(base, model, GuestArg(ctx, base, 1)) + kMotionStateSlot;
    const uint16_t o = SelectMotionIfSkeletonFits(base, model, slot);
    // Noted before the routine runs, since the slot may hold something else afterwards.
    const uint16_t chosen = Half(base, slot);
    sub_0x0036FC90(ctx, base);
    WriteBack(base, slot, o);
    // If the second word now holds the swapped id, the requested id replaces it there as well; a
    // different value is left alone. Without a swap both ids are equal and the store changes
    // nothing.
    if (Half(base, slot + kMotionStateSecondSlot) == chosen) WriteBack(base, slot + kMotionStateSecondSlot, o);
}

void ApplySafeMotionSwap_36E3B0(X86Context& ctx, uint8_t* base) {
    const uint32_t model = GuestArg(ctx, base, 0);
    if (model == 0) {
        sub_0x0036E3B0(ctx, base);
        return;
    }
    const uint32_t k = GuestArg(ctx, base, 1);
    const int32_t d = GuestLoad<int32_t>(base, Word(base, model + kModelLinksOffset) + 4 * k);
    const uint32_t e = MotionState(base, model, k) + kMotionStateSlot;
    const uint16_t o = SelectMotionIfSkeletonFits(base, model, e);
    const uint32_t linked = d == -1 ? 0 : MotionState(base, model, uint32_t(d)) + kMotionStateSlot;
    if (linked == 0) {
        sub_0x0036E3B0(ctx, base);
        WriteBack(base, e, o);
        return;
    }
    // The linked state gets its own choice from its own id, and both slots are swapped before the
    // routine runs.
    const uint16_t p = SelectMotionIfSkeletonFits(base, model, linked);
    sub_0x0036E3B0(ctx, base);
    WriteBack(base, e, o);
    WriteBack(base, linked, p);
}

void ApplySafeMotionSwap_376DC0(X86Context& ctx, uint8_t* base) {
    SwapLayerMotion(ctx, base, &sub_0x00376DC0);
}
void ApplySafeMotionSwap_376FE0(X86Context& ctx, uint8_t* base) {
    SwapLayerMotion(ctx, base, &sub_0x00376FE0);
}
void ApplySafeMotionSwap_93190(X86Context& ctx, uint8_t* base) {
    SwapObjectMotions(ctx, base, &sub_0x00093190);
}
void ApplySafeMotionSwap_934D0(X86Context& ctx, uint8_t* base) {
    SwapObjectMotions(ctx, base, &sub_0x000934D0);
}

// ------------------------------------------------------ fill, model change

void FillMissingMotionSkeletonIds(X86Context& ctx, uint8_t* base) {
    sub_0x00366B60(ctx, base);
    if (ctx.eax == 0) return;
    // The whole chain is visited after a successful load, not just new tables; records that
    // already have an id are skipped.
    ForEachMotionTable(base, [&](uint32_t table) {
        const uint32_t entries = Word(base, table + kTableEntriesOffset);
        for (uint32_t i = 0, n = Half(base, table + kTableCountOffset); i < n; ++i) {
            const uint32_t motion = Word(base, entries + kEntrySize * i + 4);
            if (motion == 0 || Word(base, motion + kMotionSkeletonIdOffset) != 0) continue;
            const std::string name = GuestString(base, motion + kMotionSkeletonNameOffset, kMotionSkeletonNameLength);
            // The list name is cut to 32 characters like the record's field, so a longer list name
            // still matches a record that holds its first 32.
            const uint32_t entry = FindNameEntry(
                base, [&](uint32_t address) { return GuestString(base, address, kMotionSkeletonNameLength) == name; });
            if (entry != 0 && Word(base, entry) != 0)
                GuestStore<uint32_t>(base, motion + kMotionSkeletonIdOffset, Word(base, entry));
        }
        return false;
    });
}

namespace {

constexpr uint32_t kObjectWantedModelOffset = 2012, kObjectModelIdOffset = 2124, kObjectElementOffset = 2128;
// The model map: an ordered tree; the map's word +4 is the head node, whose
// word +4 is the root. Nodes: left +0, right +8, key +12, value +16, nil
// byte +21.
constexpr uint32_t kTreeLeft = 0, kTreeRight = 8, kTreeKey = 12, kTreeValue = 16, kTreeNil = 21;
// A model: its element count at +40, elements of 60 bytes from [+36] + 44.
constexpr uint32_t kModelElementCountOffset = 40, kModelElementsOffset = 36, kModelElementsSkip = 44;
constexpr uint32_t kModelElementSize = 60;

// The value of `key` in the model map, 0 when it is not there.
uint32_t FindModel(const uint8_t* base, uint32_t key) {
    const uint32_t map = Word(base, kModelMapWord);
    const uint32_t head = map ? Word(base, map + 4) : 0;
    uint32_t node = head ? Word(base, head + 4) : 0;
    for (uint32_t steps = 0; node != 0 && GuestLoad<uint8_t>(base, node + kTreeNil) == 0; ++steps) {
        if (steps == kGuestListNodeLimit) {
            gTreeTold.Warning("*", "The model map is deeper than {} nodes; the search stops there.",
                              kGuestListNodeLimit);
            return 0;
        }
        const uint32_t k = Word(base, node + kTreeKey);
        if (k == key) return Word(base, node + kTreeValue);
        // Keys are ordered as unsigned numbers. An equal key has returned above, so going right
        // means the wanted key is larger.
        node = Word(base, node + (key < k ? kTreeLeft : kTreeRight));
    }
    return 0;
}

} // namespace

void NoteModelChange(X86Context& ctx, uint8_t* base) {
    const uint32_t object = ctx.ecx;
    const uint32_t a = Word(base, object + kObjectWantedModelOffset);
    if (a != Word(base, object + kObjectModelIdOffset)) {
        if (const uint32_t model = FindModel(base, a)) {
            const uint32_t count = Word(base, model + kModelElementCountOffset);
            const uint32_t elements = Word(base, model + kModelElementsOffset) + kModelElementsSkip;
            for (uint32_t j = 0; j < count && j < kGuestListNodeLimit; ++j) {
                // The first element whose word is 1 wins, and its index is stored plus 2: with the
                // second element active, j = 1 gives 3. A model without one leaves both object
                // words as they were.
                if (Word(base, elements + kModelElementSize * j) != 1) continue;
                GuestStore<uint32_t>(base, object + kObjectModelIdOffset, a);
                GuestStore<uint32_t>(base, object + kObjectElementOffset, j + 2);
                break;
            }
        }
    }
    // The current id is read again because the takeover above makes both words equal. The flag is
    // therefore 1 only when the wanted model could not be taken over: not found in the map, or
    // without an active element within the limit.
    ModelChangeFlag = a != Word(base, object + kObjectModelIdOffset);
    sub_0x0009C420(ctx, base);
    // Cleared so that later calls of 0x369BB0 on this thread keep their own argument.
    ModelChangeFlag = 0;
}

// While the flag is set, the routine's first argument is replaced on the guest stack by the main
// skeleton's id. That needs both a name entry and a skeleton record for the main skeleton; if one
// is absent, the argument passes through unchanged.
void UseMainSkeletonWhileChanging(X86Context& ctx, uint8_t* base) {
    if (ModelChangeFlag) {
        const uint32_t main = FindMainSkeletonId(base);
        if (main != 0 && main != GuestArg(ctx, base, 0) && FindSkeletonRecord(base, main) != 0)
            GuestStore<uint32_t>(base, ctx.esp + 4, main);
    }
    sub_0x00369BB0(ctx, base);
}

void ResetMotionSafety() {
    for (LogOnce* told : {&gBlocksTold, &gRecordsTold, &gNamesTold, &gTablesTold, &gTreeTold}) told->Reset();
    // This clears the flag of the calling thread alone; other threads keep theirs.
    ModelChangeFlag = 0;
}

// Each address matches the sub_ routine its wrapper calls, so the two have to be changed together.
TW_GUEST_FUNCTION(0x0036FC90, ApplySafeMotionSwap_36FC90)
TW_GUEST_FUNCTION(0x0036E3B0, ApplySafeMotionSwap_36E3B0)
TW_GUEST_FUNCTION(0x00376DC0, ApplySafeMotionSwap_376DC0)
TW_GUEST_FUNCTION(0x00376FE0, ApplySafeMotionSwap_376FE0)
TW_GUEST_FUNCTION(0x00093190, ApplySafeMotionSwap_93190)
TW_GUEST_FUNCTION(0x000934D0, ApplySafeMotionSwap_934D0)
TW_GUEST_FUNCTION(0x00366B60, FillMissingMotionSkeletonIds)
TW_GUEST_FUNCTION(0x0009C420, NoteModelChange)
TW_GUEST_FUNCTION(0x00369BB0, UseMainSkeletonWhileChanging)
