/*
 * Helpers shared by the test programs: a private set of folders and environment variables,
 * temporary folders removed with their contents, and whole-file reads and writes. They also cover
 * a pseudo-terminal master, polling with a time bound, child processes whose output goes to files,
 * and environment variables restored at scope end. prepareTestEnvironment must run before anything
 * reads the XDG variables or HOME, since it points them into a folder that lasts until the program
 * exits. ChildProcess keeps the status it reaps, so running(), wait() and signal() stop using the
 * pid once the child has ended.
 */
#include "TestSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace testsupport {

namespace {

// An empty value counts as unset, so Q58_BIN_DIR="" falls back to the built-in default.
std::string envOr(const char* name, const char* def) {
    const char* v = std::getenv(name);
    return (v && *v) ? v : def;
}

// lstat means a symbolic link is removed itself and never followed. A link to a folder or to a
// device, such as the simulator's link, is unlinked, not walked. Errors are ignored.
void removeTree(const std::string& path) {
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n == "." || n == "..") continue;
            const std::string p = path + "/" + n;
            struct stat st {};
            if (lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                removeTree(p);
            else
                unlink(p.c_str());
        }
        closedir(d);
    }
    rmdir(path.c_str());
}

}  // namespace

void prepareTestEnvironment() {
    // Static, so the folders last for the whole run and are removed at exit. On a second call
    // mkdir fails on the existing folders, which is harmless.
    static TempDir home;
    const std::string config = home.file("config");
    const std::string runtime = home.file("runtime");
    mkdir(config.c_str(), 0700);
    const std::string data = home.file("data");
    mkdir(runtime.c_str(), 0700);
    mkdir(data.c_str(), 0700);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("HOME", home.path().c_str(), 1);
    // Cleared so a value from the outer environment cannot steer message boxes; MessageScript sets
    // them per test.
    unsetenv("Q58_MESSAGE_LOG");
    unsetenv("Q58_MESSAGE_ANSWERS");
}

std::string binDir() {
    return envOr("Q58_BIN_DIR", Q58_BIN_DIR_DEFAULT);
}
std::string sourceDir() {
    return envOr("Q58_SOURCE_DIR", Q58_SOURCE_DIR_DEFAULT);
}
std::string testDataDir() {
    return envOr("Q58_TEST_DATA", Q58_TEST_DATA_DEFAULT);
}

TempDir::TempDir() {
    // mkdtemp replaces the XXXXXX in place. If it fails, m_path stays empty and the destructor
    // removes nothing.
    std::string tmpl = envOr("TMPDIR", "/tmp") + "/q58test.XXXXXX";
    if (mkdtemp(tmpl.data())) m_path = tmpl;
}

TempDir::~TempDir() {
    if (!m_path.empty()) removeTree(m_path);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool writeFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
    return static_cast<bool>(out);
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> listFolder(const std::string& path) {
    std::vector<std::string> out;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") out.push_back(n);
        }
        closedir(d);
    }
    return out;
}

// grantpt and unlockpt must succeed before the slave can be opened. ptsname's result is copied at
// once into slavePath. The master is non-blocking, so reads on it return at once.
int openPtyMaster(std::string* slavePath) {
    const int fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    const char* name = nullptr;
    if (grantpt(fd) != 0 || unlockpt(fd) != 0 || !(name = ptsname(fd))) {
        ::close(fd);
        return -1;
    }
    if (slavePath) *slavePath = name;
    return fd;
}

// An empty answers string unsets the variable instead of setting it to empty.
MessageScript::MessageScript(const std::string& answers) : m_log(m_dir.file("messages.log")) {
    setenv("Q58_MESSAGE_LOG", m_log.c_str(), 1);
    if (answers.empty())
        unsetenv("Q58_MESSAGE_ANSWERS");
    else
        setenv("Q58_MESSAGE_ANSWERS", answers.c_str(), 1);
}

// Both variables are unset, not restored to any value they had before.
MessageScript::~MessageScript() {
    unsetenv("Q58_MESSAGE_LOG");
    unsetenv("Q58_MESSAGE_ANSWERS");
}

std::vector<std::string> MessageScript::lines() const {
    std::vector<std::string> out;
    std::istringstream in(readFile(m_log));
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

// The condition is checked once more after the deadline, so one met during the last 2 ms sleep
// still counts. With a zero bound the condition is checked twice and nothing sleeps. step, if
// given, runs between checks.
bool waitUntil(const std::function<bool()>& cond, std::chrono::milliseconds bound,
               const std::function<void()>& step) {
    const auto end = std::chrono::steady_clock::now() + bound;
    for (;;) {
        if (cond()) return true;
        if (std::chrono::steady_clock::now() >= end) return cond();
        if (step) step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The child is killed and then reaped, so no zombie is left.
ChildProcess::~ChildProcess() {
    if (m_pid > 0 && running()) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

// The child's output goes to files in this object's folder, and its input is /dev/null. extraEnv
// entries take the "NAME=value" form. If execv fails the child exits with 127, so start still
// returns true and the failure shows as status 127.
bool ChildProcess::start(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& extraEnv) {
    const std::string outPath = m_dir.file("stdout");
    const std::string errPath = m_dir.file("stderr");
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        for (const auto& e : extraEnv) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    m_pid = pid;
    m_status = -1;
    return true;
}

// Reaps without blocking. The status is stored as the exit code, or 128 plus the signal number,
// and once stored waitpid is not called again. A waitpid error also reads as not running.
bool ChildProcess::running() {
    if (m_pid <= 0 || m_status >= 0) return false;
    int st = 0;
    const pid_t r = waitpid(m_pid, &st, WNOHANG);
    if (r == m_pid) {
        m_status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return false;
    }
    return r == 0;
}

// Returns -1 when no child was started or when it is still running at the bound.
int ChildProcess::wait(std::chrono::milliseconds bound) {
    if (m_pid <= 0) return -1;
    waitUntil([this] { return !running(); }, bound);
    return m_status;
}

void ChildProcess::signal(int sig) {
    if (m_pid > 0 && running()) kill(m_pid, sig);
}

std::string ChildProcess::out() const {
    return readFile(m_dir.path() + "/stdout");
}
std::string ChildProcess::err() const {
    return readFile(m_dir.path() + "/stderr");
}

// An empty value unsets the variable. A variable that existed, even empty, is restored to its old
// value at destruction; otherwise it is unset.
ScopedEnv::ScopedEnv(const std::string& name, const std::string& value) : m_name(name) {
    if (const char* v = std::getenv(name.c_str())) {
        m_had = true;
        m_old = v;
    }
    if (value.empty())
        unsetenv(name.c_str());
    else
        setenv(name.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (m_had)
        setenv(m_name.c_str(), m_old.c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

}  // namespace testsupport
