// A small HTTPS server on 127.0.0.1 for tests of the update check: a
// certificate it makes with the openssl tool (for the name 127.0.0.1, valid
// a day), one connection at a time on its own thread, and an answer the test
// chooses per request path. Nothing leaves the loopback.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Makes a self-signed certificate for 127.0.0.1 in `folder` as
// `name`.pem and `name`.key; true when the openssl tool made both.
inline bool MakeLoopbackCertificate(const std::filesystem::path& folder, const std::string& name) {
    const std::string cert = (folder / (name + ".pem")).string();
    const std::string key = (folder / (name + ".key")).string();
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                                "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
                                key + "' -out '" + cert + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 && std::filesystem::exists(cert) && std::filesystem::exists(key);
}

// A port on 127.0.0.1 that nothing listens on (bound, then closed).
inline int ClosedLoopbackPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

class HttpsFake {
public:
    struct Request {
        std::string path;
        std::string head; // the request line and headers as received
    };
    struct Answer {
        int status = 200;
        std::string body;
        std::string location; // a Location header when not empty
        bool stall = false;   // accept, never answer (the socket stays open until Stop)
    };
    static Answer Reply(int status, std::string body, std::string location = "") {
        Answer a;
        a.status = status;
        a.body = std::move(body);
        a.location = std::move(location);
        return a;
    }
    static Answer Stall() {
        Answer a;
        a.stall = true;
        return a;
    }
    using Handler = std::function<Answer(const std::string& path)>;

    HttpsFake(const std::filesystem::path& cert, const std::filesystem::path& key, Handler handler)
        : handler_(std::move(handler)) {
        signal(SIGPIPE, SIG_IGN); // a client that gave up must not end the test
        ctx_ = SSL_CTX_new(TLS_server_method());
        if (!ctx_ || SSL_CTX_use_certificate_chain_file(ctx_, cert.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx_, key.c_str(), SSL_FILETYPE_PEM) != 1)
            throw std::runtime_error("the fake server's certificate did not load");
        listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listen_, 16) != 0)
            throw std::runtime_error("the fake server cannot listen");
        socklen_t len = sizeof a;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~HttpsFake() {
        stop_ = true;
        thread_.join();
        close(listen_);
        SSL_CTX_free(ctx_);
    }
    HttpsFake(const HttpsFake&) = delete;
    HttpsFake& operator=(const HttpsFake&) = delete;

    int port() const { return port_; }
    std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
    // TCP connections accepted so far (a refused TLS handshake counts too).
    int connections() const { return connections_.load(); }
    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void Serve() {
        while (!stop_) {
            pollfd p {listen_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            ++connections_;
            Handle(fd);
            close(fd);
        }
    }
    // Waits until the test ends, the peer hangs up or `fd` has data.
    bool WaitReadable(int fd) {
        while (!stop_) {
            pollfd p {fd, POLLIN, 0};
            int n = poll(&p, 1, 50);
            if (n > 0) return true;
        }
        return false;
    }
    void Handle(int fd) {
        SSL* ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, fd);
        if (!WaitReadable(fd) || SSL_accept(ssl) != 1) {
            ERR_clear_error();
            SSL_free(ssl);
            return;
        }
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            if (SSL_pending(ssl) == 0 && !WaitReadable(fd)) break;
            int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0) break;
            head.append(buffer, n);
        }
        Request request;
        request.head = head;
        const size_t sp = head.find(' ');
        if (sp != std::string::npos) request.path = head.substr(sp + 1, head.find(' ', sp + 1) - sp - 1);
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        const Answer answer = handler_(request.path);
        if (answer.stall) {
            // Hold the connection without a word until the test ends.
            bool open = true;
            while (!stop_) {
                if (open && WaitReadable(fd)) open = SSL_read(ssl, buffer, sizeof buffer) > 0;
                else std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        } else {
            std::string out =
                "HTTP/1.1 " + std::to_string(answer.status) + " Fake\r\nContent-Type: application/json\r\n";
            if (!answer.location.empty()) out += "Location: " + answer.location + "\r\n";
            out += "Content-Length: " + std::to_string(answer.body.size()) + "\r\nConnection: close\r\n\r\n";
            out += answer.body;
            for (size_t at = 0; at < out.size();) {
                int n = SSL_write(ssl, out.data() + at, static_cast<int>(std::min<size_t>(out.size() - at, 16384)));
                if (n <= 0) break;
                at += n;
            }
            SSL_shutdown(ssl);
        }
        ERR_clear_error();
        SSL_free(ssl);
    }

    SSL_CTX* ctx_ = nullptr;
    Handler handler_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_ {false};
    std::atomic<int> connections_ {0};
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::thread thread_;
};
