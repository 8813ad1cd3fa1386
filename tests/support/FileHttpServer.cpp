/*
 * A minimal loopback HTTP server for one file. The constructor binds a kernel-chosen port, builds
 * the URL from the file's base name and starts an accept thread; each accepted connection gets its
 * own thread that reads the request headers, rereads the file and sends either all of it or the
 * requested byte range. The destructor sets stop_, joins the accept thread, then joins every
 * client thread, and only then closes the listener.
 */
#include "support/FileHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace orbi::test {

FileHttpServer::FileHttpServer(std::string path, bool ranges) : path_(std::move(path)), ranges_(ranges) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) {
        return;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zeroed port asks the kernel for a free one; getsockname reads it back for the URL.
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 8) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // On any setup failure the listener is closed, url_ stays empty and no thread is started.
        close(listener_);
        listener_ = -1;
        return;
    }
    const size_t slash = path_.rfind('/');
    url_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/" +
           (slash == std::string::npos ? path_ : path_.substr(slash + 1));
    thread_ = std::thread([this] { Run(); });
}

FileHttpServer::~FileHttpServer() {
    // The accept loop polls with a 100 ms timeout, so it sees stop_ within about that long.
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    // Client threads are joined only after the accept thread has ended, so clients_ can no longer
    // grow while this loop runs.
    for (std::thread& t : clients_) {
        t.join();
    }
    if (listener_ >= 0) {
        close(listener_);
    }
}

void FileHttpServer::Run() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        // Timeouts and poll errors both loop back to check stop_ again.
        if (poll(&p, 1, 100) <= 0) {
            continue;
        }
        const int client = accept(listener_, nullptr, nullptr);
        if (client >= 0) {
            // A blocked reader never holds the server up for long.
            timeval timeout{1, 0};
            (void)setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
            (void)setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            clients_.emplace_back([this, client] { Serve(client); });
        }
    }
}

void FileHttpServer::Serve(int client) {
    std::string request;
    char buffer[4096];
    // Reads until the blank line that ends the headers; a connection that closes or times out
    // first is dropped without a reply.
    while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) {
            close(client);
            return;
        }
        request.append(buffer, static_cast<size_t>(n));
    }
    // The file is reread for every request.
    std::ifstream in(path_, std::ios::binary);
    std::vector<char> body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t first = 0;
    // The default span is the whole file; an empty file gives a count of 0 below.
    size_t last = body.empty() ? 0 : body.size() - 1;
    std::ostringstream head;
    const size_t range = request.find("Range: bytes=");
    if (ranges_ && range != std::string::npos) {
        unsigned long long a = 0, b = 0;
        // An open-ended range such as bytes=100- parses one number and keeps last at the end of
        // the file, and an end past the file is clamped there too; a 1000-byte file asked for
        // bytes=100-2000 gets bytes 100-999/1000.
        const int got = std::sscanf(request.c_str() + range, "Range: bytes=%llu-%llu", &a, &b);
        first = static_cast<size_t>(a);
        if (got == 2 && b < body.size()) {
            last = static_cast<size_t>(b);
        }
        // A start at or past the end of the file gets 416 with no body.
        if (first >= body.size()) {
            head << "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            (void)send(client, head.str().data(), head.str().size(), MSG_NOSIGNAL);
            close(client);
            return;
        }
        head << "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " << first << "-" << last << "/"
             << body.size() << "\r\n";
    } else {
        head << "HTTP/1.1 200 OK\r\n";
    }
    if (ranges_) {
        head << "Accept-Ranges: bytes\r\n";
    }
    // The span is inclusive, so bytes=100-199 gives a count of 100.
    const size_t count = body.empty() ? 0 : last - first + 1;
    head << "Content-Type: video/mp4\r\nContent-Length: " << count << "\r\nConnection: close\r\n\r\n";
    const std::string h = head.str();
    // MSG_NOSIGNAL stops a peer that has closed from raising SIGPIPE in the test process.
    bool ok = send(client, h.data(), h.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(h.size());
    // Sends in chunks of up to 64 KiB and stops early on a failed or timed-out send, or on
    // shutdown.
    for (size_t at = first; ok && at < first + count && !stop_;) {
        const ssize_t n =
            send(client, body.data() + at, std::min<size_t>(65536, first + count - at), MSG_NOSIGNAL);
        ok = n > 0;
        at += ok ? static_cast<size_t>(n) : 0;
    }
    close(client);
}

} // namespace orbi::test
