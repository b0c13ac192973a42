// Many runs at once, bounded in count and in time: every run that starts
// gives exactly the line and status 0.

#include "mixdiv.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(Load, ThousandsOfConcurrentRunsAllGiveTheLine)
{
    constexpr int runs = 4000;
    // Many at once, but not so many that the other tests running beside
    // this one starve on a small machine.
    const unsigned at_once = std::clamp(std::thread::hardware_concurrency(), 4U, 16U);
    // A limit on the test's length, not a figure about the program: on a slow
    // machine fewer runs are made.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);

    std::atomic<int> next{0};
    std::atomic<int> made{0};
    std::mutex failures_lock;
    std::vector<std::string> failures;

    std::vector<std::thread> workers;
    workers.reserve(at_once);
    for (unsigned i = 0; i < at_once; ++i) {
        workers.emplace_back([&] {
            while (std::chrono::steady_clock::now() < deadline && next++ < runs) {
                const auto result = child::run(mixdiv::program, {});
                ++made;
                if (result.timed_out || result.out != mixdiv::line || !result.err.empty() || result.status != 0) {
                    std::ostringstream failure;
                    failure << "out \"" << result.out << "\" err \"" << result.err << "\" wait status " << result.status
                            << (result.timed_out ? " (timed out)" : "");
                    const std::lock_guard hold(failures_lock);
                    failures.push_back(failure.str());
                }
            }
        });
    }
    for (auto &worker : workers) {
        worker.join();
    }

    RecordProperty("runs", made.load());
    EXPECT_GT(made.load(), 0);
    EXPECT_EQ(failures.size(), 0U) << failures.size() << " of " << made
                                   << " runs failed; the first: " << (failures.empty() ? "" : failures.front());
}

} // namespace
