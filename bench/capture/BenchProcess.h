#pragma once

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

// A child process of the benchmark, ended (and reaped) when this goes.
class BenchProcess {
public:
    // Starts `argv`; `stderrFile`, when given, receives the child's standard error.
    explicit BenchProcess(const std::vector<std::string>& argv, const std::string& stderrFile = {});
    ~BenchProcess();
    BenchProcess(const BenchProcess&) = delete;
    BenchProcess& operator=(const BenchProcess&) = delete;

    pid_t pid() const { return m_pid; }
    // Waits for the child to end; its exit status, and the CPU seconds it and its threads used.
    int wait(double* cpuSeconds = nullptr);

private:
    pid_t m_pid = -1;
};

// CPU seconds (user + system) a running process has used so far, from /proc.
double processCpuSeconds(pid_t pid);
// CPU seconds this process has used so far.
double ownCpuSeconds();

// Starts Xvfb on a display it picks itself; the display's name (":N").
std::string startXvfb(int width, int height, std::unique_ptr<BenchProcess>& server);
