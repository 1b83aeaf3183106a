/*
 * Puts mod files in place of archive members while the game loads them. One hook notes the file
 * name of an archive object, a second lets the game's routine run and then writes the replacement
 * sizes into the member records, and a third answers member reads from what the second stored. A
 * read finds only what ApplyArchiveReplacements has already put in the served map for that object.
 * Voice streams take another way: the member becomes a path entered in RedirectMap, and the stream
 * is started by that path instead of by index.
 */
#include "modloader/archive_serving.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>

#include <absl/container/flat_hash_map.h>

#include "base/log.h"
#include "modloader/archive_name_tables.h"
#include "modloader/archive_replacements.h"
#include "modloader/guest_path_redirect.h"
#include "runtime/guest_call.h"
#include "runtime/guest_function.h"
#include "runtime/guest_memory.h"
#include "runtime/translated_routines.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kLogName = "Mod Loader";

// Both maps under one mutex, never held with RedirectMapMutex, never during
// file access, patching or guest calls.
struct ArchiveMaps {
    std::mutex mutex;
    // Archive object address to normalised file name, for objects that carry no inline name.
    absl::flat_hash_map<uint32_t, std::string> fileNames;
    // Archive object address, then member name hash, to what is served for that member.
    absl::flat_hash_map<uint32_t, absl::flat_hash_map<uint64_t, ServedMember>> served;
};
ArchiveMaps& Maps() {
    static ArchiveMaps maps;
    return maps;
}

// Takes the sum in 64 bits: 0xFFFFFFF0 + 0x20 is compared as 0x100000010, where 32 bits would wrap
// to a harmless-looking 0x10.
bool Reachable(uint64_t address, uint64_t size) {
    return address + size <= kGuestMemorySize;
}

// The NUL-ended text at `address`, at most `limit` bytes, never past guest
// memory.
std::string_view GuestText(const uint8_t* base, uint32_t address, size_t limit) {
    const size_t room = static_cast<size_t>(std::min<uint64_t>(limit, kGuestMemorySize - address));
    const char* text = reinterpret_cast<const char*>(base + address);
    return {text, strnlen(text, room)};
}

std::string_view MemberName(const uint8_t* base, uint64_t record) {
    return GuestText(base, uint32_t(record + loaded_archive::kMemberName), loaded_archive::kMemberNameSize);
}

// The size of the regular file at `path` (not a link), if it is below 4 GiB.
std::optional<uint32_t> ServableFileSize(const fs::path& path) {
    struct stat st {};
    // lstat looks at a link itself, so a link is refused here just as O_NOFOLLOW refuses it in
    // ReadServedFile. The size limit comes from the 32-bit size field of a member record.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (uint64_t(st.st_size) > UINT32_MAX) return std::nullopt;
    return uint32_t(st.st_size);
}

// Reads up to `size` bytes of the file at `path` into `out`; nothing when it
// cannot be opened as a regular file without following a final link.
std::optional<uint32_t> ReadServedFile(const fs::path& path, uint32_t size, uint8_t* out) {
    // O_NONBLOCK lets the open of a FIFO return at once instead of waiting for a writer; the fstat
    // below then turns it away. That test is made on the open descriptor, so it holds for the very
    // file that is read.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return std::nullopt;
    }
    uint32_t done = 0;
    while (done < size) {
        const ssize_t n = read(fd, out + done, size - done);
        // Only an interrupted read is tried again. End of file and other errors both end the loop,
        // and the result is the number of bytes that arrived.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += uint32_t(n);
    }
    close(fd);
    return done;
}

std::string ArchiveNameOf(const uint8_t* base, uint32_t object) {
    // The name inside the object comes first; the remembered one is used only when that is empty.
    // An empty result means that nothing is served for the object.
    const std::string_view inlineName =
        GuestText(base, object + loaded_archive::kInlineName, loaded_archive::kInlineNameMax);
    if (!inlineName.empty()) return NormaliseArchivePath(inlineName);
    ArchiveMaps& maps = Maps();
    std::lock_guard lock(maps.mutex);
    auto it = maps.fileNames.find(object);
    return it == maps.fileNames.end() ? std::string() : it->second;
}

} // namespace

void RememberArchiveFileName(const uint8_t* base, uint32_t object, uint32_t nameAddress) {
    // A null name leaves whatever was remembered for this object in place.
    if (nameAddress == 0) return;
    std::string name = NormaliseArchivePath(GuestText(base, nameAddress, kGuestMemorySize));
    ArchiveMaps& maps = Maps();
    std::lock_guard lock(maps.mutex);
    maps.fileNames[object] = std::move(name);
}

