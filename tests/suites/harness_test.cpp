// The harness itself, under parents that set up a child badly: this very
// suite, run again on some of its tests, passes with its standard streams
// closed, with SIGPIPE and Ctrl-C's signals ignored, and with signals
// blocked, an odd umask, a stray descriptor and a foreign locale, which
// ctest never does to it.  And its own time limit.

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

// The state a child of the harness has is its setup's alone: its signal mask,
// its ignored signals and its umask, as cat shows its own in /proc, and its
// descriptors, as a shell's are listed (a shell would clear its mask).
TEST(Harness, GivesTheChildItsStateWhole)
{
    const child::Setup setup{.ignored_signals = {SIGUSR2}, .blocked_signals = {SIGUSR1}, .umask = 027};
    auto status = setup;
    status.args = {"/proc/self/status"};
    const auto shown = child::run("/bin/cat", status);
    mixdiv::expect_exit(shown, 0);
    // SIGUSR1 is signal 10, SIGUSR2 signal 12: bits 9 and 11.
    for (const char *line : {"\nUmask:\t0027\n", "\nSigBlk:\t0000000000000200\n", "\nSigIgn:\t0000000000000800\n"}) {
        EXPECT_NE(shown.out.find(line), std::string::npos) << line << " not in:\n" << shown.out;
    }

    // Two descriptors this process holds open across exec, one of them kept.
    const int kept_fd = ::open("/dev/null", O_RDONLY);
    const int stray_fd = ::open("/dev/null", O_RDONLY);
    ASSERT_TRUE(kept_fd >= 0 && stray_fd >= 0);
    auto listing = setup;
    listing.args = {"-c", "ls /proc/$$/fd"};
    listing.kept_descriptors = {kept_fd};
    const auto listed = child::run("/bin/sh", listing);
    ::close(kept_fd);
    ::close(stray_fd);
    mixdiv::expect_exit(listed, 0);
    EXPECT_EQ(listed.out, "0\n1\n2\n" + std::to_string(kept_fd) + "\n");
}

// What this process inherits from a hostile parent: signals blocked (the
// one a terminal's hang-up sends among them) and ignored (SIGCHLD too,
// whose children the kernel would then reap unseen), an odd umask, a
// descriptor left open, a locale the machine lacks and another time zone.
// Its children must see none of it.
const std::string hostile_filter = "--gtest_filter=Kinds/StandardOutput.*:WriteError.*:Signals.*:EverySignal/*:"
                                   "Setups/OnAFile.*:Harness.GivesTheChildItsStateWhole";

TEST(Harness, HoldsUpUnderAParentThatLeftItsStateHostile)
{
    // By env, which changes nothing but the environment: a shell would
    // put SIGCHLD back.
    const int stray_fd = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(stray_fd, 0);
    const auto result =
        child::run("/usr/bin/env", {.args = {"LC_ALL=et_EE.UTF-8", "LANG=tr_TR.UTF-8", "TZ=Pacific/Kiritimati",
                                             std::filesystem::read_symlink("/proc/self/exe"), hostile_filter},
                                    .ignored_signals = {SIGUSR2, SIGALRM, SIGCHLD},
                                    .blocked_signals = {SIGHUP, SIGUSR1, SIGTERM},
                                    .umask = 077,
                                    .kept_descriptors = {stray_fd}});
    ::close(stray_fd);
    mixdiv::expect_exit(result, 0);
    EXPECT_NE(result.out.find("[  PASSED  ]"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("FAILED"), std::string::npos) << result.out;
}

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
        const auto result = child::run(
            "/bin/sh",
            {.args = {"-c", overrun}, .kept_descriptors = {fds[1]}, .time_limit = std::chrono::milliseconds(200)});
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
