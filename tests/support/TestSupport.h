#pragma once
// Shared test helpers: a private temporary folder, the scripted message log, bounded waits,
// and child programs (the built programs and the radio simulator).
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Gives the test program private settings, runtime and home folders (removed at exit) and
// switches scripted message boxes off. Test mains call it first.
void prepareTestEnvironment();

// The folders the build gives the tests.
std::string binDir();       // built programs and their run-time files
std::string sourceDir();    // the source tree
std::string testDataDir();  // tests/data

// A fresh folder, removed with its contents when the object dies.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

  private:
    std::string m_path;
};

// Whole-file helpers.
std::string readFile(const std::string& path);
bool writeFile(const std::string& path, const std::string& data);
bool fileExists(const std::string& path);
std::vector<std::string> listFolder(const std::string& path);

// Opens the master side of a new pseudo-terminal pair (non-blocking) and gives the path of its
// slave side, which the program under test opens as its serial device. -1 on failure.
int openPtyMaster(std::string* slavePath);

// Scripted message boxes: sets Q58_MESSAGE_LOG to a file in a fresh folder and
// Q58_MESSAGE_ANSWERS to the given list, for this process and the programs it starts.
class MessageScript {
  public:
    explicit MessageScript(const std::string& answers = {});
    ~MessageScript();
    // The logged boxes, one line each: program, icon, caption, text, answer separated by tabs.
    std::vector<std::string> lines() const;
    const std::string& logPath() const { return m_log; }

  private:
    TempDir m_dir;
    std::string m_log;
};

// Polls cond every few milliseconds until it holds or the bound passes. Runs step (for example
// processing Qt events) between polls when given.
bool waitUntil(const std::function<bool()>& cond, std::chrono::milliseconds bound,
               const std::function<void()>& step = {});

// A child program. Output goes to files under a temporary folder.
class ChildProcess {
  public:
    ChildProcess() = default;
    ~ChildProcess();  // kills a child still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts program with args; extraEnv entries are "NAME=value".
    bool start(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& extraEnv = {});
    // Waits for the end; returns the exit status, 128+signal for a signal, or -1 on time-out.
    int wait(std::chrono::milliseconds bound);
    bool running();
    void signal(int sig);
    int pid() const { return m_pid; }
    std::string out() const;  // what the child wrote to standard output so far
    std::string err() const;  // and to standard error

  private:
    int m_pid = -1;
    int m_status = -1;
    TempDir m_dir;
};

// Sets (or with an empty value, unsets) an environment variable for this scope.
class ScopedEnv {
  public:
    ScopedEnv(const std::string& name, const std::string& value);
    ~ScopedEnv();

  private:
    std::string m_name;
    std::string m_old;
    bool m_had = false;
};

}  // namespace testsupport
