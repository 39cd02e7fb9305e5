#pragma once
// A cell's font as plain data: what the overlay's "Font=" group says. Windows turn it into a
// toolkit font when they draw; the face names the overlay uses are mapped onto faces that a
// Linux desktop has in one place, FontFace.
#include <cstdint>
#include <string>
#include <string_view>

struct cmcCellFont {
    enum Style : uint8_t { kBold = 1, kItalic = 2, kUnderline = 4, kStrikeOut = 8 };
    enum Pitch : uint8_t { kPitchDefault = 0, kPitchFixed = 1, kPitchVariable = 2 };
    static constexpr int kScreenDpi = 96;

    uint8_t charset = 1;  // DEFAULT_CHARSET
    std::string face = "MS Sans Serif";
    uint32_t colour = 0x80000008;  // clWindowText
    int32_t height = -11;          // pixels; negative: character height without leading
    int32_t size = 8;              // points
    uint8_t styles = 0;            // Style bits
    uint8_t pitch = kPitchDefault;

    // Size and height describe the same thing at the screen's resolution: setting one sets
    // the other.
    void SetSize(int32_t points);
    void SetHeight(int32_t pixels);

    // Applies the comma-separated fields of a "Font=" group: character set, face, colour,
    // height, size, styles, pitch. An empty or unknown field leaves its property as it is.
    void ApplyFields(std::string_view fields);

    bool operator==(const cmcCellFont&) const = default;
};

// The installed face that shows a face name of the overlay (DejaVu faces, which every Debian
// desktop has): fixed-pitch names and fixed pitch give the monospaced face, serif names the
// serif face, everything else the sans-serif face.
std::string FontFace(const cmcCellFont& font);
