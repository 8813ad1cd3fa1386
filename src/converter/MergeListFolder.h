// The concat list of one merge, in a private folder (mkdtemp, 0700) of the user's temporary folder, so
// that no other user can read, replace or pre-create it. One "file '<path>'" line per input in merge
// order, a quote inside a path written as '\''. Remove() (or the destructor) deletes the list and the
// folder.
#pragma once

#include <string>
#include <vector>

namespace orbi::converter {

class MergeListFolder {
public:
    MergeListFolder() = default;
    ~MergeListFolder();
    MergeListFolder(const MergeListFolder&) = delete;
    MergeListFolder& operator=(const MergeListFolder&) = delete;

    // Creates the folder and writes the list; false with `error` set when either fails (nothing is
    // left behind then). `temporaryFolder` empty: the user's temporary folder.
    [[nodiscard]] bool Create(const std::vector<std::string>& paths, std::string& error,
                              const std::string& temporaryFolder = {});
    const std::string& ListPath() const { return m_list; }
    const std::string& FolderPath() const { return m_dir; }
    void Remove();

private:
    std::string m_dir;
    std::string m_list;
};

} // namespace orbi::converter
