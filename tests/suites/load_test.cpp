// Many runs at once, bounded in count and in time: every run that starts
// gives exactly the line and status 0.

#include "child.hpp"
#include "mixdiv.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h> // NOLINT(modernize-deprecated-headers): for its POSIX declarations
#include <unistd.h>

namespace {

struct Tally {
    int made = 0;
    std::vector<std::string> failures;
};

// Up to runs runs of setup, several at a time; a run that fails ok is kept
// as a description.
Tally run_many(int runs, const child::Setup &setup, const std::function<bool(const child::Result &)> &ok)
{
    // Many at once, but not so many that the other tests running beside
    // this one starve on a small machine.
    const unsigned at_once = std::clamp(std::thread::hardware_concurrency(), 4U, 16U);
    // A limit on the test's length, not a figure about the program: on a slow
    // machine fewer runs are made.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);

    std::atomic<int> next{0};
    std::atomic<int> made{0};
    std::mutex failures_lock;
    Tally tally;

    std::vector<std::thread> workers;
    workers.reserve(at_once);
    for (unsigned i = 0; i < at_once; ++i) {
        workers.emplace_back([&] {
            while (std::chrono::steady_clock::now() < deadline && next++ < runs) {
                std::ostringstream failure;
                // A run that cannot start fails the test; thrown out of a
                // worker, it would end the whole suite.
                try {
                    const auto result = mixdiv::run(mixdiv::program, setup);
                    if (!ok(result)) {
                        failure << "out \"" << result.out << "\" err \"" << result.err << "\" wait status "
                                << result.status << (result.timed_out ? " (timed out)" : "");
                    }
                } catch (const std::exception &error) {
                    failure << error.what();
                }
                ++made;
                if (!failure.str().empty()) {
                    const std::scoped_lock hold(failures_lock);
                    tally.failures.push_back(failure.str());
                }
            }
        });
    }
    for (auto &worker : workers) {
        worker.join();
    }
    tally.made = made.load();
    return tally;
}

void expect_no_failure(const Tally &tally)
{
    EXPECT_GT(tally.made, 0);
    EXPECT_EQ(tally.failures.size(), 0U) << tally.failures.size() << " of " << tally.made << " runs failed; the first: "
                                         << (tally.failures.empty() ? "" : tally.failures.front());
}

// Under an emulator, or where the sanitizers instrument the program, a
// tenth as many runs: they show that program under concurrency, and each
// costs the emulator's start-up or the mapping of the sanitizers' shadow
// memory, which was most of the sanitizers' build's test time.
#ifdef MIXDIV_INSTRUMENTED
constexpr bool instrumented = true;
#else
constexpr bool instrumented = false;
#endif
const int scale = mixdiv::emulator.empty() && !instrumented ? 1 : 10;

TEST(Load, ThousandsOfConcurrentRunsAllGiveTheLine)
{
    const Tally tally = run_many(4000 / scale, {}, [](const child::Result &result) {
        return !result.timed_out && result.out == mixdiv::line && result.err.empty() && result.status == 0;
    });
    RecordProperty("runs", tally.made);
    expect_no_failure(tally);
}

// A run must not cut off what other runs appended while it ran.
TEST(Load, ConcurrentRunsAppendingToOneFileEachAddTheirLine)
{
    std::string path = (std::filesystem::temp_directory_path() / "mixdiv-append-XXXXXX").string();
    const int fd = ::mkstemp(path.data());
    ASSERT_GE(fd, 0);
    ::close(fd);

    const Tally tally =
        run_many(400 / scale, {.output = child::Output::append, .file = path}, [](const child::Result &result) {
            return !result.timed_out && result.err.empty() && result.status == 0;
        });
    expect_no_failure(tally);

    const std::string file = mixdiv::read_file(path);
    std::filesystem::remove(path);
    ASSERT_EQ(file.size(), static_cast<std::size_t>(tally.made) * mixdiv::line.size());
    std::size_t records_intact = 0;
    for (std::size_t at = 0; at < file.size(); at += mixdiv::line.size()) {
        records_intact += file.compare(at, mixdiv::line.size(), mixdiv::line) == 0 ? 1 : 0;
    }
    EXPECT_EQ(records_intact, static_cast<std::size_t>(tally.made));
}

} // namespace
