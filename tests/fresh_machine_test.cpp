// CI's fresh-machine check's own logic, sourced and run in a scratch
// directory with stand-ins for the root: its step's guard against a test
// that did not run, its guard against a check that did not apply, its
// comparison of the packages after the removal, and its check of the line.

#include "child.hpp"
#include "mixdiv.hpp"
#include "sourced.hpp"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using sourced::holds;

// The shell code run after sourcing .ci/fresh-machine, with its scratch
// directory and step log in the sandbox.
child::Result script(const std::string &code, const std::vector<std::string> &args = {})
{
    return sourced::run(MIXDIV_FRESH_MACHINE, "fresh-machine", "scratch=$PWD && log=$PWD/step.log && " + code, args);
}

// A step passes on its command's success, showing a suite's closing line,
// and fails on its failure with its output's last lines; and it fails on
// a real ctest run's account of a test that did not run, though ctest
// succeeded.
TEST(FreshMachine, AStepFailsOnAFailureAndOnATestThatDidNotRun)
{
    const auto passed = script("step 'a step' sh -c 'echo \"100% tests passed, 0 tests failed out of 3\"'");
    mixdiv::expect_exit(passed, 0);
    EXPECT_TRUE(holds(passed.err, " ok (")) << passed.err;
    EXPECT_TRUE(holds(passed.err, "\n    100% tests passed, 0 tests failed out of 3\n")) << passed.err;

    const auto failed = script("step 'a step' sh -c 'echo its last words; exit 3'; echo went on");
    mixdiv::expect_exit(failed, 1);
    EXPECT_TRUE(holds(failed.err, " FAILED (")) << failed.err;
    EXPECT_TRUE(holds(failed.err, "    its last words\n")) << failed.err;
    EXPECT_FALSE(holds(failed.out, "went on")) << failed.out;

    // The passing part of the fixture: ctest's own words on a skipped test.
    const auto skipped = script("step 'a step' sh -c 'grep -v -e FAILED -e \"Fails (Failed)\" \"$1\"' sh \"$1\"",
                                {MIXDIV_FIXTURES "/ctest-failed.txt"});
    mixdiv::expect_exit(skipped, 1);
    EXPECT_TRUE(holds(skipped.err, "tests did not run, which every build here runs")) << skipped.err;
}

// `./build.sh test` fails the check when build.sh names a check that
// applied to none of the builds, in build.sh's own words.
TEST(FreshMachine, FailsWhereACheckAppliedToNoBuild)
{
    const std::string applied = "as() { :; } && tests_applied newcomer";
    EXPECT_EQ(script(applied).status, 0);
    const auto missed = script("build_sh=$1 checks=$2 && as() { bash -c 'source \"$1\" && report_not_applied "
                               "\"$2/test\" \"$2/dynamic\" \"$2/asan\"' bash \"$build_sh\" \"$checks\"; } && "
                               "tests_applied newcomer",
                               {MIXDIV_BUILD_SCRIPT, MIXDIV_FIXTURES "/checks"});
    EXPECT_NE(missed.status, 0);
    EXPECT_TRUE(holds(missed.err, "a check did not apply")) << missed.err;
}

struct Packages {
    std::string name;
    std::string after; // the root's packages after the removal
    int status = 0;
};

void PrintTo(const Packages &row, std::ostream *out)
{
    *out << row.name;
}

class FreshMachineRemoval : public testing::TestWithParam<Packages> {};

// After the README's removal, the root must have exactly the packages it
// had before set-up.
TEST_P(FreshMachineRemoval, PassesOnlyWhereTheRootHasWhatItHad)
{
    const auto result = script("printf 'apt\\ngit\\n' >packages-before && as() { :; } && "
                               "after=$1 && packages_of_root() { printf '%s' \"$after\"; } && setup_removed newcomer",
                               {GetParam().after});
    EXPECT_EQ(result.status == 0, GetParam().status == 0) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Roots, FreshMachineRemoval,
                         testing::Values(Packages{.name = "as_before", .after = "apt\ngit\n", .status = 0},
                                         Packages{.name = "one_left", .after = "apt\ncmake\ngit\n", .status = 1},
                                         Packages{.name = "one_gone", .after = "apt\n", .status = 1}),
                         testing::PrintToStringParamName());

// `./build.sh run` passes only where standard output is exactly the line.
TEST(FreshMachine, ChecksTheLineByteForByte)
{
    const std::vector<std::pair<std::string, int>> outputs{
        {mixdiv::line, 0},
        {"", 1},
        {"13.50\n", 1},
        {"      13.50", 1},
        {mixdiv::line + mixdiv::line, 1},
        {"      13.500\n", 1},
        {"build.sh: done\n" + mixdiv::line, 1},
    };
    for (const auto &[out, status] : outputs) {
        const auto result = script("out=$1 && as() { printf '%s' \"$out\"; } && prints_the_line newcomer", {out});
        EXPECT_EQ(result.status == 0, status == 0) << '"' << out << "\": " << result.err;
    }
}

} // namespace
