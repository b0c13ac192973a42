// A shell script of the project's, sourced so that its functions can be
// tested one by one.
#pragma once

#include "child.hpp"

#include <string>
#include <vector>

namespace sourced {

// Runs the shell code after sourcing script (as $0 name, the name its
// messages go by), in a scratch directory, $sandbox, that is removed after,
// with the stand-ins of fixtures/bin first on PATH where stand_ins is set,
// and args as $1, $2, ...  $fixtures is the fixtures' directory; FAKE_ROOT
// the stand-ins' package database in the scratch directory.  Every variable
// the code sets is exported.  The locale is one the machine lacks, as a
// user's may be.
inline child::Result run(const std::string &script, const std::string &name, const std::string &code,
                         const std::vector<std::string> &args = {}, bool stand_ins = false)
{
    const std::string path = stand_ins ? "PATH=\"$fixtures/bin:$PATH\" && " : "";
    std::vector<std::string> command{
        "-u",
        "LC_ALL",
        "LANG=et_EE.UTF-8",
        std::string("FIXTURES=") + MIXDIV_FIXTURES,
        "SCRIPT=" + script,
        MIXDIV_BASH,
        "-c",
        "fixtures=$FIXTURES && sandbox=$(mktemp -d) && trap 'rm -rf \"$sandbox\"' EXIT && cd \"$sandbox\" && "
        "mkdir fake && FAKE_ROOT=$PWD/fake && export FAKE_ROOT && touch fake/installed fake/missing fake/calls && " +
            path + "source \"$SCRIPT\" && set -a && {\n" + code + "\n}",
        name};
    command.insert(command.end(), args.begin(), args.end());
    return child::run("/usr/bin/env", {.args = command});
}

inline bool holds(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

} // namespace sourced
