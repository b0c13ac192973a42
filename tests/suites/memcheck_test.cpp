// The program under valgrind's memcheck, on the dynamically linked build:
// no memory errors, nothing definitely or indirectly lost, and the same
// bytes and status as without it, on the normal path and on a write error.

#include "child.hpp"
#include "mixdiv.hpp"

#include <ostream>
#include <string>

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

class Memcheck : public testing::TestWithParam<Case> {};

TEST_P(Memcheck, FindsNoErrorAndNoLeak)
{
    // memcheck's own reports go to standard error and end in status 99.
    const auto result =
        child::run(MIXDIV_VALGRIND, {.args = {"--quiet", "--error-exitcode=99", "--leak-check=full",
                                              "--show-leak-kinds=definite,indirect",
                                              "--errors-for-leak-kinds=definite,indirect", mixdiv::program},
                                     .output = GetParam().output});
    mixdiv::expect_run(result, GetParam().out, GetParam().err, GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Outputs, Memcheck,
                         testing::Values(Case{child::Output::pipe, mixdiv::line, "", 0},
                                         Case{child::Output::full, "", "mixdiv: write error: No space left on device\n",
                                              1}),
                         testing::PrintToStringParamName());

} // namespace
