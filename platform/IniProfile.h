#pragma once
// An INI profile file with private-profile semantics: sections in brackets, "key=value" lines,
// section and key names compared without letter case, values of at most 255 characters with
// trailing blanks stripped. Every write goes to disk at once, atomically; lines the reader does
// not understand (comments, stray text) are kept as they are.
#include <string>
#include <vector>

namespace platform {

class IniProfile {
  public:
    static constexpr size_t kMaxValue = 255;

    explicit IniProfile(std::string path);

    // The value, or def when the section or key is missing.
    std::string read(const std::string& section, const std::string& key,
                     const std::string& def = {}) const;
    bool contains(const std::string& section, const std::string& key) const;
    // Sets the value (cut to 255 characters) and writes the file. False when it cannot be written;
    // the file on disk is then unchanged.
    bool write(const std::string& section, const std::string& key, const std::string& value);
    // Reads the file again from disk.
    void reload();

    const std::string& path() const { return m_path; }
    const std::string& lastError() const { return m_error; }

    // The folder for a program's profile: the program's own folder when it is writable, else
    // the per-user config folder ($XDG_CONFIG_HOME or ~/.config), created when needed.
    static std::string profileFolder(const std::string& programFolder);

  private:
    struct Line {
        std::string text;     // the line as read, for lines kept verbatim
        std::string section;  // for section headers
        std::string key;      // for key lines
        std::string value;
        enum Kind { Other, Section, Key } kind = Other;
    };
    int findSection(const std::string& section) const;
    int findKey(int sectionLine, const std::string& key) const;
    std::string render() const;

    std::string m_path;
    std::vector<Line> m_lines;
    std::string m_error;
};

}  // namespace platform