void ApplyArchiveReplacements(uint8_t* base, uint32_t object) {
    if (!HasReplaceEntries || !Reachable(object, loaded_archive::kMemberTable + 4)) return;
    const std::string archive = ArchiveNameOf(base, object);
    const uint32_t table = GuestLoad<uint32_t>(base, object + loaded_archive::kMemberTable);
    absl::flat_hash_map<uint64_t, ServedMember> served;
    if (!archive.empty() && table != 0 && Reachable(table, loaded_archive::kTableCount + 4)) {
        const uint32_t count = GuestLoad<uint32_t>(base, table + loaded_archive::kTableCount);
        // Member indices run up to count + 1, so with a count of 3 the last one is 4. The sum is
        // widened because a count near the 32-bit limit would wrap and end the loop at once.
        for (uint64_t i = loaded_archive::kFirstMember; i < uint64_t(count) + 2; ++i) {
            const uint64_t record = loaded_archive::MemberRecord(table, uint32_t(i));
            if (!Reachable(record, loaded_archive::kMemberRecordSize)) break;
            // The hash of the name is the key here and in ServeArchiveMember; the two must be
            // formed alike or reads will not find their entry.
            const uint64_t key = HashMemberName(MemberName(base, record));
            const ReplaceEntry* replacement = FindArchiveReplacement(archive, key);
            const std::vector<const ReplaceEntry*> additions = CollectTextureAdditions(archive, key);
            const uint32_t sizeField = uint32_t(record + loaded_archive::kMemberSize);
            if (!additions.empty()) {
                const ArchiveMemberView member {
                    GuestLoad<uint32_t>(base, sizeField),
                    GuestLoad<uint32_t>(base, uint32_t(record + loaded_archive::kMemberData)),
                    GuestLoad<uint32_t>(base, uint32_t(record + loaded_archive::kMemberFlags))};
                // The merge sees the member's size as the game loaded it, since the size field is
                // overwritten only afterwards. A null result falls through to the plain
                // replacement below, if there is one.
                if (SharedBytes bytes = PatchTextureDictionary(archive, replacement, base, member, additions)) {
                    const uint32_t size = uint32_t(bytes->size());
                    GuestStore<uint32_t>(base, sizeField, size);
                    served[key] = {replacement ? replacement->path : additions.back()->path, size, std::move(bytes)};
                    continue;
                }
            }
            if (!replacement) continue;
            if (std::optional<uint32_t> size = ServableFileSize(replacement->path)) {
                // The record must give the size of the file that will be served, not of the
                // archive's own member, because ServeArchiveMember later delivers up to that many
                // bytes.
                GuestStore<uint32_t>(base, sizeField, *size);
                served[key] = {replacement->path, *size, nullptr};
            }
        }
    }
    ArchiveMaps& maps = Maps();
    std::lock_guard lock(maps.mutex);
    // The object's entries are swapped as a whole, so an object used again for another archive
    // keeps none of the old ones.
    if (served.empty()) maps.served.erase(object);
    else maps.served[object] = std::move(served);
}

std::optional<uint32_t> ServeArchiveMember(uint8_t* base, uint32_t object, int32_t index, uint32_t destination) {
    // A negative index fails this signed comparison, which makes the unsigned conversions further
    // down sound.
    if (object == 0 || index < int32_t(loaded_archive::kFirstMember) ||
        !Reachable(object, loaded_archive::kMemberTable + 4))
        return std::nullopt;
    const uint32_t owned = GuestLoad<uint32_t>(base, object + loaded_archive::kOwnedBuffer);
    if (owned == 0 && GuestText(base, object, loaded_archive::kInlineNameMax).empty()) return std::nullopt;
    const uint32_t table = GuestLoad<uint32_t>(base, object + loaded_archive::kMemberTable);
    if (table == 0 || !Reachable(table, loaded_archive::kTableCount + 4)) return std::nullopt;
    const uint32_t count = GuestLoad<uint32_t>(base, table + loaded_archive::kTableCount);
    if (uint64_t(index) >= uint64_t(count) + 2) return std::nullopt;
    const uint64_t record = loaded_archive::MemberRecord(table, uint32_t(index));
    if (!Reachable(record, loaded_archive::kMemberRecordSize)) return std::nullopt;
    const std::string_view name = MemberName(base, record);
    const uint64_t key = HashMemberName(name);

    std::optional<ServedMember> copy;
    {
        // The entry is copied out so that the lock is gone before the file is read.
        ArchiveMaps& maps = Maps();
        std::lock_guard lock(maps.mutex);
        if (auto object_ = maps.served.find(object); object_ != maps.served.end())
            if (auto member = object_->second.find(key); member != object_->second.end()) copy = member->second;
    }
    // The whole stored size must fit in guest memory at the destination before the first byte is
    // written.
    if (!copy || !Reachable(destination, copy->size)) return std::nullopt;
    if (copy->data) {
        std::memcpy(base + destination, copy->data->data(), copy->size);
        LogSuccess(kLogName, "Loading merged file: \"{}\"", name);
        return copy->size;
    }
    // Reads at most the size stored when the archive was loaded. A file that has grown since is
    // cut there, and a shorter one returns its smaller count.
    std::optional<uint32_t> read = ReadServedFile(copy->path, copy->size, base + destination);
    if (read) LogSuccess(kLogName, "Loading file: \"{}\"", copy->path.string());
    return read;
}

