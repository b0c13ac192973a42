// The program under valgrind's memcheck, on the dynamically linked build:
// no memory errors, nothing definitely or indirectly lost, and the same
// bytes and status as without it, on the normal path and on a write error.

#include "child.hpp"
#include "mixdiv.hpp"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Case {
    child::Output output = child::Output::pipe;
    std::string out;
    std::string err;
    int status = 0;
};

void PrintTo(const Case &c, std::ostream *out)
{
    *out << child::name(c.output);
}

// memcheck's own reports go to standard error and end in status 99.  No
// gdbserver: its pipes, at a name in TMPDIR that any user can work out, are
// opened without exclusive creation, through whatever another user planted
// there.
const std::vector<std::string> memcheck{"--quiet",
                                        "--vgdb=no",
                                        "--error-exitcode=99",
                                        "--leak-check=full",
                                        "--show-leak-kinds=definite,indirect",
                                        "--errors-for-leak-kinds=definite,indirect",
                                        mixdiv::program};

class Memcheck : public testing::TestWithParam<Case> {};

TEST_P(Memcheck, FindsNoErrorAndNoLeak)
{
    const auto result = child::run(MIXDIV_VALGRIND, {.args = memcheck, .output = GetParam().output});
    mixdiv::expect_run(result, GetParam().out, GetParam().err, GetParam().status);
}

#ifdef MIXDIV_STRACE
// As the cases above run it, valgrind makes and opens no file of vgdb's.
TEST(Memcheck, OpensNoGdbserverPipe)
{
    std::vector<std::string> args{"-f", "-qq", "-e", "trace=%file", MIXDIV_VALGRIND};
    args.insert(args.end(), memcheck.begin(), memcheck.end());
    const auto result = child::run(MIXDIV_STRACE, {.args = args});
    mixdiv::expect_exit(result, 0);
    EXPECT_NE(result.err.find("execve("), std::string::npos) << "not traced: " << result.err;
    EXPECT_EQ(result.err.find("vgdb-pipe"), std::string::npos) << result.err;
}
#endif

INSTANTIATE_TEST_SUITE_P(Outputs, Memcheck,
                         testing::Values(Case{child::Output::pipe, mixdiv::line, "", 0},
                                         Case{child::Output::full, "", "mixdiv: write error: No space left on device\n",
                                              1}),
                         testing::PrintToStringParamName());

} // namespace
