/*
 * Runs the benchmark's child processes, reads CPU time from the kernel and starts a private X
 * server. The constructor forks and executes a child, which is then reaped either by wait, which
 * also reports its CPU time, or by the destructor, which terminates it first. An m_pid of -1 marks
 * a child already reaped. startXvfb hands the server back as such a child, so the display lives as
 * long as the caller keeps that pointer.
 */
#include "BenchProcess.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

BenchProcess::BenchProcess(const std::vector<std::string>& argv, const std::string& stderrFile)
{
    m_pid = fork();
    if (m_pid < 0)
        throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        // A bench that is interrupted takes its X server and pictures with it: left running, they
        // would load the machine under the next run.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (!stderrFile.empty()) {
            const int fd = open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, STDERR_FILENO);
        }
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails, and wait then returns 127. _exit leaves alone the exit
        // handlers and stdio buffers that fork copied from the parent.
        _exit(127);
    }
}

BenchProcess::~BenchProcess()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}

int BenchProcess::wait(double* cpuSeconds)
{
    int status = 0;
    rusage usage {};
    wait4(m_pid, &status, 0, &usage);
    // The system may reuse a reaped pid, so the destructor must no longer signal it.
    m_pid = -1;
    if (cpuSeconds)
        *cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec
            + usage.ru_stime.tv_usec * 1e-6;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double processCpuSeconds(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command may hold spaces: fields are counted after its closing parenthesis.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    // The first field after the parenthesis is number 3. Fields 14 and 15 are user and system
    // ticks: 250 and 50 at 100 ticks a second give 3 s.
    for (int i = 3; fields >> field && i <= 15; ++i) {
        if (i == 14 || i == 15)
            ticks += std::stod(field);
    }
    return ticks / double(sysconf(_SC_CLK_TCK));
}

double ownCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec
        + usage.ru_stime.tv_usec * 1e-6;
}

std::string startXvfb(int width, int height, std::unique_ptr<BenchProcess>& server)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        throw std::runtime_error("pipe failed");
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    server = std::make_unique<BenchProcess>(
        std::vector<std::string> {"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", screen,
            "-s", "0", "-nolisten", "tcp", "-noreset", "+extension", "Composite"},
        "/dev/null");
    // The child keeps its own write end. With this one closed, read returns 0 if the server exits
    // without naming a display; left open, the loop would block.
    close(pipeFds[1]);
    std::string number;
    char c;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(pipeFds[0]);
    if (number.empty())
        throw std::runtime_error("Xvfb did not start");
    return ":" + number;
}
