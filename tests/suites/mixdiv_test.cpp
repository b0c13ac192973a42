// The program's behaviour is its process: the bytes on each stream and how
// it ends.  Every test runs the built program as a child.

#include "child.hpp"
#include "mixdiv.hpp"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h> // NOLINT(modernize-deprecated-headers): for its POSIX declarations
#include <stdlib.h> // NOLINT(modernize-deprecated-headers): for its POSIX declarations
#include <sys/resource.h>

namespace {

using mixdiv::expect_normal;

child::Result run(const child::Setup &setup)
{
    return mixdiv::run(mixdiv::program, setup);
}

TEST(Line, IsTheQuotientInItsColumns)
{
    const auto result = run({});
    expect_normal(result);
    // Spelled out, so a failure says which part of the line is wrong.
    ASSERT_EQ(result.out.size(), 12U);
    EXPECT_EQ(result.out.substr(0, 1), " ") << "the blank from 1X";
    EXPECT_EQ(result.out.substr(1, 10), "     13.50") << "the ten-wide field";
    EXPECT_EQ(result.out.back(), '\n');
}

struct ArgumentList {
    std::string name;
    std::vector<std::string> args;
};

void PrintTo(const ArgumentList &list, std::ostream *out)
{
    *out << list.name;
}

class Arguments : public testing::TestWithParam<ArgumentList> {};

TEST_P(Arguments, AreIgnored)
{
    expect_normal(run({.args = GetParam().args}));
}

INSTANTIATE_TEST_SUITE_P(Lists, Arguments,
                         testing::Values(ArgumentList{"none", {}}, ArgumentList{"several", {"one", "two", "three"}},
                                         ArgumentList{"help", {"--help"}},
                                         ArgumentList{"options", {"--version", "-v", "-h"}},
                                         ArgumentList{"dashes_and_empty", {"--", "-", ""}},
                                         ArgumentList{"numbers", {"27", "0", "-x=2.0"}}),
                         testing::PrintToStringParamName());

class StandardInput : public testing::TestWithParam<child::Input> {};

TEST_P(StandardInput, IsNeverRead)
{
    const auto result = run({.input = GetParam()});
    expect_normal(result);
    if (GetParam() == child::Input::data || GetParam() == child::Input::terminal) {
        EXPECT_EQ(result.input_left, child::input_bytes) << "the program read or discarded its input";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, StandardInput,
                         testing::Values(child::Input::closed, child::Input::empty, child::Input::data,
                                         child::Input::open_pipe, child::Input::terminal),
                         testing::PrintToStringParamName());

class StandardOutput : public testing::TestWithParam<child::Output> {};

TEST_P(StandardOutput, ReceivesExactlyTheLine)
{
    expect_normal(run({.output = GetParam()}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, StandardOutput,
                         testing::Values(child::Output::pipe, child::Output::file, child::Output::terminal),
                         testing::PrintToStringParamName());

// Streams on a file that already holds data, each opened as a shell would:
// the run adds its line where its stream points and changes nothing else.
struct FileCase {
    std::string name;
    child::Output output = child::Output::pipe;
    child::Error error = child::Error::pipe;
    std::string before;                // what the file holds when the run starts
    rlim_t size_limit = RLIM_INFINITY; // the run's RLIMIT_FSIZE
    std::string out;                   // what each stream's end holds afterwards
    std::string err{};
    int status = 0;
};

void PrintTo(const FileCase &file, std::ostream *out)
{
    *out << file.name;
}

class OnAFile : public testing::TestWithParam<FileCase> {};

TEST_P(OnAFile, KeepsWhatTheFileHeld)
{
    const FileCase &c = GetParam();
    // SIGXFSZ ignored, so that a write past the size limit fails with EFBIG.
    const auto result = run({.output = c.output,
                             .error = c.error,
                             .file_before = c.before,
                             .ignored_signals = {SIGXFSZ},
                             .file_size_limit = c.size_limit});
    mixdiv::expect_run(result, c.out, c.err, c.status);
}

const std::string held = "important\n";
const std::string longer = "abcdefghijklmnopqrstuvwxyz.\n";
const std::string at_limit(1024, 'x');
const std::string near_limit(at_limit.size() - 5, 'x');

INSTANTIATE_TEST_SUITE_P(Setups, OnAFile,
                         testing::Values(FileCase{.name = "stdout_appended",
                                                  .output = child::Output::append,
                                                  .error = child::Error::pipe,
                                                  .before = held,
                                                  .out = held + mixdiv::line},
                                         FileCase{.name = "stderr_appended",
                                                  .output = child::Output::pipe,
                                                  .error = child::Error::append,
                                                  .before = held,
                                                  .out = mixdiv::line,
                                                  .err = held},
                                         FileCase{.name = "both_appended_through_two_opens",
                                                  .output = child::Output::append,
                                                  .error = child::Error::append,
                                                  .before = held,
                                                  .out = held + mixdiv::line,
                                                  .err = held + mixdiv::line},
                                         FileCase{.name = "stdout_read_write_on_a_longer_file",
                                                  .output = child::Output::file,
                                                  .error = child::Error::pipe,
                                                  .before = longer,
                                                  .out = mixdiv::line + longer.substr(mixdiv::line.size())},
                                         FileCase{.name = "appended_past_the_size_limit",
                                                  .output = child::Output::append,
                                                  .error = child::Error::pipe,
                                                  .before = at_limit,
                                                  .size_limit = at_limit.size(),
                                                  .out = at_limit,
                                                  .err = "mixdiv: write error: File too large\n",
                                                  .status = 1},
                                         // What fits is written, as by any program; the failure is still reported.
                                         FileCase{.name = "appended_partly_within_the_size_limit",
                                                  .output = child::Output::append,
                                                  .error = child::Error::pipe,
                                                  .before = near_limit,
                                                  .size_limit = at_limit.size(),
                                                  .out = near_limit + mixdiv::line.substr(0, 5),
                                                  .err = "mixdiv: write error: File too large\n",
                                                  .status = 1}),
                         testing::PrintToStringParamName());

// A line that cannot be delivered is a failure: one line on standard error
// with the system's reason, and status 1.
struct LostLine {
    child::Output output = child::Output::pipe;
    std::string message;
};

void PrintTo(const LostLine &lost, std::ostream *out)
{
    *out << child::name(lost.output);
}

class WriteError : public testing::TestWithParam<LostLine> {};

TEST_P(WriteError, IsReportedWithItsReason)
{
    if (GetParam().output == child::Output::closed && child::libfaketime_preloaded()) {
        GTEST_SKIP() << "libfaketime, preloaded, opens a descriptor as the program starts, which takes the closed fd 1";
    }
    const auto result = run({.output = GetParam().output, .ignored_signals = {SIGPIPE}});
    mixdiv::expect_run(result, "", GetParam().message, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, WriteError,
    testing::Values(LostLine{.output = child::Output::full,
                             .message = "mixdiv: write error: No space left on device\n"},
                    LostLine{.output = child::Output::closed, .message = "mixdiv: write error: Bad file descriptor\n"},
                    LostLine{.output = child::Output::broken_pipe, .message = "mixdiv: write error: Broken pipe\n"},
                    LostLine{.output = child::Output::hung_up, .message = "mixdiv: write error: Input/output error\n"}),
    testing::PrintToStringParamName());

// As for every filter, a vanished reader ends the program by SIGPIPE when
// the signal is left at its default.
TEST(WriteError, VanishedReaderEndsTheProgramBySigpipe)
{
    const auto result = run({.output = child::Output::broken_pipe});
    ASSERT_FALSE(result.timed_out) << "the program did not finish";
    EXPECT_EQ(result.err, "");
    ASSERT_TRUE(WIFSIGNALED(result.status)) << "wait status " << result.status;
    EXPECT_EQ(WTERMSIG(result.status), SIGPIPE);
}

// The six signals libf2c's main catches, blocked by the parent, stay blocked
// throughout: one that is pending when the run starts is never delivered,
// and the run ends as usual.
TEST(Signals, BlockedByTheParentStayBlockedAndPending)
{
    expect_normal(run({.blocked_signals = mixdiv::caught_signals, .pending_signals = {SIGTERM}}));
}

// How the parent leaves a signal.
enum class Left : std::uint8_t { blocked, pending, ignored, ignored_pending };

struct Inherited {
    std::string name;
    Left left = Left::blocked;
    std::vector<int> signals; // each in a run of its own; all at once, where `together`
    bool together = false;
};

void PrintTo(const Inherited &inherited, std::ostream *out)
{
    *out << inherited.name;
}

// Every signal but SIGKILL and SIGSTOP; glibc's own two cannot be ignored,
// and a stop signal sent discards a pending SIGCONT.
enum class Among : std::uint8_t { blockable, ignorable, pending_together };

std::vector<int> every_signal(Among among)
{
    std::vector<int> signals;
    for (int signal = 1; signal <= SIGRTMAX; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP &&
            !(among == Among::ignorable && signal >= 32 && signal < SIGRTMIN) &&
            !(among == Among::pending_together && signal == SIGCONT)) {
            signals.push_back(signal);
        }
    }
    return signals;
}

std::string listed(const child::Signals &signals)
{
    std::string list;
    for (const int signal : signals) {
        list += (list.empty() ? "" : " ") + std::to_string(signal);
    }
    return "{" + list + "}";
}

class Inheritance : public testing::TestWithParam<Inherited> {};

// Whatever the parent left blocked, pending or ignored stays so, for every
// signal, and the run goes as usual: the program holds only what it must
// and puts back only that.  The state it ends with, which is what a child
// of it would inherit, is what it started with, and a shipped build leaves
// no handler installed.
TEST_P(Inheritance, StaysAsTheParentLeftIt)
{
    const Inherited &c = GetParam();
    std::vector<std::vector<int>> runs;
    if (c.together) {
        runs.push_back(c.signals);
    } else {
        std::ranges::transform(c.signals, std::back_inserter(runs), [](int signal) { return std::vector{signal}; });
    }
    std::vector<std::string> wrong;
    for (const std::vector<int> &signals : runs) {
        const bool blocked = c.left != Left::ignored;
        const bool pending = c.left == Left::pending || c.left == Left::ignored_pending;
        const bool ignored = c.left == Left::ignored || c.left == Left::ignored_pending;
        const child::Signals none;
        const auto result = run({.ignored_signals = ignored ? signals : none,
                                 .blocked_signals = blocked ? signals : none,
                                 .pending_signals = pending ? signals : none,
                                 .signals_at_exit = true});
        std::string what;
        if (result.out != mixdiv::line || !result.err.empty() || result.timed_out || !WIFEXITED(result.status) ||
            WEXITSTATUS(result.status) != 0) {
            what += " ended with wait status " + std::to_string(result.status) +
                    (result.timed_out ? " (timed out)" : "") + ", stdout \"" + result.out + "\", stderr \"" +
                    result.err + "\";";
        } else if (!result.at_exit) {
            what += " left no state at its exit;";
        } else {
            const child::SignalState &state = *result.at_exit;
            const auto compare = [&what](const char *field, const child::Signals &got, const child::Signals &wanted) {
                if (got != wanted) {
                    what += std::string(" ") + field + " " + listed(got) + ";";
                }
            };
            compare("blocked", state.blocked, blocked ? signals : none);
            compare("pending", state.pending, pending ? signals : none);
#ifdef MIXDIV_INSTRUMENTED
            // The sanitizers' run-time catches these itself, and keeps them
            // caught whatever the program asks.
            const auto own = [](const child::Signals &all) {
                child::Signals left;
                std::ranges::copy_if(all, std::back_inserter(left), [](int signal) {
                    return signal != SIGBUS && signal != SIGFPE && signal != SIGSEGV;
                });
                return left;
            };
            compare("ignored", own(state.ignored), own(ignored ? signals : none));
#else
            compare("ignored", state.ignored, ignored ? signals : none);
            compare("caught", state.caught, none);
#endif
        }
        if (!what.empty()) {
            wrong.push_back(listed(signals) + ":" + what);
        }
    }
    EXPECT_EQ(wrong, std::vector<std::string>{});
}

// None under an emulator, which holds and delivers the signals itself: a
// test that does not apply is not there, rather than skipped.
std::vector<Inherited> every_inheritance()
{
    if (!mixdiv::emulator.empty()) {
        return {};
    }
    return {
        Inherited{.name = "blocked", .left = Left::blocked, .signals = every_signal(Among::blockable)},
        Inherited{.name = "blocked_and_pending", .left = Left::pending, .signals = every_signal(Among::blockable)},
        Inherited{.name = "ignored", .left = Left::ignored, .signals = every_signal(Among::ignorable)},
        Inherited{.name = "ignored_blocked_and_pending",
                  .left = Left::ignored_pending,
                  .signals = every_signal(Among::ignorable)},
        Inherited{.name = "all_blocked_and_pending_together",
                  .left = Left::pending,
                  .signals = every_signal(Among::pending_together),
                  .together = true},
        Inherited{.name = "all_ignored_together",
                  .left = Left::ignored,
                  .signals = every_signal(Among::ignorable),
                  .together = true},
    };
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Inheritance);
INSTANTIATE_TEST_SUITE_P(EverySignal, Inheritance, testing::ValuesIn(every_inheritance()),
                         testing::PrintToStringParamName());

} // namespace
