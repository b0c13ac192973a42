// The program's behaviour is its process: the bytes on each stream and how
// it ends.  Every test runs the built program as a child.

#include "mixdiv.hpp"

#include <csignal>
#include <string>
#include <vector>

namespace {

using mixdiv::expect_normal;

child::Result run(const child::Setup &setup)
{
    return child::run(mixdiv::program, setup);
}

TEST(Line, IsTheQuotientInItsColumns)
{
    const auto result = run({});
    expect_normal(result);
    // Spelled out, so a failure says which part of the line is wrong.
    ASSERT_EQ(result.out.size(), 12U);
    EXPECT_EQ(result.out.substr(0, 1), " ") << "the blank from 1X";
    EXPECT_EQ(result.out.substr(1, 10), "     13.50") << "the ten-wide field";
    EXPECT_EQ(result.out.back(), '\n');
}

struct ArgumentList {
    std::string name;
    std::vector<std::string> args;
};

void PrintTo(const ArgumentList &list, std::ostream *out)
{
    *out << list.name;
}

class Arguments : public testing::TestWithParam<ArgumentList> {};

TEST_P(Arguments, AreIgnored)
{
    expect_normal(run({.args = GetParam().args}));
}

INSTANTIATE_TEST_SUITE_P(Lists, Arguments,
                         testing::Values(ArgumentList{"none", {}}, ArgumentList{"several", {"one", "two", "three"}},
                                         ArgumentList{"help", {"--help"}},
                                         ArgumentList{"options", {"--version", "-v", "-h"}},
                                         ArgumentList{"dashes_and_empty", {"--", "-", ""}},
                                         ArgumentList{"numbers", {"27", "0", "-x=2.0"}}),
                         testing::PrintToStringParamName());

class StandardInput : public testing::TestWithParam<child::Input> {};

TEST_P(StandardInput, IsNeverRead)
{
    const auto result = run({.input = GetParam()});
    expect_normal(result);
    if (GetParam() == child::Input::data) {
        EXPECT_EQ(result.input_left, child::input_bytes) << "the program read its input";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, StandardInput,
                         testing::Values(child::Input::closed, child::Input::empty, child::Input::data,
                                         child::Input::open_pipe, child::Input::terminal),
                         testing::PrintToStringParamName());

class StandardOutput : public testing::TestWithParam<child::Output> {};

TEST_P(StandardOutput, ReceivesExactlyTheLine)
{
    expect_normal(run({.output = GetParam()}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, StandardOutput,
                         testing::Values(child::Output::pipe, child::Output::file, child::Output::terminal),
                         testing::PrintToStringParamName());

// A line that cannot be delivered is a failure: one line on standard error
// with the system's reason, and status 1.
struct LostLine {
    child::Output output;
    std::string message;
};

void PrintTo(const LostLine &lost, std::ostream *out)
{
    *out << child::name(lost.output);
}

class WriteError : public testing::TestWithParam<LostLine> {};

TEST_P(WriteError, IsReportedWithItsReason)
{
    const auto result = run({.output = GetParam().output, .ignore_sigpipe = true});
    mixdiv::expect_run(result, "", GetParam().message, 1);
}

INSTANTIATE_TEST_SUITE_P(Outputs, WriteError,
                         testing::Values(LostLine{child::Output::full,
                                                  "mixdiv: write error: No space left on device\n"},
                                         LostLine{child::Output::closed, "mixdiv: write error: Bad file descriptor\n"},
                                         LostLine{child::Output::broken_pipe, "mixdiv: write error: Broken pipe\n"},
                                         LostLine{child::Output::hung_up, "mixdiv: write error: Input/output error\n"}),
                         testing::PrintToStringParamName());

// As for every filter, a vanished reader ends the program by SIGPIPE when
// the signal is left at its default.
TEST(WriteError, VanishedReaderEndsTheProgramBySigpipe)
{
    const auto result = run({.output = child::Output::broken_pipe});
    ASSERT_FALSE(result.timed_out) << "the program did not finish";
    EXPECT_EQ(result.err, "");
    ASSERT_TRUE(WIFSIGNALED(result.status)) << "wait status " << result.status;
    EXPECT_EQ(WTERMSIG(result.status), SIGPIPE);
}

} // namespace
