// Times whole runs of programs, interleaved so that each sees the same
// machine, and measures each one's own peak memory.
//
//   startup ROUNDS RUNS PROGRAM...
//
// In every round each program runs once per turn, RUNS turns, and the
// round's figure is its mean wall time per run.  Prints a line for each
// program: its path, the median of the rounds in microseconds, and its peak
// resident set in KiB.  The peak is the kernel's VmHWM of the program's own
// image, read when it is about to exit (stopped there under ptrace), the
// median of 21 runs: a count from the parent's side (getrusage, which
// /usr/bin/time reports) also holds the pages the process had before exec.
//
// Each child starts with an empty environment, /dev/null as standard input
// and output, and this process's standard error.

#include "median.hpp"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ratio>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <signal.h> // NOLINT(modernize-deprecated-headers): for its POSIX declarations
#include <spawn.h>
#include <stdlib.h> // NOLINT(modernize-deprecated-headers): for its POSIX declarations
#include <sys/ptrace.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const std::string &what)
{
    (void)std::fprintf(stderr, "startup: %s\n", what.c_str());
    std::exit(1);
}

// A count from the command line: a whole number from 1 up.
int count(const char *text, const char *what)
{
    const std::string_view digits(text);
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || value < 1) {
        fail(std::string(what) + " must be a whole number from 1 up, not \"" + text + "\"");
    }
    return value;
}

void expect_success(const char *program, int status)
{
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fail(std::string(program) + ": did not exit with status 0");
    }
}

std::chrono::nanoseconds run_once(const char *program, const posix_spawn_file_actions_t &actions)
{
    // posix_spawn takes the arguments as char *; the program does not write them.
    char *const argv[] = {const_cast<char *>(program), nullptr}; // NOLINT(cppcoreguidelines-pro-type-const-cast)
    char *const envp[] = {nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program, &actions, nullptr, argv, envp) != 0) {
        fail(std::string(program) + ": cannot be started");
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        fail("waitpid failed");
    }
    expect_success(program, status);
    return std::chrono::steady_clock::now() - start;
}

// VmHWM, in KiB, of a process stopped at its exit.
long peak_of(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    fail("no VmHWM in /proc/" + std::to_string(pid) + "/status");
}

long peak_once(const char *program)
{
    const pid_t pid = fork();
    if (pid < 0) {
        fail("fork failed");
    }
    if (pid == 0) {
        // Stopped before exec, so that the parent can ask to see the exit.
        char *const argv[] = {const_cast<char *>(program), nullptr}; // NOLINT(cppcoreguidelines-pro-type-const-cast)
        char *const envp[] = {nullptr};
        const int null = open("/dev/null", O_RDWR);
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0 || null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 ||
            raise(SIGSTOP) != 0) {
            _exit(126);
        }
        execve(program, argv, envp);
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status) ||
        ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL) != 0) {
        fail(std::string(program) + ": cannot be traced");
    }
    long peak = -1;
    int signal = 0;
    for (;;) {
        if (ptrace(PTRACE_CONT, pid, nullptr, signal) != 0 || waitpid(pid, &status, 0) != pid) {
            fail(std::string(program) + ": lost while traced");
        }
        if (!WIFSTOPPED(status)) {
            break;
        }
        signal = 0;
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            peak = peak_of(pid);
        } else if (WSTOPSIG(status) != SIGTRAP) { // the SIGTRAP is exec's
            signal = WSTOPSIG(status);
        }
    }
    expect_success(program, status);
    if (peak <= 0) {
        fail(std::string(program) + ": no peak memory seen at its exit");
    }
    return peak;
}

} // namespace

int main(int argc, char **argv)
{
    const std::span arguments(argv, static_cast<std::size_t>(argc));
    if (arguments.size() < 4) {
        (void)std::fputs("usage: startup ROUNDS RUNS PROGRAM...\n", stderr);
        return 2;
    }
    const int rounds = count(arguments[1], "ROUNDS");
    const int runs = count(arguments[2], "RUNS");
    const auto programs = arguments.subspan(3);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);

    std::vector<std::vector<double>> per_round(programs.size());
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::chrono::nanoseconds> total(programs.size());
        for (int turn = 0; turn < runs; ++turn) {
            for (std::size_t i = 0; i < programs.size(); ++i) {
                total[i] += run_once(programs[i], actions);
            }
        }
        for (std::size_t i = 0; i < programs.size(); ++i) {
            per_round[i].push_back(std::chrono::duration<double, std::micro>(total[i]).count() / runs);
        }
    }

    for (std::size_t i = 0; i < programs.size(); ++i) {
        constexpr int peak_runs = 21;
        std::vector<long> peaks;
        peaks.reserve(peak_runs);
        for (int run = 0; run < peak_runs; ++run) {
            peaks.push_back(peak_once(programs[i]));
        }
        // A time that is not above zero is no figure: refused, not printed.
        const double wall = median(per_round[i]);
        if (!std::isfinite(wall) || wall <= 0) {
            fail(std::string(programs[i]) + ": no wall time measured");
        }
        std::printf("%s %.1f %ld\n", programs[i], wall, median(peaks));
    }
    return 0;
}
