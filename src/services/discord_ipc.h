// A small client of the chat application's local IPC socket: the handshake,
// activity updates, answers to pings and the close frame. Frames are a u32
// opcode, a u32 length (both little-endian) and that many bytes of JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "services/presence_record.h"

enum class IpcOpcode : uint32_t {
    Handshake = 0,
    Frame = 1,
    Close = 2,
    Ping = 3,
    Pong = 4,
};

// The most a frame may carry; a longer one ends the connection unread.
constexpr uint32_t kIpcMaxFrameBytes = 64 * 1024;
// Socket names discord-ipc-0 to discord-ipc-9 are tried in this order.
constexpr int kIpcSocketCount = 10;

// The folder the sockets live in: the first of XDG_RUNTIME_DIR, TMPDIR, TMP
// and TEMP that is set, else the system's temporary folder. Reads the
// environment.
std::string IpcSocketFolder();

// The SET_ACTIVITY command for `record` with `pid` and `nonce`, members of
// empty values left out.
std::string SetActivityJson(const PresenceRecord& record, int64_t pid, uint64_t nonce);

// One connection at a time; all calls on one thread (the presence thread).
// Every failure closes the connection quietly; the next Update tries again.
class DiscordIpcClient {
public:
    explicit DiscordIpcClient(std::string applicationId);
    ~DiscordIpcClient();
    DiscordIpcClient(const DiscordIpcClient&) = delete;
    DiscordIpcClient& operator=(const DiscordIpcClient&) = delete;

    // Reads what arrived (as RunCallbacks), connects when not connected (at
    // most kIpcSocketCount connects, each with the handshake and its READY),
    // then sends the record.
    void Update(const PresenceRecord& record);
    // Reads what arrived without waiting: pings are answered with their
    // payload, a close frame or an oversized or broken frame disconnects.
    void RunCallbacks();
    // Sends a close frame and disconnects.
    void Shutdown();

    bool connected() const { return fd_ >= 0; }
    // Connect calls made so far (for tests).
    int connectAttempts() const { return connectAttempts_; }

private:
    bool Connect();
    bool Send(IpcOpcode op, const std::string& payload);
    bool Read(IpcOpcode& op, std::string& payload);
    void Disconnect();

    std::string applicationId_;
    int fd_ = -1;
    uint64_t nonce_ = 0;
    int connectAttempts_ = 0;
};
