// Which sanitizers instrument the program, shown by the program itself:
// those the test run expects (MIXDIV_EXPECT_SANITIZERS, which the asan test
// preset sets), or else those its configuration asked for: a preset's
// option alone proves nothing.

#include "child.hpp"
#include "elf.hpp"
#include "mixdiv.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <stdlib.h> // NOLINT(modernize-deprecated-headers): for its POSIX declarations

namespace {

#ifdef MIXDIV_SANITIZERS
const char *const configured = MIXDIV_SANITIZERS;
#else
const char *const configured = nullptr; // -fsanitize= in the flags, which the suite does not read
#endif

TEST(Sanitizers, InstrumentTheProgramAsExpected)
{
    // NOLINTNEXTLINE(concurrency-mt-unsafe): read before any thread starts
    const char *expected_here = std::getenv("MIXDIV_EXPECT_SANITIZERS");
    if (expected_here == nullptr) {
        expected_here = configured;
    }
    if (expected_here == nullptr) {
        GTEST_SKIP() << "instrumented by the flags: MIXDIV_EXPECT_SANITIZERS names the sanitizers expected";
    }
    const std::string expected = expected_here;
    // AddressSanitizer's run-time, started in the program, lists its flags
    // when asked to, and still lets the program run.
    ASSERT_EQ(::setenv("ASAN_OPTIONS", "help=1", 1), 0);
    const child::Result result = mixdiv::run(mixdiv::program, {});
    ASSERT_EQ(::unsetenv("ASAN_OPTIONS"), 0);
    EXPECT_EQ(result.out, mixdiv::line);
    mixdiv::expect_exit(result, 0);
    EXPECT_EQ(result.err.find("Available flags for AddressSanitizer") != std::string::npos,
              expected.find("address") != std::string::npos)
        << "expected sanitizers \"" << expected << "\"; standard error held:\n"
        << result.err.substr(0, 200);
    // UndefinedBehaviorSanitizer says nothing of a sound run: its checks
    // show as the handlers the program's code calls.
    const elf::Elf elf = elf::read_elf(mixdiv::program);
    const bool checked =
        std::ranges::any_of(elf.symbols, [](const std::string &name) { return name.starts_with("__ubsan_handle_"); });
    EXPECT_EQ(checked, expected.find("undefined") != std::string::npos) << "expected sanitizers \"" << expected << "\"";
}

} // namespace
