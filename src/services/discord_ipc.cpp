/*
 * Talks to the chat application over a Unix stream socket, holding at most one connection in
 * `fd_`, where -1 means none. Update first drains waiting frames, then connects if needed and
 * sends the record as SET_ACTIVITY JSON. Send and Read do the framing on top of WriteAll and
 * ReadAll. A failed write in Send closes the connection itself, while a failed Read leaves that to
 * its caller. Replies are not matched to commands: after the handshake, the payload of an incoming
 * Frame is read and dropped.
 */
#include "services/discord_ipc.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <nlohmann/json.hpp>

namespace {

// Short socket timeouts: a stalled peer never holds the presence thread (and
// so StopDiscordPresence) for long.
constexpr int kIoTimeoutMs = 500;

// send may take just part of the buffer, so the loop moves on until nothing is left; a call
// interrupted by a signal is repeated. MSG_NOSIGNAL turns a write to a closed peer into an error
// return, where SIGPIPE would by default end the process.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = recv(fd, data, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false; // closed, or the timeout passed
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void PutLe32(char* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t GetLe32(const char* in) {
    uint32_t v = 0;
    // The cast to uint8_t comes first because char may be signed, and a negative one would spread
    // its sign into the higher bytes. Bytes 02 01 00 00 give 0x102, or 258.
    for (int i = 0; i < 4; ++i) v |= uint32_t {static_cast<uint8_t>(in[i])} << (8 * i);
    return v;
}

} // namespace

std::string IpcSocketFolder() {
    // A variable set to an empty string is passed over like an unset one.
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"})
        if (const char* value = std::getenv(name); value && *value) return value;
    return "/tmp";
}

std::string SetActivityJson(const PresenceRecord& record, int64_t pid, uint64_t nonce) {
    nlohmann::json activity = nlohmann::json::object();
    if (!record.state.empty()) activity["state"] = record.state;
    if (!record.details.empty()) activity["details"] = record.details;
    if (record.startTimestamp != 0) activity["timestamps"] = {{"start", record.startTimestamp}};
    if (!record.largeImageKey.empty()) activity["assets"] = {{"large_image", record.largeImageKey}};
    nlohmann::json command = {
        {"cmd", "SET_ACTIVITY"},
        {"args", {{"pid", pid}, {"activity", activity}}},
        {"nonce", std::to_string(nonce)},
    };
    return command.dump();
}

DiscordIpcClient::DiscordIpcClient(std::string applicationId) : applicationId_(std::move(applicationId)) {
}

DiscordIpcClient::~DiscordIpcClient() {
    Disconnect();
}

bool DiscordIpcClient::Connect() {
    const std::filesystem::path folder = IpcSocketFolder();
    for (int i = 0; i < kIpcSocketCount; ++i) {
        const std::string path = (folder / ("discord-ipc-" + std::to_string(i))).string();
        sockaddr_un address {};
        // The path must fit together with its closing zero, which the memcpy below copies too.
        if (path.size() >= sizeof address.sun_path) continue;
        // Only a socket of this user: another user's socket could read or
        // answer in the client's place.
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != getuid()) continue;
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        // 500 * 1000 is 500000 microseconds. This field must stay below one million, so a timeout
        // of a second or more has to use the seconds field.
        timeval timeout {0, kIoTimeoutMs * 1000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ++connectAttempts_;
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            continue;
        }
        // Send and Read work on `fd_`, so it is set before the handshake. From here the result is
        // final for this call: if the handshake fails, the sockets with higher numbers are not
        // tried.
        fd_ = fd;
        const nlohmann::json hello = {{"v", 1}, {"client_id", applicationId_}};
        IpcOpcode op {};
        std::string payload;
        if (Send(IpcOpcode::Handshake, hello.dump()) && Read(op, payload) && op == IpcOpcode::Frame) {
            // With exceptions turned off, text that is not JSON gives a discarded value, which
            // is_object refuses.
            const nlohmann::json ready = nlohmann::json::parse(payload, nullptr, false);
            if (ready.is_object() && ready.value("evt", "") == "READY") return true;
        }
        Disconnect();
        return false;
    }
    return false;
}

bool DiscordIpcClient::Send(IpcOpcode op, const std::string& payload) {
    if (fd_ < 0 || payload.size() > kIpcMaxFrameBytes) return false;
    char header[8];
    PutLe32(header, static_cast<uint32_t>(op));
    PutLe32(header + 4, static_cast<uint32_t>(payload.size()));
    std::string frame(header, sizeof header);
    frame += payload;
    if (WriteAll(fd_, frame.data(), frame.size())) return true;
    // Part of the frame may already be out, and the peer would then take the next header for the
    // rest of it, so the connection is given up.
    Disconnect();
    return false;
}

bool DiscordIpcClient::Read(IpcOpcode& op, std::string& payload) {
    char header[8];
    if (fd_ < 0 || !ReadAll(fd_, header, sizeof header)) return false;
    const uint32_t length = GetLe32(header + 4);
    // Checked before anything is allocated for it.
    if (length > kIpcMaxFrameBytes) return false;
    op = static_cast<IpcOpcode>(GetLe32(header));
    payload.assign(length, '\0');
    return length == 0 || ReadAll(fd_, payload.data(), length);
}

void DiscordIpcClient::Disconnect() {
    if (fd_ < 0) return;
    close(fd_);
    fd_ = -1;
}

void DiscordIpcClient::Update(const PresenceRecord& record) {
    // A peer that closed since the last pass is noticed here, so this pass
    // connects again instead of writing into the closed socket.
    RunCallbacks();
    if (fd_ < 0 && !Connect()) return;
    Send(IpcOpcode::Frame, SetActivityJson(record, getpid(), ++nonce_));
}

void DiscordIpcClient::RunCallbacks() {
    while (fd_ >= 0) {
        pollfd p {fd_, POLLIN, 0};
        // A timeout of 0 makes this a check without waiting. A hang-up also counts as ready: recv
        // then returns 0, Read fails and the connection is closed below.
        if (poll(&p, 1, 0) <= 0) return;
        IpcOpcode op {};
        std::string payload;
        if (!Read(op, payload)) {
            Disconnect();
            return;
        }
        switch (op) {
        case IpcOpcode::Ping: Send(IpcOpcode::Pong, payload); break;
        case IpcOpcode::Close: Disconnect(); break;
        case IpcOpcode::Handshake:
        case IpcOpcode::Frame:
        case IpcOpcode::Pong: break;  // answers to our commands: nothing to do
        default: Disconnect(); break; // not this protocol
        }
    }
}

void DiscordIpcClient::Shutdown() {
    if (fd_ < 0) return;
    Send(IpcOpcode::Close, nlohmann::json({{"v", 1}, {"client_id", applicationId_}}).dump());
    Disconnect();
}
