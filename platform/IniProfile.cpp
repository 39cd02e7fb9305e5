/*
 * Keeps an INI file in memory as a list of lines, one Line per file line, and saves it through
 * writeFileAtomically. reload sorts each line into a section header, a key line or other text,
 * keeping the raw text. render writes raw text back unchanged and rebuilds only lines whose text
 * is empty. write edits the list, renders and saves it, and restores the earlier list when saving
 * fails, so memory and disk agree. Lookups scan the list in order, so the first matching section
 * and key win.
 */
#include "platform/IniProfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/AtomicFile.h"

namespace platform {

namespace {

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    // Leading spaces and tabs are removed, but a carriage return is removed only at the end.
    return s.substr(b, e - b);
}

bool sameName(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// The value as it reads back from the file: one line, no surrounding blanks, at most 255
// characters.
std::string cleanValue(std::string v) {
    for (char& c : v) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    v = trim(v);
    // The value is trimmed again after the cut, since cutting at 255 can leave a blank at the end.
    if (v.size() > IniProfile::kMaxValue) v.resize(IniProfile::kMaxValue);
    return trim(v);
}

}  // namespace

IniProfile::IniProfile(std::string path) : m_path(std::move(path)) {
    reload();
}

void IniProfile::reload() {
    m_lines.clear();
    // A file that is missing or cannot be opened reads as empty, and the first successful write
    // creates it.
    std::ifstream in(m_path, std::ios::binary);
    std::string raw;
    while (std::getline(in, raw)) {
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        Line l;
        l.text = raw;
        const std::string t = trim(raw);
        // "[ Main ]" gives the section "Main"; a line starting with ';' is a comment even when it
        // holds '='.
        if (t.size() >= 2 && t.front() == '[' && t.find(']') != std::string::npos) {
            l.kind = Line::Section;
            l.section = trim(t.substr(1, t.find(']') - 1));
        } else if (!t.empty() && t[0] != ';' && t.find('=') != std::string::npos) {
            l.kind = Line::Key;
            const auto eq = t.find('=');
            l.key = trim(t.substr(0, eq));
            l.value = cleanValue(trim(t.substr(eq + 1)));
        }
        // Blank lines and comments are kept as Other with their text, so render reproduces them.
        m_lines.push_back(std::move(l));
    }
}

int IniProfile::findSection(const std::string& section) const {
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == Line::Section && sameName(m_lines[i].section, section))
            return static_cast<int>(i);
    }
    return -1;
}

int IniProfile::findKey(int sectionLine, const std::string& key) const {
    // The search stops at the next section header, so a key under a second header with the same
    // name is never found.
    for (size_t i = static_cast<size_t>(sectionLine) + 1; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == Line::Section) break;
        if (m_lines[i].kind == Line::Key && sameName(m_lines[i].key, key))
            return static_cast<int>(i);
    }
    return -1;
}

std::string IniProfile::read(const std::string& section, const std::string& key,
                             const std::string& def) const {
    const int s = findSection(section);
    // The default is cleaned like a stored value, so it reads back as it would after being
    // written.
    if (s < 0) return cleanValue(def);
    const int k = findKey(s, key);
    return k < 0 ? cleanValue(def) : m_lines[static_cast<size_t>(k)].value;
}

bool IniProfile::contains(const std::string& section, const std::string& key) const {
    const int s = findSection(section);
    return s >= 0 && findKey(s, key) >= 0;
}

std::string IniProfile::render() const {
    std::ostringstream out;
    for (const Line& l : m_lines) {
        // Lines as read are written back as they were; only new and changed lines are built.
        if (!l.text.empty()) {
            out << l.text << '\n';
            continue;
        }
        switch (l.kind) {
            case Line::Section:
                out << '[' << l.section << "]\n";
                break;
            case Line::Key:
                out << l.key << '=' << l.value << '\n';
                break;
            case Line::Other:
                out << '\n';
                break;
        }
    }
    return out.str();
}

bool IniProfile::write(const std::string& section, const std::string& key,
                       const std::string& value) {
    const auto before = m_lines;
    Line kl;
    kl.kind = Line::Key;
    kl.key = key;
    kl.value = cleanValue(value);
    int s = findSection(section);
    if (s < 0) {
        Line sl;
        sl.kind = Line::Section;
        sl.section = section;
        m_lines.push_back(sl);
        m_lines.push_back(kl);
    } else if (int k = findKey(s, key); k >= 0) {
        m_lines[static_cast<size_t>(k)].value = kl.value;
        // Clearing the text makes render rebuild this line as key=value, keeping the key name as
        // spelled in the file.
        m_lines[static_cast<size_t>(k)].text.clear();
    } else {
        // After the section's last key line.
        size_t at = static_cast<size_t>(s) + 1;
        // With no keys in the section, the new line goes right after the header; otherwise it goes
        // after the last key, ahead of any comments or blank lines that follow.
        for (size_t i = at; i < m_lines.size() && m_lines[i].kind != Line::Section; ++i) {
            if (m_lines[i].kind == Line::Key) at = i + 1;
        }
        m_lines.insert(m_lines.begin() + static_cast<long>(at), kl);
    }
    if (!writeFileAtomically(m_path, render(), &m_error)) {
        // The list is restored so that memory matches the file, which the atomic write left
        // unchanged.
        m_lines = before;
        return false;
    }
    return true;
}

std::string IniProfile::profileFolder(const std::string& programFolder) {
    if (access(programFolder.c_str(), W_OK) == 0) return programFolder;
    std::string base;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        base = x;
    else if (const char* h = std::getenv("HOME"); h && *h)
        base = std::string(h) + "/.config";
    else
        base = "/tmp";
    const std::string dir = base + "/Vexa";
    // The mkdir results are not checked; a folder that already exists is fine.
    mkdir(base.c_str(), 0700);
    mkdir(dir.c_str(), 0700);
    return dir;
}

}  // namespace platform
