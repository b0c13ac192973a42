// The manual page renders without a warning, under a locale every machine
// has, whatever the caller's is.

#include "child.hpp"
#include "packaging.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

child::Result rendered(const std::string &program, const std::vector<std::string> &args)
{
    std::vector<std::string> command{"-E", "env", "LC_ALL=C.UTF-8", "LANGUAGE="};
    // man-db's sandbox refuses the calls libfaketime makes in its filters,
    // which then fail.
    if (child::libfaketime_preloaded()) {
        command.emplace_back("MAN_DISABLE_SECCOMP=1");
    }
    command.push_back(program);
    command.insert(command.end(), args.begin(), args.end());
    return child::run(packaging::cmake, {.args = command});
}

TEST(ManualPage, RendersWithoutAWarning)
{
    // groff: -ww turns every warning on, -z renders and discards.
    const auto groff = rendered(MIXDIV_GROFF, {"-man", "-ww", "-z", packaging::manual});
    EXPECT_EQ(groff.err, "");
    EXPECT_EQ(groff.status, 0);

    const auto man = rendered(MIXDIV_MAN, {"-l", packaging::manual});
    EXPECT_EQ(man.err, "");
    EXPECT_EQ(man.status, 0);
    for (const char *heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "OUTPUT", "EXIT STATUS", "EXAMPLES", "SEE ALSO"}) {
        EXPECT_NE(man.out.find(std::string("\n") + heading + "\n"), std::string::npos) << "no " << heading;
    }
    EXPECT_NE(man.out.find("mixdiv: write error: No space left on device"), std::string::npos) << man.out;
}

} // namespace
