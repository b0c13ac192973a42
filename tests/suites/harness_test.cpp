// The harness itself, under parents that set up a child badly: this very
// suite, run again on three of its tests, passes with its standard streams
// closed and with SIGPIPE and Ctrl-C's signals ignored, which ctest never
// does to it.  And its own time limit.

#include "child.hpp"
#include "mixdiv.hpp"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h> // NOLINT(modernize-deprecated-headers): for its POSIX declarations
#include <stdlib.h> // NOLINT(modernize-deprecated-headers): for its POSIX declarations
#include <sys/poll.h>
#include <unistd.h>

namespace {

// One test that makes pipes and reads the line, one that needs SIGPIPE at
// its default in the program, one that needs every other signal at its
// default, as a background job of a script does not leave SIGINT and
// SIGQUIT.
const std::string filter =
    "--gtest_filter=Kinds/StandardOutput.ReceivesExactlyTheLine/pipe:WriteError."
    "VanishedReaderEndsTheProgramBySigpipe:EverySignal/Inheritance.StaysAsTheParentLeftIt/blocked";

TEST(Harness, HoldsUpUnderAParentThatClosedItsStreamsOrIgnoredSignals)
{
    for (const char *parent :
         {R"(exec "$0" "$1" <&- >&- 2>&-)", R"(trap '' PIPE HUP INT QUIT TERM && exec "$0" "$1")"}) {
        SCOPED_TRACE(parent);
        const auto result =
            child::run("/bin/sh", {.args = {"-c", parent, std::filesystem::read_symlink("/proc/self/exe"), filter}});
        mixdiv::expect_exit(result, 0);
        // Where it can say so, it ran all three.
        EXPECT_TRUE(result.out.empty() || result.out.find("[  PASSED  ] 3 tests.") != std::string::npos) << result.out;
    }
}

// A child that overruns its time limit is killed, with whatever it started
// in its group, and a test that expects it to finish reports it.  Each runs
// past any limit: the child itself, or a process it left holding standard
// output, whose end the harness waits for.
TEST(Harness, KillsAnOverrunningChildWithItsGroupAndReportsIt)
{
    for (const char *overrun : {"exec sleep 600", "sleep 600 &"}) {
        SCOPED_TRACE(overrun);
        // Every process of the group holds this pipe's write end, which ends
        // once they all have.
        int fds[2] = {-1, -1};
        ASSERT_EQ(::pipe(fds), 0);
        ASSERT_EQ(::fcntl(fds[0], F_SETFD, FD_CLOEXEC), 0);
        const auto result =
            child::run("/bin/sh", {.args = {"-c", overrun}, .time_limit = std::chrono::milliseconds(200)});
        ::close(fds[1]);
        pollfd ended{.fd = fds[0], .events = POLLIN, .revents = 0};
        const int ready = ::poll(&ended, 1, 60'000);
        char byte = 0;
        EXPECT_TRUE(ready == 1 && ::read(fds[0], &byte, 1) == 0) << "a process of the child's group outlived it";
        ::close(fds[0]);

        EXPECT_TRUE(result.timed_out);
        if (std::string(overrun).starts_with("exec")) {
            EXPECT_TRUE(WIFSIGNALED(result.status) && WTERMSIG(result.status) == SIGKILL)
                << "wait status " << result.status;
        }
        testing::TestPartResultArray reported;
        {
            const testing::ScopedFakeTestPartResultReporter reporter(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &reported);
            mixdiv::expect_exit(result, 0);
        }
        ASSERT_EQ(reported.size(), 1);
        EXPECT_TRUE(reported.GetTestPartResult(0).fatally_failed());
        EXPECT_NE(std::string(reported.GetTestPartResult(0).message()).find("did not finish"), std::string::npos)
            << reported.GetTestPartResult(0).message();
    }
}

// A traced child meets its signals as an untraced one would: one that ends
// it still ends it.  Its state is read as it exits, SIGHUP ignored since
// it started.
TEST(Harness, TracedChildIsEndedByItsSignalsAndReadAsItExits)
{
    const auto result =
        child::run("/bin/sh", {.args = {"-c", "trap '' HUP && kill -TERM $$"}, .signals_at_exit = true});
    ASSERT_FALSE(result.timed_out);
    EXPECT_TRUE(WIFSIGNALED(result.status) && WTERMSIG(result.status) == SIGTERM) << "wait status " << result.status;
    ASSERT_TRUE(result.at_exit.has_value());
    EXPECT_EQ(result.at_exit.value_or(child::SignalState{}).ignored, child::Signals{SIGHUP});
}

} // namespace
