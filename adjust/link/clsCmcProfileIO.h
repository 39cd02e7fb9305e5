#pragma once
// Typed reads and writes of the adjust utility's profile file: an INI file with private-profile
// semantics (section, key, a value of at most 255 characters, trailing blanks stripped).
//
// The type of the value handed in decides its text form:
//   integers (8, 16, 32 bit), float, double   the usual decimal text
//   std::string                               as is
//   bool                                      "1" or "0"; reading "0" is false, any other text true
//   ProfileDateTime                           "yyyy.mm.dd-hh:mm:ss"
// Any other type is refused: saveData and loadData then answer false and touch nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

struct ProfileDateTime {
    int16_t year = 1899;
    uint8_t month = 12;
    uint8_t day = 30;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    bool operator==(const ProfileDateTime&) const = default;
};

class clsCmcProfileIO {
  public:
    // File name; "Profile.INI" until set.
    const std::string& Name() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }
    // Folder, always ending in a slash.
    const std::string& Path() const { return m_path; }
    void setPath(const std::string& folder);
    // Section used by every read and write.
    const std::string& Section() const { return m_section; }
    void setSection(const std::string& section) { m_section = section; }

    // Path = the program's folder, or the per-user config folder when the program's folder is
    // not writable. programFolder defaults to the running executable's folder.
    void SetCurrentPath(const std::string& programFolder = {});
    // The full file name.
    std::string GetMyProfile() const { return m_path + m_name; }

    // Writes value under Section/key. False when the type is not supported or the file could
    // not be written.
    template <class T>
    bool saveData(const std::string& key, const T& value) {
        if constexpr (kSupported<T>)
            return writeText(key, toText(value));
        else
            return false;
    }
    bool saveData(const std::string& key, const char* value) {
        return saveData(key, std::string(value));
    }

    // Reads Section/key into value, with the current value as default. False when the type is
    // not supported, when no text was obtained, or when the text does not convert; value is then
    // unchanged.
    template <class T>
    bool loadData(const std::string& key, T& value) {
        if constexpr (kSupported<T>)
            return loadWithDefault(key, value, value);
        else
            return false;
    }
    // As above with an explicit default, which must have the same type as value.
    template <class T, class D>
    bool loadData(const std::string& key, T& value, const D& defaultValue) {
        if constexpr (kSupported<T> && std::is_same_v<T, D>)
            return loadWithDefault(key, value, defaultValue);
        else
            return false;
    }

    // Text forms, public for the table tests.
    static std::string toText(bool v) { return v ? "1" : "0"; }
    static std::string toText(uint8_t v) { return std::to_string(v); }
    static std::string toText(int16_t v) { return std::to_string(v); }
    static std::string toText(int32_t v) { return std::to_string(v); }
    static std::string toText(float v);
    static std::string toText(double v);
    static std::string toText(const std::string& v) { return v; }
    static std::string toText(const ProfileDateTime& v);

    static bool fromText(const std::string& s, bool& v);
    static bool fromText(const std::string& s, uint8_t& v);
    static bool fromText(const std::string& s, int16_t& v);
    static bool fromText(const std::string& s, int32_t& v);
    static bool fromText(const std::string& s, float& v);
    static bool fromText(const std::string& s, double& v);
    static bool fromText(const std::string& s, std::string& v);
    static bool fromText(const std::string& s, ProfileDateTime& v);

  private:
    template <class T>
    static constexpr bool kSupported =
        std::is_same_v<T, bool> || std::is_same_v<T, uint8_t> || std::is_same_v<T, int16_t> ||
        std::is_same_v<T, int32_t> || std::is_same_v<T, float> || std::is_same_v<T, double> ||
        std::is_same_v<T, std::string> || std::is_same_v<T, ProfileDateTime>;

    template <class T>
    bool loadWithDefault(const std::string& key, T& value, const T& def) {
        const std::optional<std::string> text = readText(key, toText(def));
        T converted{};
        if (!text || !fromText(*text, converted)) return false;
        value = converted;
        return true;
    }

    bool writeText(const std::string& key, const std::string& text);
    // The stored text, or def when the key is missing; empty when nothing was obtained.
    std::optional<std::string> readText(const std::string& key, const std::string& def) const;

    std::string m_name = "Profile.INI";
    std::string m_path;
    std::string m_section;
};
