// What every test expects of a normal run of the program.
#pragma once

#include "child.hpp"

#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>

namespace mixdiv {

// One blank from 1X, then 13.50 right-justified in a field of ten.
inline const std::string line = "      13.50\n";

inline const std::string program = MIXDIV_PROGRAM;

// Exactly the line, nothing on standard error, status 0.
inline void expect_normal(const child::Result &result)
{
    ASSERT_FALSE(result.timed_out) << "the program did not finish";
    EXPECT_EQ(result.out, line);
    EXPECT_EQ(result.err, "");
    ASSERT_TRUE(WIFEXITED(result.status)) << "wait status " << result.status;
    EXPECT_EQ(WEXITSTATUS(result.status), 0);
}

} // namespace mixdiv