void ResetArchiveServing() {
    ArchiveMaps& maps = Maps();
    std::lock_guard lock(maps.mutex);
    maps.fileNames.clear();
    maps.served.clear();
}

// ------------------------------------------------------------------ hooks

namespace {
constexpr uint32_t kReadArgumentBytes = 20; // the return slot and four arguments
}

void RememberLoadedFileName(X86Context& ctx, uint8_t* base) {
    // The object and the name are taken before the game's routine runs, because that routine works
    // on the same context and may change ecx and esp.
    RememberArchiveFileName(base, static_cast<uint32_t>(ctx.ecx), GuestArg(ctx, base, 0));
    sub_0x0001F7F0(ctx, base);
}

void ApplyArchiveReplacementsHook(X86Context& ctx, uint8_t* base) {
    // Read first, while esp still points at the caller's return slot; GuestArg would look in the
    // wrong place after the routine has returned. The replacements follow the routine because they
    // need the member table in guest memory.
    const uint32_t object = GuestArg(ctx, base, 0);
    sub_0x0001F360(ctx, base);
    ApplyArchiveReplacements(base, object);
}

void ReadArchiveMemberHook(X86Context& ctx, uint8_t* base) {
    const uint32_t object = static_cast<uint32_t>(ctx.ecx);
    const int32_t index = static_cast<int32_t>(GuestArg(ctx, base, 0));
    const uint32_t destination = GuestArg(ctx, base, 1);
    const uint32_t completion = GuestArg(ctx, base, 2);
    const uint32_t completionValue = GuestArg(ctx, base, 3);
    const std::optional<uint32_t> delivered = ServeArchiveMember(base, object, index, destination);
    // Nothing in ctx has been changed up to here, so the game's own routine sees the call exactly
    // as it was made.
    if (!delivered) {
        sub_0x0001F570(ctx, base);
        return;
    }
    // A served read completes before the hook returns, on a fresh context
    // 16 bytes below the caller's stack.
    if (completion != 0) CallGuestFunction(ctx, base, sub_0x0001F470, {completion, *delivered, completionValue});
    // The caller gets the same byte count as the completion routine; with a null completion this
    // is the only report.
    SetGuestResult(ctx, *delivered);
    // The game's routine did not run, so its return is imitated: it removes the return slot and
    // its arguments, 4 + 4 * 4 = 20 bytes, and an esp of 0x1000 becomes 0x1014.
    ctx.esp += kReadArgumentBytes;
}

// Each address here is also that of the sub_ routine its hook calls, so the game's behaviour stays
// reachable from inside the hook.
TW_GUEST_FUNCTION(0x0001F7F0, RememberLoadedFileName)
TW_GUEST_FUNCTION(0x0001F360, ApplyArchiveReplacementsHook)
TW_GUEST_FUNCTION(0x0001F570, ReadArchiveMemberHook)

