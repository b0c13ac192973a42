// What the program asks of the system, traced with strace: it never reads
// standard input, opens no file, and hands its whole line to standard output
// in a single write, whatever standard output is.

#include "child.hpp"
#include "mixdiv.hpp"

#include <algorithm>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Calls = std::vector<std::string>;

struct Trace {
    Calls reads_of_input;
    Calls opens;
    Calls writes_to_output;
};

Trace sort_calls(const std::string &trace)
{
    const auto starts = [](const std::string &call, std::initializer_list<const char *> names) {
        return std::ranges::any_of(names, [&call](const char *name) { return call.starts_with(name); });
    };
    Trace sorted;
    std::istringstream lines(trace);
    for (std::string call; std::getline(lines, call);) {
        if (starts(call, {"read(0,", "readv(0,", "pread64(0,", "preadv(0,", "preadv2(0,"})) {
            sorted.reads_of_input.push_back(call);
        } else if (starts(call, {"open(", "openat(", "openat2(", "creat("})) {
            sorted.opens.push_back(call);
        } else if (starts(call, {"write(1,", "writev(1,", "pwrite64(1,", "pwritev(1,", "pwritev2(1,"})) {
            sorted.writes_to_output.push_back(call);
        }
    }
    return sorted;
}

class Syscalls : public testing::TestWithParam<child::Output> {};

TEST_P(Syscalls, OneWriteOfTheLineNoInputNoFiles)
{
    // The trace goes to standard error, which the program itself leaves empty.
    // Standard input holds data, so that a read would have something to take.
    const auto result = child::run(MIXDIV_STRACE, {.args = {"-qq", "-a0", "-e", "signal=none", mixdiv::program},
                                                   .input = child::Input::data,
                                                   .output = GetParam()});
    EXPECT_EQ(result.out, mixdiv::line);
    mixdiv::expect_exit(result, 0);

    const Trace trace = sort_calls(result.err);
    EXPECT_EQ(trace.reads_of_input, Calls{});
    EXPECT_EQ(trace.opens, Calls{});
    EXPECT_EQ(trace.writes_to_output, Calls{R"(write(1, "      13.50\n", 12) = 12)"});
}

INSTANTIATE_TEST_SUITE_P(Outputs, Syscalls,
                         testing::Values(child::Output::file, child::Output::pipe, child::Output::terminal),
                         testing::PrintToStringParamName());

} // namespace
