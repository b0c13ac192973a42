// build.sh's own logic, sourced and run on fixtures: the packages that
// debian/control names for each set of build profiles, what provided()
// finds with a stand-in compiler, and what report() makes of a real ctest
// JUnit file.

#include "child.hpp"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

const std::string fixtures = MIXDIV_FIXTURES;

// Runs the shell code after sourcing build.sh, in directory, with args as
// $1, $2, ...
child::Result script(const std::string &directory, const std::string &code, const std::vector<std::string> &args)
{
    std::vector<std::string> command{"-c", "cd \"$0\" && source " MIXDIV_BUILD_SCRIPT " && " + code, directory};
    command.insert(command.end(), args.begin(), args.end());
    return child::run(MIXDIV_BASH, {.args = command});
}

struct Profiles {
    std::string name;
    std::string profiles;
    std::string packages;
};

void PrintTo(const Profiles &row, std::ostream *out)
{
    *out << row.name;
}

class BuildDepends : public testing::TestWithParam<Profiles> {};

TEST_P(BuildDepends, NamesThePackagesOfTheActiveProfiles)
{
    const auto result = script(fixtures + "/profiles", "build_depends $1 | tr '\\n' ' '", {GetParam().profiles});
    EXPECT_EQ(result.out, GetParam().packages);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, BuildDepends,
    testing::Values(
        Profiles{.name = "none", .profiles = "", .packages = "debhelper plain versioned checking "},
        Profiles{.name = "nocheck", .profiles = "nocheck", .packages = "debhelper plain versioned "},
        Profiles{
            .name = "one", .profiles = "pkg.x.one", .packages = "debhelper plain versioned checking one either both "},
        Profiles{.name = "two", .profiles = "pkg.x.two", .packages = "debhelper plain versioned checking either "},
        Profiles{.name = "nocheck_and_one",
                 .profiles = "nocheck pkg.x.one",
                 .packages = "debhelper plain versioned one either "}),
    testing::PrintToStringParamName());

TEST(BuildScript, RefusesABuildDependencyItCannotRead)
{
    const auto result = script(fixtures + "/unreadable", "build_depends", {});
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.err.find("cannot read: one | other"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("cannot read: amd64-only [amd64]"), std::string::npos) << result.err;
}

struct Found {
    std::string name;
    std::string package;
    std::string headers{};
    std::string libraries{};
    bool provided{};
};

void PrintTo(const Found &row, std::ostream *out)
{
    *out << row.name;
}

class Provided : public testing::TestWithParam<Found> {};

// What provided() says of a package, with the stand-in compiler as CXX and
// the stand-ins' directory as the whole PATH.
TEST_P(Provided, JudgesAPackageByWhatItProvides)
{
    const Found &row = GetParam();
    const auto result = script(fixtures,
                               "PATH=\"$PWD/bin\" CXX=\"$PWD/bin/c++\" FAKE_HEADERS=\"$2\" FAKE_LIBRARIES=\"$3\" "
                               "provided \"$1\" && echo provided || echo missing",
                               {row.package, row.headers, row.libraries});
    EXPECT_EQ(result.out, row.provided ? "provided\n" : "missing\n");
}

INSTANTIATE_TEST_SUITE_P(
    Packages, Provided,
    testing::Values(
        Found{.name = "libf2c",
              .package = "libf2c2-dev",
              .headers = "f2c.h",
              .libraries = "libf2c.a libf2c.so",
              .provided = true},
        Found{.name = "libf2c_without_its_header", .package = "libf2c2-dev", .libraries = "libf2c.a libf2c.so"},
        Found{.name = "libf2c_without_its_shared_library",
              .package = "libf2c2-dev",
              .headers = "f2c.h",
              .libraries = "libf2c.a"},
        Found{.name = "libf2c_without_its_static_library",
              .package = "libf2c2-dev",
              .headers = "f2c.h",
              .libraries = "libf2c.so"},
        Found{.name = "googletest", .package = "libgtest-dev", .headers = "gtest/gtest.h", .provided = true},
        Found{.name = "googletest_without_its_header", .package = "libgtest-dev", .headers = "f2c.h"},
        Found{.name = "build_essential", .package = "build-essential", .provided = true},
        Found{.name = "a_command", .package = "make", .provided = true},
        Found{.name = "a_missing_command", .package = "lintian"}),
    testing::PrintToStringParamName());

// A real ctest run's JUnit file: a pass, a failure, GoogleTest's skips
// (plain and parameterised) and a gate's, whose reason is longer than a line.
TEST(BuildScript, ReportsACtestRunFromItsJUnitFile)
{
    const std::string junit = fixtures + "/junit-mixed.xml";
    EXPECT_EQ(script(fixtures, "report totals \"$1\"", {junit}).out, "6 tests: 2 passed, 1 failed, 3 skipped\n");
    EXPECT_EQ(script(fixtures, "report skipped \"$1\"", {junit}).out,
              "  skipped: Numbers/Kinds.SkipsOdd/0: odd: 1\n"
              "  skipped: Plain.IsSkipped: no terminal here\n"
              "  skipped: zeta-gate: the artifacts tests need a git checkout, from which the source archive is\n"
              "      made, and tar, gzip, git, dpkg, dpkg-dev, debhelper: one of them (a <b> & c) was not found\n");
    const std::string failed = script(fixtures, "report failed \"$1\"", {junit}).out;
    EXPECT_TRUE(failed.starts_with("  failed: Plain.Fails\n")) << failed;
    EXPECT_NE(failed.find("\n        Which is: \"a<b>\"\n"), std::string::npos) << failed;
    EXPECT_EQ(failed.find("Passes"), std::string::npos) << "a passed test's output is shown:\n" << failed;
}

// A workflow whose tests fail fails the command, with the failed tests'
// output, whatever the shell's options: without errexit and pipefail too.
TEST(BuildScript, FailsWhenItsTestsFailWhateverTheShellsOptions)
{
    const auto result = script(fixtures,
                               "directory=$(mktemp -d) && trap 'rm -rf \"$directory\"' EXIT && "
                               "PATH=\"$PWD/bin:$PATH\" && FAKE_JUNIT=$1 && export FAKE_JUNIT && cd \"$directory\" && "
                               "set +e +o pipefail && workflow test; echo \"workflow test went on: $?\"",
                               {fixtures + "/junit-mixed.xml"});
    EXPECT_NE(result.status, 0) << result.out;
    EXPECT_EQ(result.out.find("went on"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("testing build/test ... 6 tests: 2 passed, 1 failed, 3 skipped"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("\n  failed: Plain.Fails\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("testing build/test: failed"), std::string::npos) << result.err;
}

} // namespace
