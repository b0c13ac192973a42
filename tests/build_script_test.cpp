// build.sh's own logic, sourced and run in a scratch directory: set-up over
// stand-ins for apt-get, dpkg-query, sudo and id; a step's log, status and
// progress; ctest's account of a run; the checks that applied to no build;
// lintian's tags on the upload; an interruption; the help.

#include "child.hpp"
#include "mixdiv.hpp"
#include "sourced.hpp"

#include <cstddef>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

const std::string fixtures = MIXDIV_FIXTURES;

// The shell code run after sourcing build.sh.
child::Result script(const std::string &code, const std::vector<std::string> &args = {}, bool stand_ins = false)
{
    return sourced::run(MIXDIV_BUILD_SCRIPT, "build.sh", code, args, stand_ins);
}

using sourced::holds;

// Shell code that sends standard error, the screen, to the file err, which
// a command can wait on for what has been drawn, and copies it back at the
// end.
const std::string screen_in_err = "exec 3>&2 2>err && trap 'cat err >&3; rm -rf \"$sandbox\"' EXIT && ";

struct Machine {
    std::string name;
    std::string machine; // shell code that sets up the stand-ins
    int status = 0;
    std::string calls;    // what apt-get and sudo were asked, in order
    std::string recorded; // build/installed-packages after
    std::string said{};   // on standard error, where it matters
};

void PrintTo(const Machine &row, std::ostream *out)
{
    *out << row.name;
}

class BuildScriptSetUp : public testing::TestWithParam<Machine> {};

