#pragma once
// Overlay text tables. Every user-visible text of the cloning program is looked up by key in an
// overlay file beside the executable: the text overlay through cmcGTex, the help overlay through
// cmcHelpGTex. Both are read lazily: the index grows only as far as the keys asked for, keys found
// deep in the index move to its front, each key keeps a read cursor, and the last 64 lines read
// are cached by their byte offset.
//
// File format: text lines (Windows-1252). A line "#Key" (a "#" followed by at least one byte other
// than the line end) opens the entry Key; the lines after it, up to the next header, are its lines
// 0, 1, 2, ... The header "#End_Of_Ovl" ends the indexing: no header after it is found.
//
// A missing key, a file that cannot be opened, or a line past the end of the file is a fatal
// error: "GTEX Error !\nThe index '<key>' was not found." in a box captioned with the executable's
// file name, then exit status 3.
#include <cstdint>
#include <cstdio>
#include <list>
#include <string>

class cmcGTex {
  public:
    cmcGTex();
    virtual ~cmcGTex();
    cmcGTex(const cmcGTex&) = delete;
    cmcGTex& operator=(const cmcGTex&) = delete;

    // Names the file; accepted once. False when the table already has a source.
    bool SetFile(const std::string& fileName);
    // Line n (from 0) of the entry named key, without its line end. Reading goes on past the
    // entry's last line into the lines that follow in the file.
    std::string GetText(const std::string& key, int line = 0);
    // All lines of key, each trimmed, joined by line feeds, up to the first line that begins
    // with "#" (the next entry's header, or a closing "#" line).
    std::string GetTextBlock(const std::string& key);

    // Whether the key exists (indexing as needed), without failing when it does not.
    bool HasKey(const std::string& key);

    const std::string& FileName() const { return m_fileName; }

    static constexpr int kCacheLines = 64;
    static constexpr int kMoveToFrontDepth = 10;

    // For tests and benchmarks: how many lines were read from the file rather than the cache.
    uint64_t FileLineReads() const { return m_fileLineReads; }

  private:
    // One key of the index: where its lines start, and where reading it stopped last.
    struct Entry {
        std::string key;
        long firstLine = 0;
        int cursorLine = 0;
        long cursorOffset = 0;
    };
    // One line read from the file, by the offset it starts at.
    struct CachedLine {
        long offset = 0;
        long consumed = 0;
        std::string text;  // line end included, as read
    };

    Entry* Find(const std::string& key);
    // One indexing step; true when it added an entry.
    bool IndexStep();
    bool Open();
    // Reads one line straight from the file at m_position and advances it.
    bool ReadRawLine(std::string& out);
    // Reads one line at m_position through the line cache and advances it.
    bool ReadCachedLine(std::string& out);
    [[noreturn]] void Fail(const std::string& key);

    int m_sourceKind = 0;  // 0 none, 2 file
    bool m_open = false;
    FILE* m_file = nullptr;
    long m_position = 0;
    long m_filePosition = -1;  // where the stream stands, -1 when unknown
    std::string m_fileName;
    long m_scanPosition = 0;
    bool m_moreToScan = true;

    std::list<Entry> m_index;       // front first; keys found deep move to the front
    std::list<CachedLine> m_cache;  // most recently used first

    uint64_t m_fileLineReads = 0;
};

// The help overlay: the same table over the help file.
class cmcHelpGTex : public cmcGTex {};

// The process-wide tables. The program registers the ones it owns (in its start-up order);
// without a registered table, a table that lives until the process ends is used.
cmcGTex& GTex();
cmcHelpGTex& HelpGTex();
void RegisterGTex(cmcGTex* table);
void RegisterHelpGTex(cmcHelpGTex* table);