namespace {

// The voice language (non-zero: the first voice archive) as the start-up
// hook of the voice set-up writes it, and the guest pointers to the two voice
// archives' names.
constexpr uint32_t kVoiceLanguageWord = 0x0054DD8C;
// This word and the next hold the address of a name, not the name, so RedirectVoiceMember loads
// the address first and then reads the text there.
constexpr uint32_t kVoiceArchiveNameLanguage = 0x0051DDA0;
constexpr uint32_t kVoiceArchiveNameOther = 0x0051DD9C;
// The path buffer and the name-start call below the caller's stack.
constexpr uint32_t kVoicePathBelow = 272;
constexpr uint32_t kVoicePathSize = 256;
constexpr uint32_t kVoiceOpenBelow = 304;
constexpr uint32_t kVoiceOpenWholeFile = 0xFFFFF;

// What the game's wrapper did: the start by index with ebx, esi and edi
// kept on the stack around it.
void StartVoiceByIndex(X86Context& ctx, uint8_t* base, uint32_t stream, uint32_t mode, uint32_t index) {
    // The entry esp is kept in a local because the routine changes ctx.esp; the saved registers
    // are found again through it. They take esp - 4 to esp - 12, and esp - 16 is left as the
    // return slot.
    const uint32_t esp = ctx.esp;
    GuestStore<uint32_t>(base, esp - 4, ctx.ebx);
    GuestStore<uint32_t>(base, esp - 8, ctx.esi);
    GuestStore<uint32_t>(base, esp - 12, ctx.edi);
    ctx.esp = esp - 16;
    // The routine takes its three inputs in registers, not on the stack.
    ctx.esi = stream;
    ctx.ebx = mode;
    ctx.edi = index;
    sub_0x0032A860(ctx, base);
    ctx.ebx = GuestLoad<uint32_t>(base, esp - 4);
    ctx.esi = GuestLoad<uint32_t>(base, esp - 8);
    ctx.edi = GuestLoad<uint32_t>(base, esp - 12);
    // Drops the return slot only; the arguments stay on the stack for the caller to remove.
    ctx.esp = esp + 4;
}

// The replacement path of voice member `index` when a mod replaces it:
// "<archive>/<member>" (RedirectMap holds it afterwards), else empty.
std::string RedirectVoiceMember(const uint8_t* base, uint32_t index) {
    const uint32_t language = GuestLoad<uint32_t>(base, kVoiceLanguageWord);
    const uint32_t nameAddress =
        GuestLoad<uint32_t>(base, language != 0 ? kVoiceArchiveNameLanguage : kVoiceArchiveNameOther);
    if (nameAddress == 0) return {};
    const std::string archive = NormaliseArchivePath(GuestText(base, nameAddress, kGuestMemorySize));
    auto names = ArchiveNameTables.find(archive);
    // The table is in archive order, which is what lets a stream index pick a name. An archive
    // without a table, or whose names could not be read, ends here and plays from the game's own
    // data.
    if (names == ArchiveNameTables.end() || index >= names->second.size()) return {};
    const std::string& member = names->second[index];
    const ReplaceEntry* replacement = FindArchiveReplacement(archive, HashMemberName(member));
    if (!replacement) return {};
    std::string path = archive + "/" + member;
    std::lock_guard lock(RedirectMapMutex);
    // Must be entered before the stream is started by name, since the path stands for the mod's
    // file only through this map.
    RedirectMap[ModLoader::RedirectMapKey(path)] = replacement->path;
    return path;
}

} // namespace

void RedirectVoiceStreamHook(X86Context& ctx, uint8_t* base) {
    const uint32_t stream = GuestArg(ctx, base, 0);
    const uint32_t mode = GuestArg(ctx, base, 1);
    const uint32_t index = GuestArg(ctx, base, 2);
    // Only mode 0 is looked up; other modes start by index as the game would.
    const std::string path = mode == 0 && HasReplaceEntries ? RedirectVoiceMember(base, index) : std::string();
    if (path.empty()) {
        StartVoiceByIndex(ctx, base, stream, mode, index);
        return;
    }
    // With esp at 0x2000 the buffer covers 0x1EF0 up to 0x1FF0, and the call below starts at
    // 0x1ED0. The callee's stack grows down from there, away from the path it is reading.
    const uint32_t buffer = ctx.esp - kVoicePathBelow;
    // Leaves room for the NUL: a path longer than 255 bytes is cut.
    const size_t length = std::min<size_t>(path.size(), kVoicePathSize - 1);
    std::memcpy(base + buffer, path.data(), length);
    base[buffer + length] = 0;
    // A fresh context 304 bytes below the caller's stack: the two arguments
    // above its return slot.
    const uint32_t stackTop = ctx.esp - kVoiceOpenBelow + 12;
    const uint32_t args[] = {0, kVoiceOpenWholeFile};
    X86Context open = PrepareGuestCallAt(ctx, base, stackTop, args);
    // Set on the separate context, so the caller's esi and edi need no saving as they do in
    // StartVoiceByIndex.
    open.esi = stream;
    open.edi = buffer;
    sub_0x0032A920(open, base);
    // Same stack effect as StartVoiceByIndex, so the caller cannot tell which way the stream was
    // started.
    ctx.esp += 4;
}

// Unlike the hooks above, this one never calls the routine at its own address; it does that
// routine's work through one of two others.
TW_GUEST_FUNCTION(0x0032A9A0, RedirectVoiceStreamHook)