// set_up for the profiles of `run`, on a machine with one package (old)
// installed and noted by an earlier set-up.
TEST_P(BuildScriptSetUp, InstallsWithAptAndNotesWhatItInstalled)
{
    const Machine &row = GetParam();
    const auto result =
        script("only() { mkdir bin; for tool; do ln -s \"$fixtures/bin/$tool\" bin/; done; "
               "for tool in cat grep rm sed; do ln -s \"$(command -v $tool)\" bin/; done; PATH=$PWD/bin; } && "
               "echo old >fake/installed && mkdir build && echo earlier >build/installed-packages && " +
                   row.machine +
                   " && status=0 && { (set_up run) || status=$?; } && echo \"status $status\"; cat fake/calls "
                   "2>/dev/null; echo ---; "
                   "cat build/installed-packages",
               {}, true);
    std::istringstream out(result.out);
    std::string status;
    std::getline(out, status);
    EXPECT_EQ(status, "status " + std::to_string(row.status)) << result.err;
    const std::string rest((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rest, row.calls + "---\n" + row.recorded) << result.err;
    EXPECT_TRUE(holds(result.err, row.said)) << result.err;
}

const std::string simulate = "apt-get -s -q --no-install-recommends -P nocheck build-dep ./\n";
const std::string apt = "apt-get -y -q -o APT::Status-Fd=1 ";
const std::string install = apt + "--no-install-recommends -P nocheck build-dep ./\n";

INSTANTIATE_TEST_SUITE_P(
    Machines, BuildScriptSetUp,
    testing::Values(
        Machine{.name = "nothing_missing",
                .machine = "touch fake/lists && FAKE_UID=1000",
                .status = 0,
                .calls = simulate,
                .recorded = "earlier\n"},
        Machine{.name = "as_root",
                .machine = "touch fake/lists && printf 'cmake\\nlibf2c2-dev\\n' >fake/missing && FAKE_UID=0",
                .status = 0,
                .calls = simulate + "dpkg --audit\n" + install,
                .recorded = "earlier\ncmake\nlibf2c2-dev\n"},
        Machine{.name = "interrupted_before",
                .machine = "touch fake/lists && echo cmake >fake/missing && echo half >fake/audit && FAKE_UID=0",
                .status = 0,
                .calls = simulate + "dpkg --audit\ndpkg --configure -a\n" + install,
                .recorded = "earlier\ncmake\n"},
        Machine{.name = "no_package_lists",
                .machine = "echo cmake >fake/missing && FAKE_UID=0",
                .status = 0,
                .calls = simulate + "dpkg --audit\n" + apt + "update\n" + simulate + install,
                .recorded = "earlier\ncmake\n"},
        Machine{.name = "sudo_without_password",
                .machine = "touch fake/lists && echo cmake >fake/missing && FAKE_UID=1000 FAKE_SUDO=nopasswd && "
                           "export FAKE_SUDO",
                .status = 0,
                .calls = simulate + "sudo -n true\ndpkg --audit\nsudo env DEBIAN_FRONTEND=noninteractive " + install +
                         install,
                .recorded = "earlier\ncmake\n"},
        Machine{.name = "dpkg_query_failing",
                .machine = "touch fake/lists && echo cmake >fake/missing && touch fake/dpkg-query-fails && FAKE_UID=0",
                .status = 1,
                .calls = simulate + "dpkg --audit\n",
                .recorded = "earlier\n",
                .said = "dpkg-query cannot list the installed packages"},
        Machine{.name = "no_sudo_rights",
                .machine = "touch fake/lists && echo cmake >fake/missing && FAKE_UID=1000 FAKE_SUDO=password && "
                           "export FAKE_SUDO",
                .status = 1,
                .calls = simulate + "sudo -n true\nsudo -v\n",
                .recorded = "earlier\n",
                .said = "Without sudo rights, have root run, in\n"},
        Machine{.name = "no_sudo",
                .machine = "touch fake/lists && echo cmake >fake/missing && FAKE_UID=1000 && "
                           "only apt-get dpkg-query id && ! command -v sudo",
                .status = 1,
                .calls = simulate,
                .recorded = "earlier\n",
                .said = "sudo is not installed: as root,\nin "},
        Machine{.name = "no_apt",
                .machine = "echo cmake >fake/missing && FAKE_UID=0 && only id && ! command -v apt-get",
                .status = 0,
                .calls = "",
                .recorded = "earlier\n"}),
    testing::PrintToStringParamName());

// `test` configures, builds and tests each of its three presets in turn,
// once set-up finds nothing missing; stand-ins for cmake and ctest note
// their first arguments, and cmake's configuring writes the feature lists.
TEST(BuildScript, TestRunsItsThreePresetsInTurn)
{
    const auto result =
        script("mkdir bin && for tool in cmake ctest; do printf '%s\n' '#!/bin/sh' \"echo $tool \\\"\\$*\\\" "
               ">>\\\"\\$FAKE_ROOT/calls\\\"\" "
               "'[ \"$1\" != --preset ] || { mkdir -p build/$2 && touch build/$2/checks-run.txt "
               "build/$2/checks-not-run.txt; }' "
               ">bin/$tool && chmod +x bin/$tool; done && PATH=$PWD/bin:$PATH && touch fake/lists && FAKE_UID=1000 && "
               "(main test) && sed 's/ --parallel [0-9]*/ --parallel N/' fake/calls",
               {}, true);
    mixdiv::expect_exit(result, 0);
    std::string expected =
        "apt-get -s -q --no-install-recommends -P pkg.mixdiv.analysis,pkg.mixdiv.release build-dep ./\n";
    for (const char *preset : {"test", "dynamic", "asan"}) {
        expected.append("cmake --preset ").append(preset).append("\ncmake --build --preset ").append(preset);
        expected.append(" --parallel N\nctest --preset ").append(preset).append(" --parallel N\n");
    }
    EXPECT_EQ(result.out, expected) << result.err;
}

// `setup`, which root runs for a user without sudo rights, installs and
// notes what the command needs, and builds nothing; what it made under
// build/ it gives to the clone's owner.
TEST(BuildScript, RootsSetUpLeavesTheCloneItsOwners)
{
    const auto result = script("touch fake/lists && echo cmake >fake/missing && FAKE_UID=0 && (main setup run) && "
                               "stat -c %u:%g . && cat fake/calls build/installed-packages",
                               {}, true);
    std::istringstream out(result.out);
    std::string owner;
    std::getline(out, owner);
    const std::string rest((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rest, simulate + "dpkg --audit\n" + install + "chown -R -h " + owner + " build\ncmake\n") << result.err;
    mixdiv::expect_exit(result, 0);
}

// The user without sudo rights is told what to do before sudo's prompt.
TEST(BuildScript, SaysWhatToDoBeforeSudoAsksForAPassword)
{
    const auto result = script("touch fake/lists && echo cmake >fake/missing && FAKE_UID=1000 FAKE_SUDO=password && "
                               "export FAKE_SUDO && set_up run",
                               {}, true);
    const auto advice = result.err.find("  ./build.sh setup run\n");
    const auto prompt = result.err.find("[sudo] password");
    ASSERT_NE(advice, std::string::npos) << result.err;
    EXPECT_LT(advice, prompt) << result.err;
    EXPECT_TRUE(holds(result.err, "sudo refused: nothing was installed")) << result.err;
}

// A failed step ends the command with status 1, whatever the shell's
// options, showing its log's last lines and where the whole log is.
TEST(BuildScript, AFailedStepEndsTheCommandWhateverTheShellsOptions)
{
    const auto result = script("set +e +o pipefail && step 'doing it' doing sh -c 'echo first; echo last; exit 3'; "
                               "echo \"went on: $?\"");
    EXPECT_FALSE(holds(result.out, "went on")) << result.out;
    EXPECT_TRUE(holds(result.err, "build.sh: doing it ... failed (")) << result.err;
    EXPECT_TRUE(holds(result.err, "\n    first\n    last\n")) << result.err;
    EXPECT_TRUE(holds(result.err, "doing it: failed; its output is in build/logs/doing.log\n")) << result.err;
    mixdiv::expect_exit(result, 1);
}

// A step that succeeds says so with its time, and keeps all its output,
// both streams, in its log, whole once the step has ended: long enough
// output that the log's reader is still at it when the command ends.
TEST(BuildScript, AStepKeepsItsOutputInItsLog)
{
    const auto result = script("step 'doing it' doing sh -c 'echo err >&2; seq 20000' && echo ok && "
                               "head -n 1 build/logs/doing.log && tail -n 1 build/logs/doing.log");
    EXPECT_EQ(result.out, "ok\nerr\n20000\n");
    EXPECT_TRUE(holds(result.err, ": doing it ... done (")) << result.err;
    // A function of the script's own, as lintian's step is.
    EXPECT_EQ(script("said() { echo \"$1\"; } && step 'saying it' saying said it && cat build/logs/saying.log").out,
              "it\n");
}

// The latest progress a step's tool reported, as its line shows it: make's,
// ninja's, ctest's and apt's status lines, whichever came last.
TEST(BuildScript, ShowsTheLatestProgressEachToolReported)
{
    const std::vector<std::pair<std::string, std::string>> logs{
        {"", "\n"},
        {"warning: x\n", "\n"},
        {"[  5%] Building CXX object a.o\nwarning: x\n[ 45%] Linking\nmore\n", "45%\n"},
        {"[3/12] Building CXX object a.o\n", "3/12\n"},
        {"    Start  3: Name\n 12/80 Test  #3: Name ....   Passed    0.01 sec\n", "12/80\n"},
        {"dlstatus:1:9.5421:Retrieving file 1 of 88\n", "downloading 9%\n"},
        {"dlstatus:1:100.0000:Retrieving file 88 of 88\npmstatus:dpkg-exec:0.0000:Running dpkg\n"
         "pmstatus:cmake:45.4545:Installing cmake (amd64)\nSetting up cmake\n",
         "45%\n"},
    };
    for (const auto &[log, shown] : logs) {
        EXPECT_EQ(script("printf '%s' \"$1\" >log && progress_of log", {log}).out, shown) << log;
    }
}

// On a terminal, the step's line shows the progress in its log as it goes,
// and ends as it began, then with how long it took; the command waits until
// the progress is on the screen.
TEST(BuildScript, ShowsAStepsProgressOnATerminal)
{
    const auto result = script(screen_in_err + "terminal=1 && "
                                               "step 'doing it' doing sh -c 'echo \"[ 45%] Linking\"; "
                                               "until grep -q 45% err; do sleep 0.1; done'");
    mixdiv::expect_exit(result, 0);
    const auto drawn = result.err.find("\rbuild.sh: doing it ... 45%\033[K");
    ASSERT_NE(drawn, std::string::npos) << result.err;
    EXPECT_TRUE(result.err.starts_with("build.sh: doing it ...")) << result.err;
    EXPECT_NE(result.err.find("\rbuild.sh: doing it ...\033[K done (", drawn), std::string::npos) << result.err;
}

// ctest's own account of a real run: after it passed, its totals and the
// tests that did not run; after it failed, the failed tests with their
// output too, and none that passed.
TEST(BuildScript, ShowsCtestsOwnAccountOfARun)
{
    const std::string log = fixtures + "/ctest-failed.txt";
    EXPECT_EQ(script("ctest_summary \"$1\"", {log}).out, "67% tests passed, 1 tests failed out of 3\n"
                                                         "Total Test time (real) =   0.01 sec\n"
                                                         "The following tests did not run:\n"
                                                         "\t  3 - Skipped (Skipped)\n"
                                                         "The following tests FAILED:\n"
                                                         "\t  2 - Fails (Failed)\n"
                                                         "Errors while running CTest\n");
    const std::string failures = script("ctest_failures \"$1\"", {log}).out;
    EXPECT_TRUE(failures.starts_with("2/3 Test #2: Fails ....")) << failures;
    EXPECT_TRUE(holds(failures, "***Failed    0.00 sec\nExpected equality of these values:\n  Which is: \"a\"\n"))
        << failures;
    EXPECT_TRUE(holds(failures, "67% tests passed, 1 tests failed out of 3\n")) << failures;
    EXPECT_FALSE(holds(failures, "Passes")) << failures;
    EXPECT_FALSE(holds(failures, "Start ")) << failures;
}

// Of three builds' FeatureSummary lists: a check that one build ran is not
// listed; one that no build ran is, once, with the first build's reason.
TEST(BuildScript, NamesEachCheckThatAppliedToNoBuildOnce)
{
    const std::string checks = fixtures + "/checks";
    EXPECT_EQ(script("not_applied \"$1/test\" \"$1/dynamic\" \"$1/asan\"", {checks}).out,
              " * lintian, lintian was not found (Debian: lintian)\n"
              " * manual, groff or man was not found (Debian: groff-base, man-db)\n");
}

// What lintian says of the upload, and whether the upload passes: only the
// tags that stand, each without the line it points at, let it through.
struct Lint {
    std::string name;
    std::string tags; // what the stand-in lintian prints
    int lintian_status = 0;
    int status = 0;
    std::string named{}; // in what lint_upload says, where it fails on tags
};

void PrintTo(const Lint &row, std::ostream *out)
{
    *out << row.name;
}

class BuildScriptLint : public testing::TestWithParam<Lint> {};

TEST_P(BuildScriptLint, PassesOnlyTheTagsThatStand)
{
    const Lint &row = GetParam();
    const auto result = script("printf '%s' \"$1\" >fake/lintian && echo \"$2\" >fake/lintian-status && "
                               "lint_upload build/release/mixdiv.changes",
                               {row.tags, std::to_string(row.lintian_status)}, true);
    mixdiv::expect_exit(result, row.status);
    EXPECT_TRUE(holds(result.out, row.tags)) << "lintian's own words are not kept:\n" << result.out;
    EXPECT_TRUE(holds(result.out, row.named)) << result.out;
}

const std::string standing = "W: mixdiv source: newer-standards-version 4.7.4 (current is 4.7.2)\n"
                             "P: mixdiv source: package-uses-old-debhelper-compat-version 13\n"
                             "P: mixdiv source: redundant-priority-optional-field [debian/control:3]\n"
                             "P: mixdiv source: redundant-rules-requires-root-no-field [debian/control:33]\n";

INSTANTIATE_TEST_SUITE_P(
    Uploads, BuildScriptLint,
    testing::Values(Lint{.name = "no_tag", .tags = "", .lintian_status = 0, .status = 0},
                    Lint{.name = "tags_that_stand",
                         .tags = "running with root privileges is not recommended!\n" + standing +
                                 "N: 0 hints overridden\n",
                         .lintian_status = 2,
                         .status = 0},
                    Lint{.name = "another_tag",
                         .tags = standing + "W: mixdiv source: missing-license-paragraph-in-dep5-copyright "
                                            "bsd-3-clause [debian/copyright:8]\n",
                         .lintian_status = 2,
                         .status = 1,
                         .named = "stand:\nW: mixdiv source: missing-license-paragraph-in-dep5-copyright "
                                  "bsd-3-clause\n"},
                    Lint{.name = "standing_tags_in_another_version",
                         .tags = "W: mixdiv source: newer-standards-version 4.9.9 (current is 4.7.2)\n"
                                 "P: mixdiv source: package-uses-old-debhelper-compat-version 12\n",
                         .lintian_status = 2,
                         .status = 1,
                         .named = "stand:\nW: mixdiv source: newer-standards-version 4.9.9 (current is 4.7.2)\n"
                                  "P: mixdiv source: package-uses-old-debhelper-compat-version 12\n"},
                    Lint{.name = "lintian_failing", .tags = "", .lintian_status = 1, .status = 1}),
    testing::PrintToStringParamName());

// Interrupted during set-up's install, the command says at once that apt
// is finishing (the stand-in goes on only once it has), waits for it, and
// ends with one line and status 130; what apt installed is all noted.
TEST(BuildScript, AnInterruptedInstallIsAnsweredAtOnceAndNotedWhole)
{
    const auto result =
        script("touch fake/lists; printf 'cmake\\nlibf2c2-dev\\n' >fake/missing; FAKE_UID=0; "
               "FAKE_INTERRUPT=$PWD/err; exec 3>&2 2>err; "
               "trap 'cat build/installed-packages; cat err >&3; rm -rf \"$sandbox\"' EXIT; trap interrupted INT; "
               "set_up run; echo \"went on: $?\"",
               {}, true);
    EXPECT_EQ(result.out, "cmake\nlibf2c2-dev\n");
    EXPECT_TRUE(result.err.ends_with(" ...\nbuild.sh: apt is finishing what it started; what it installs is "
                                     "noted\nbuild.sh: interrupted\n"))
        << result.err;
    mixdiv::expect_exit(result, 130);
}

// Interrupted during a build on a terminal, the command ends with one line
// of its own after the step's, and draws nothing after it.
TEST(BuildScript, AnInterruptedStepEndsTheScreenWithOneLine)
{
    const auto result =
        script(screen_in_err + "terminal=1 && "
                               "trap interrupted INT && step 'building it' build sh -c 'echo \"[ 45%] Linking\"; "
                               "until grep -q 45% err; do sleep 0.1; done; kill -INT 0; sleep 1; echo \"[ 90%]\"'");
    EXPECT_TRUE(result.err.ends_with("\rbuild.sh: building it ... 45%\033[K\nbuild.sh: interrupted\n")) << result.err;
    mixdiv::expect_exit(result, 130);
}

// A TERM sent to the script alone, not to its process group, ends the
// step's command too.  The command holds the test's standard output open,
// so the run ends only once the command has.
TEST(BuildScript, ATermToTheScriptAloneEndsTheStepsCommand)
{
    const auto result = script(
        "exec 4>&1 && trap interrupted INT TERM && step 'building it' build sh -c 'kill -TERM $PPID; exec sleep 600'");
    EXPECT_TRUE(result.err.ends_with("build.sh: interrupted\n")) << result.err;
    mixdiv::expect_exit(result, 130);
}

// --help and -h say what each command does and where the logs are, in 80
// columns, with status 0; a command it does not know is a usage error.
TEST(BuildScript, HelpSaysWhatEachCommandDoesInEightyColumns)
{
    for (const char *flag : {"--help", "-h"}) {
        const auto result = child::run(MIXDIV_BUILD_SCRIPT, {.args = {flag}});
        EXPECT_EQ(result.status, 0) << flag;
        for (const char *part : {"\n  run ", "\n  test ", "\n  bench ", "\n  package ", "\n  setup COMMAND\n",
                                 "build/logs/", "build/installed-packages"}) {
            EXPECT_TRUE(holds(result.out, part)) << flag << " lacks " << part << ":\n" << result.out;
        }
        std::istringstream lines(result.out);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_LE(line.size(), std::size_t{80}) << line;
        }
    }
    const auto wrong = child::run(MIXDIV_BUILD_SCRIPT, {.args = {"frobnicate"}});
    mixdiv::expect_exit(wrong, 2);
    EXPECT_TRUE(holds(wrong.err, "usage: ")) << wrong.err;
}

} // namespace
