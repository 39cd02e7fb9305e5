#pragma once
// The recent-file list: at most ten paths, most recent first, no two equal when compared
// without regard to letter case.
#include <string>
#include <vector>

class cmcRecent {
  public:
    static constexpr int kMaxCount = 10;

    // Puts path first; an entry equal to it (letter case ignored) is removed, the list is cut to
    // ten.
    void AddTop(const std::string& path);
    // Appends path; an entry equal to it is removed, the list is cut to ten.
    void AddEnd(const std::string& path);
    int Count();
    // The path at index, shortened to its file name when its folder equals folder (letter case
    // ignored, without a trailing delimiter); empty when index is beyond the count.
    std::string Text(int index, const std::string& folder = {});
    // The full path at index, or empty.
    std::string Path(int index) const;
    void Clear() { m_paths.clear(); }

  private:
    void RemoveEqual(const std::string& path);
    void Trim();
    std::vector<std::string> m_paths;
};
