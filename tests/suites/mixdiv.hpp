// What every test expects of a normal run of the program.
#pragma once

#include "child.hpp"

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>

namespace mixdiv {

// All of a file's bytes; empty where it cannot be read.
inline std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One blank from 1X, then 13.50 right-justified in a field of ten: the
// checks' one copy, tests/fixtures/line.  Unreadable, it is empty, which no
// run matches.
inline const std::string line = read_file(MIXDIV_LINE);

inline const std::string program = MIXDIV_PROGRAM;

// The signals libf2c's main catches, which the program must keep from
// libf2c's handlers: the tests' one list, apart from the program's own.
inline const std::vector<int> caught_signals{SIGINT, SIGQUIT, SIGTERM, SIGABRT, SIGFPE, SIGTRAP};

// The command that runs a program of the target, before its path: empty
// where the build is native, the emulator and its arguments where it was
// cross-compiled, so that no binfmt_misc handler is needed.  Host tools
// run directly.
inline const std::vector<std::string> emulator = {MIXDIV_EMULATOR};

// Runs a build of the program, at path, under setup, through the emulator
// where there is one.
inline child::Result run(const std::string &path, child::Setup setup)
{
    if (emulator.empty()) {
        return child::run(path, setup);
    }
    std::vector<std::string> args(emulator.begin() + 1, emulator.end());
    args.push_back(path);
    args.insert(args.end(), setup.args.begin(), setup.args.end());
    setup.args = std::move(args);
    return child::run(emulator.front(), setup);
}

// The tests are compiled with the program's compiler and optimisation
// flags, so these hold for the program too: whether it is optimised, which
// fortified calls need, and whether its compiler fortifies printf's family.
#ifdef __OPTIMIZE__
inline constexpr bool optimised = true;
#else
inline constexpr bool optimised = false;
#endif
#ifdef __clang__
inline constexpr bool fortifying_compiler = false;
#else
inline constexpr bool fortifying_compiler = true;
#endif

// The child finished by itself and exited with status.
inline void expect_exit(const child::Result &result, int status)
{
    ASSERT_FALSE(result.timed_out) << "the program did not finish";
    ASSERT_TRUE(WIFEXITED(result.status)) << "wait status " << result.status;
    EXPECT_EQ(WEXITSTATUS(result.status), status);
}

// Exactly out and err on the two streams, and exit status status.
inline void expect_run(const child::Result &result, const std::string &out, const std::string &err, int status)
{
    EXPECT_EQ(result.out, out);
    EXPECT_EQ(result.err, err);
    expect_exit(result, status);
}

// Exactly the line, nothing on standard error, status 0.
inline void expect_normal(const child::Result &result)
{
    expect_run(result, line, "", 0);
}

} // namespace mixdiv
