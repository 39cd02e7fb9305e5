/*
 * Keeps the recent paths in a vector, newest first: each add removes any entry equal with letter
 * case ignored, inserts, then cuts the list to kMaxCount, so it never holds duplicates or more
 * than ten paths. Text shows an entry as its bare file name when its folder matches the one given.
 */
#include "clone/shell/cmcRecent.h"

#include <strings.h>

namespace {

bool SameText(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::string WithoutTrailingDelimiter(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

void cmcRecent::RemoveEqual(const std::string& path) {
    std::erase_if(m_paths, [&](const std::string& p) { return SameText(p, path); });
}

void cmcRecent::Trim() {
    // Cuts from the end: AddEnd on a full list drops the new path, AddTop drops the oldest.
    if (m_paths.size() > static_cast<size_t>(kMaxCount)) m_paths.resize(kMaxCount);
}

void cmcRecent::AddTop(const std::string& path) {
    RemoveEqual(path);
    m_paths.insert(m_paths.begin(), path);
    Trim();
}

void cmcRecent::AddEnd(const std::string& path) {
    RemoveEqual(path);
    m_paths.push_back(path);
    Trim();
}

int cmcRecent::Count() {
    Trim();
    return static_cast<int>(m_paths.size());
}

std::string cmcRecent::Path(int index) const {
    if (index < 0 || index >= static_cast<int>(m_paths.size())) return {};
    return m_paths[static_cast<size_t>(index)];
}

std::string cmcRecent::Text(int index, const std::string& folder) {
    if (index < 0 || index >= Count()) return {};
    const std::string& path = m_paths[static_cast<size_t>(index)];
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return path;
    const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
    if (!folder.empty() &&
        SameText(WithoutTrailingDelimiter(dir), WithoutTrailingDelimiter(folder))) {
        return path.substr(slash + 1);
    }
    return path;
}
