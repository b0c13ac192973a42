// Faults injected by strace into a run whose standard output is appended to
// a file that holds data: each signal libf2c's main catches, delivered at
// every system call of the run, and a close of standard output that fails.

#include "child.hpp"
#include "mixdiv.hpp"

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h> // NOLINT(modernize-deprecated-headers): for its POSIX declarations
#include <string.h> // NOLINT(modernize-deprecated-headers): for its POSIX declarations

namespace {

const std::string kept = "keep me\n";

// The nth call of a system call by that name, as strace's when= counts.
struct Call {
    std::string name;
    int nth = 0;
    std::string traced; // the whole line of the trace
};

// The calls of a run set up as the injected runs are: a file adds no ioctl
// that a terminal or device does.  strace cannot deliver a signal at two of
// them, since it is delivered as a call returns: execve, which strace sees
// only as it returns, and exit_group, which never does.  A preloaded
// libfaketime shares a semaphore among every process under one faketime
// (reprotest's whole build): it waits on a futex only while another holds
// it, so those calls are not the same from one run to the next.
std::vector<Call> calls_of_a_run()
{
    const bool skip_futex = child::libfaketime_preloaded();
    const auto result = child::run(MIXDIV_STRACE, {.args = {"-qq", "-a0", "-e", "signal=none", mixdiv::program},
                                                   .output = child::Output::append,
                                                   .file_before = kept});
    std::vector<Call> calls;
    std::map<std::string, int> seen;
    std::istringstream lines(result.err);
    for (std::string line; std::getline(lines, line);) {
        const std::string name = line.substr(0, line.find('('));
        const int nth = ++seen[name];
        if (name != "execve" && name != "exit_group" && !(skip_futex && name == "futex")) {
            calls.push_back({name, nth, line});
        }
    }
    return calls;
}

std::string signal_name(int signal)
{
    return std::string("SIG") + sigabbrev_np(signal);
}

class Signal : public testing::TestWithParam<std::tuple<int, bool>> {};

// Left at its default, the signal ends the run by that signal, with no
// run-time message, at most one copy of the line and the file's old bytes
// kept.  Ignored by the parent, it stays ignored and the run ends as usual.
TEST_P(Signal, AtEveryCallEndsTheRunOrIsIgnored)
{
    const auto [signal, ignored] = GetParam();
    const std::vector<Call> calls = calls_of_a_run();
    ASSERT_GT(calls.size(), 10U) << "the run was not traced";

    std::vector<std::string> wrong;
    for (const Call &call : calls) {
        const std::string inject =
            "inject=" + call.name + ":signal=" + signal_name(signal) + ":when=" + std::to_string(call.nth);
        // strace ends itself as its tracee ended, and writes its trace
        // elsewhere.  The default limit: a loaded machine can take seconds
        // to start a traced run.
        const auto result =
            child::run(MIXDIV_STRACE, {.args = {"-o", "/dev/null", "-e", inject, mixdiv::program},
                                       .output = child::Output::append,
                                       .file_before = kept,
                                       .ignored_signals = ignored ? std::vector{signal} : std::vector<int>{}});
        const bool ended = ignored
                               ? !result.timed_out && WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0
                               : !result.timed_out && WIFSIGNALED(result.status) && WTERMSIG(result.status) == signal;
        const bool file_kept =
            ignored ? result.out == kept + mixdiv::line : result.out == kept || result.out == kept + mixdiv::line;
        if (!ended || !file_kept || !result.err.empty()) {
            std::ostringstream what;
            what << call.name << " #" << call.nth << ": " << (result.timed_out ? "timed out, " : "") << "wait status "
                 << result.status << ", file \"" << result.out << "\", stderr \"" << result.err << '"';
            wrong.push_back(what.str());
        }
    }
    EXPECT_EQ(wrong, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, Signal, testing::Combine(testing::ValuesIn(mixdiv::caught_signals), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<int, bool>> &row) {
                             return signal_name(std::get<0>(row.param)) +
                                    (std::get<1>(row.param) ? "_ignored" : "_default");
                         });

// A file system may report a failed write only when the file is closed.
// Only the program's own close fails: the dynamic loader's are its own.
TEST(Close, FailingIsReportedWithItsReason)
{
    const std::vector<Call> calls = calls_of_a_run();
    const auto close =
        std::ranges::find_if(calls, [](const Call &call) { return call.traced.starts_with("close(1)"); });
    ASSERT_NE(close, calls.end()) << "standard output is not closed";
    const std::string inject = "inject=close:error=EIO:when=" + std::to_string(close->nth);
    const auto result = child::run(MIXDIV_STRACE, {.args = {"-o", "/dev/null", "-e", inject, mixdiv::program},
                                                   .output = child::Output::append,
                                                   .file_before = kept});
    mixdiv::expect_run(result, kept + mixdiv::line, "mixdiv: write error: Input/output error\n", 1);
}

} // namespace
