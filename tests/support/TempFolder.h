// A fresh private folder (0700, mkdtemp) under $TMPDIR (default /tmp) for one test or benchmark run,
// removed with everything in it by the destructor. Path() is empty when it could not be made.
#pragma once

#include <string>
#include <vector>

namespace orbi::test {

class TempFolder {
public:
    // `prefix` names the folder ("orbi-convert" gives /tmp/orbi-convert-XXXXXX).
    explicit TempFolder(const std::string& prefix = "orbi-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    // Names of the entries in the folder, sorted.
    std::vector<std::string> List() const;

private:
    std::string path_;
};

} // namespace orbi::test
