// private_xvfb.cpp -- starting the test program's own X servers.

#include "support/private_xvfb.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

namespace kanv_test {

namespace {

// Display numbers tried, from a point that differs from process to process
// so that test programs running side by side rarely ask for the same one;
// a number already taken makes that server exit at once, and the next is
// tried.  KANV_TEST_XVFB_FIRST, when set, moves the first number, so that
// a machine's own displays can be kept clear of.
constexpr int kFirstDisplay = 420;
constexpr int kDisplaysTried = 100;

int first_display()
{
    const char* value = std::getenv("KANV_TEST_XVFB_FIRST");
    if (value == nullptr || value[0] == '\0') return kFirstDisplay;
    char* end = nullptr;
    long n = std::strtol(value, &end, 10);
    return (*end == '\0' && n > 0 && n < 60000) ? static_cast<int>(n) : kFirstDisplay;
}

bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Starts Xvfb on display |n|; its pid, or -1.
pid_t spawn_xvfb(int n, const std::vector<std::string>& arguments)
{
    std::vector<std::string> words = {"Xvfb", ":" + std::to_string(n), "-nolisten", "tcp"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid != 0) return pid;
    // The child: only async-signal-safe calls until exec.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
    }
    execvp("Xvfb", argv.data());
    _exit(127);
}

// Waits until server |pid| on display |n| takes connections; false when it
// ended first or took longer than a few seconds (then it is stopped).
bool wait_for_server(pid_t pid, int n)
{
    const std::string name = ":" + std::to_string(n);
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return false;
        if (exists(socket)) {
            if (Display* d = XOpenDisplay(name.c_str())) {
                XCloseDisplay(d);
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return false;
}

}  // namespace

std::string private_xvfb(const std::vector<std::string>& arguments)
{
    static std::map<std::vector<std::string>, std::string> started;
    auto known = started.find(arguments);
    if (known != started.end()) return known->second;
    int offset = static_cast<int>(getpid() % kDisplaysTried);
    for (int i = 0; i < kDisplaysTried; ++i) {
        int n = first_display() + (offset + i) % kDisplaysTried;
        if (exists("/tmp/.X" + std::to_string(n) + "-lock") || exists("/tmp/.X11-unix/X" + std::to_string(n))) continue;
        pid_t pid = spawn_xvfb(n, arguments);
        if (pid < 0) return "";
        if (wait_for_server(pid, n)) return started[arguments] = ":" + std::to_string(n);
    }
    return "";
}

}  // namespace kanv_test
