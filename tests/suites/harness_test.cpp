// The harness itself, under parents that set up a child badly: this very
// suite, run again on two of its tests, passes with its standard streams
// closed and with SIGPIPE ignored, which ctest never does to it.

#include "child.hpp"
#include "mixdiv.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace {

// One test that makes pipes and reads the line, one that needs SIGPIPE at
// its default in the program.
const std::string filter =
    "--gtest_filter=Kinds/StandardOutput.ReceivesExactlyTheLine/pipe:WriteError.VanishedReaderEndsTheProgramBySigpipe";

TEST(Harness, HoldsUpUnderAParentThatClosedItsStreamsOrIgnoredSigpipe)
{
    for (const char *parent : {R"(exec "$0" "$1" <&- >&- 2>&-)", R"(trap '' PIPE && exec "$0" "$1")"}) {
        SCOPED_TRACE(parent);
        const auto result =
            child::run("/bin/sh", {.args = {"-c", parent, std::filesystem::read_symlink("/proc/self/exe"), filter}});
        mixdiv::expect_exit(result, 0);
        // Where it can say so, it ran both.
        EXPECT_TRUE(result.out.empty() || result.out.find("[  PASSED  ] 2 tests.") != std::string::npos) << result.out;
    }
}

} // namespace
