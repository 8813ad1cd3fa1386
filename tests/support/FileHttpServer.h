// Serves one file over HTTP on 127.0.0.1 for stream tests: every GET gets the whole file (200),
// or, when ranges are on, the asked byte range (206) as a server with seek support does.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace orbi::test {

class FileHttpServer {
public:
    // Listens on a free port; Url() is empty when the socket could not be opened.
    FileHttpServer(std::string path, bool ranges);
    ~FileHttpServer();
    FileHttpServer(const FileHttpServer&) = delete;
    FileHttpServer& operator=(const FileHttpServer&) = delete;

    // "http://127.0.0.1:PORT/NAME" where NAME is the file's name.
    const std::string& Url() const { return url_; }

private:
    void Run();
    void Serve(int client);

    std::string path_;
    bool ranges_;
    int listener_ = -1;
    std::string url_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<std::thread> clients_; // only the accepting thread adds to it
};

} // namespace orbi::test
