// What the installing and packaging tests share: scratch directories, tools
// run to completion, and the build's artifact made by cpack.
#pragma once

#include "child.hpp"
#include "mixdiv.hpp"
#include "packaging.hpp"

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h> // NOLINT(modernize-deprecated-headers): for its POSIX declarations

namespace artifact {

namespace fs = std::filesystem;

// A scratch directory under the build directory, removed with everything in
// it when the test ends.
class ScratchDir {
  public:
    ScratchDir()
    {
        std::string pattern = (fs::path(packaging::scratch) / "XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw fs::filesystem_error("mkdtemp", pattern, std::error_code(errno, std::generic_category()));
        }
        path_ = pattern;
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    ~ScratchDir()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    [[nodiscard]] const fs::path &path() const { return path_; }

  private:
    fs::path path_;
};

// Runs a tool to completion and gives its standard output; its status is
// checked.
inline std::string tool(const std::string &program, const std::vector<std::string> &args)
{
    const auto result = child::run(program, {.args = args, .time_limit = std::chrono::minutes(5)});
    EXPECT_FALSE(result.timed_out) << program << " did not finish";
    EXPECT_EQ(result.status, 0) << program << " failed: " << result.err;
    return result.out;
}

// Runs command, a program and its arguments, as tool() does, with the
// environment settings given (NAME=VALUE) added to the suite's.
inline std::string tool_in(const std::vector<std::string> &environment, const std::vector<std::string> &command)
{
    std::vector<std::string> args{"-E", "env"};
    args.insert(args.end(), environment.begin(), environment.end());
    args.insert(args.end(), command.begin(), command.end());
    return tool(packaging::cmake, args);
}

// The build tree's install manifest as the user's own install left it:
// empty where there is none.
inline std::string user_manifest()
{
    return mixdiv::read_file(packaging::install_manifest);
}

// The build's artifact, made by cpack into directory with the environment
// settings given; its path.  The build tree's install manifest stays as it
// was, as a user's `sudo cmake --install` may have left it.
inline fs::path package(const fs::path &directory, const std::vector<std::string> &environment = {})
{
    const std::string manifest = user_manifest();
    tool_in(environment, {packaging::cpack, "-C", packaging::config, "--config",
                          packaging::build_dir + "/CPackConfig.cmake", "-B", directory.string()});
    EXPECT_EQ(user_manifest(), manifest) << "cpack rewrote " << packaging::install_manifest;
    return directory / packaging::artifact;
}

} // namespace artifact
