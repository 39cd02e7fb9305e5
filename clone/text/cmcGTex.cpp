/*
 * Reads overlay tables from one file without loading it: Find searches the index built so far and
 * otherwise runs IndexStep, which reads one line at m_scanPosition and adds an entry for each
 * header. GetText walks from the entry's cursor, or its first line, through ReadCachedLine, which
 * serves lines by byte offset before reading the file. m_position is the read position shared by
 * both paths; m_filePosition tracks the stream so a seek happens only when they differ.
 */
#include "clone/text/cmcGTex.h"

#include "platform/Messages.h"

namespace {

constexpr int kLineBuffer = 8192;  // one read takes at most 8191 bytes plus the terminating zero
const char* const kEndKey = "End_Of_Ovl";

bool IsHeader(const std::string& line) {
    // A "#" alone on its line is no header, nor is a final "#" without a line end.
    return line.size() >= 2 && line[0] == '#' && line[1] != '\n';
}

cmcGTex* g_text = nullptr;
cmcHelpGTex* g_help = nullptr;

}  // namespace

cmcGTex::cmcGTex() = default;

cmcGTex::~cmcGTex() {
    if (m_file) std::fclose(m_file);
}

bool cmcGTex::SetFile(const std::string& fileName) {
    if (m_sourceKind != 0) return false;
    m_fileName = fileName;
    m_sourceKind = 2;
    return true;
}

bool cmcGTex::Open() {
    if (m_open) return true;
    if (m_fileName.empty()) return false;
    m_file = std::fopen(m_fileName.c_str(), "rb");
    m_open = m_file != nullptr;
    m_filePosition = 0;
    return m_open;
}

bool cmcGTex::ReadRawLine(std::string& out) {
    out.clear();
    // Seeking drops the stream's buffer: seek only when the stream is elsewhere.
    if (m_filePosition != m_position) {
        if (std::fseek(m_file, m_position, SEEK_SET) != 0) return false;
        m_filePosition = m_position;
    }
    long consumed = 0;
    int c = 0;
    // A line longer than 8191 bytes is split; the rest comes back as the next line.
    while (consumed < kLineBuffer - 1 && (c = getc_unlocked(m_file)) != EOF) {
        ++consumed;
        out += static_cast<char>(c);
        if (c == '\n') break;
    }
    m_filePosition += consumed;
    if (consumed == 0) return false;
    m_position += consumed;
    ++m_fileLineReads;
    // CR LF reads as LF.
    if (out.size() >= 2 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\r') {
        out.erase(out.size() - 2, 1);
    }
    return true;
}

bool cmcGTex::ReadCachedLine(std::string& out) {
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
        if (it->offset == m_position) {
            out = it->text;
            m_position += it->consumed;  // the stream is repositioned at the next file read
            // A hit moves to the front, so the line evicted at 64 is the least recently used.
            m_cache.splice(m_cache.begin(), m_cache, it);
            return true;
        }
    }
    const long start = m_position;
    if (!ReadRawLine(out)) return false;
    if (static_cast<int>(m_cache.size()) >= kCacheLines) m_cache.pop_back();
    m_cache.push_front(CachedLine{start, m_position - start, out});
    return true;
}

bool cmcGTex::IndexStep() {
    if (!Open()) {
        m_moreToScan = false;
        return false;
    }
    // The scan keeps its own position, so text reads between steps do not move where indexing
    // resumes.
    m_position = m_scanPosition;
    std::string line;
    if (!ReadRawLine(line)) {
        m_moreToScan = false;
        return false;
    }
    m_scanPosition = m_position;
    if (!IsHeader(line)) return false;
    std::string key = line.substr(1);
    if (!key.empty() && key.back() == '\n') key.pop_back();
    m_index.push_back(Entry{key, m_position, 0, m_position});
    if (key == kEndKey) m_moreToScan = false;
    return true;
}

cmcGTex::Entry* cmcGTex::Find(const std::string& key) {
    int i = 0;
    for (auto it = m_index.begin(); it != m_index.end(); ++it, ++i) {
        if (it->key != key) continue;
        // Keys within the first ten entries stay put, so the front is not reordered on every
        // lookup.
        if (i > kMoveToFrontDepth) m_index.splice(m_index.begin(), m_index, it);
        return &*it;
    }
    while (m_moreToScan) {
        // Only the newest entry needs comparing; once the end key or end of file stops the scan, a
        // missing key costs no further reading.
        if (IndexStep() && m_index.back().key == key) return &m_index.back();
    }
    return nullptr;
}

bool cmcGTex::HasKey(const std::string& key) {
    return Find(key) != nullptr;
}

std::string cmcGTex::GetText(const std::string& key, int line) {
    Entry* e = Find(key);
    if (!e || !m_open) Fail(key);
    if (line < 0) line = 0;
    int at = e->cursorLine;
    m_position = e->cursorOffset;
    if (line < at) {
        at = 0;
        m_position = e->firstLine;
    }
    std::string text;
    for (; at <= line; ++at) {
        if (!ReadCachedLine(text)) Fail(key);
    }
    e->cursorLine = line + 1;
    e->cursorOffset = m_position;
    if (const auto nl = text.find('\n'); nl != std::string::npos) text.resize(nl);
    return text;
}

std::string cmcGTex::GetTextBlock(const std::string& key) {
    std::string block;
    for (int n = 0;; ++n) {
        std::string line = GetText(key, n);
        // The check runs before trimming, so an indented "#" line does not end the block.
        if (!line.empty() && line[0] == '#') break;
        const auto b = line.find_first_not_of(" \t\r");
        const auto e = line.find_last_not_of(" \t\r");
        line = b == std::string::npos ? std::string() : line.substr(b, e - b + 1);
        if (n > 0) block += '\n';
        block += line;
    }
    return block;
}

void cmcGTex::Fail(const std::string& key) {
    platform::fatalError("GTEX Error !\nThe index '" + key + "' was not found.");
}

void RegisterGTex(cmcGTex* table) {
    g_text = table;
}
void RegisterHelpGTex(cmcHelpGTex* table) {
    g_help = table;
}

cmcGTex& GTex() {
    if (g_text) return *g_text;
    static cmcGTex fallback;
    return fallback;
}

cmcHelpGTex& HelpGTex() {
    if (g_help) return *g_help;
    static cmcHelpGTex fallback;
    return fallback;
}
