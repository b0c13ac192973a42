// What the installing and packaging tests share: scratch directories, tools
// run to completion, the source archive, and the build's artifact: the
// tarball made by cpack, or the Debian package made by dpkg-buildpackage.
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
#include <sys/types.h>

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

// Runs a tool to completion, under umask, and gives its standard output;
// its status is checked.
inline std::string tool(const std::string &program, const std::vector<std::string> &args, mode_t umask = 022)
{
    const auto result = child::run(program, {.args = args, .umask = umask, .time_limit = std::chrono::minutes(20)});
    EXPECT_FALSE(result.timed_out) << program << " did not finish";
    EXPECT_EQ(result.status, 0) << program << " failed: " << result.err;
    return result.out;
}

// Runs command, a program and its arguments, as tool() does, with the
// environment settings given (NAME=VALUE) added to the suite's.
inline std::string tool_in(const std::vector<std::string> &environment, const std::vector<std::string> &command,
                           mode_t umask = 022)
{
    std::vector<std::string> args{"-E", "env"};
    args.insert(args.end(), environment.begin(), environment.end());
    args.insert(args.end(), command.begin(), command.end());
    return tool(packaging::cmake, args, umask);
}

// The build tree's install manifest as the user's own install left it:
// empty where there is none.
inline std::string user_manifest()
{
    return mixdiv::read_file(packaging::install_manifest);
}

// Whether the source tree is a git checkout, from which alone the source
// archive is made.
inline bool in_git_checkout()
{
#ifdef MIXDIV_GIT
    return child::run(MIXDIV_GIT, {.args = {"-C", packaging::source_dir, "rev-parse", "--git-dir"}}).status == 0;
#else
    return false;
#endif
}

// The source archive, made into directory with the environment settings
// given, under umask; its path.
inline fs::path source_archive(const fs::path &directory, const std::vector<std::string> &environment = {},
                               mode_t umask = 022)
{
    tool_in(environment,
            {packaging::cmake, "-D", "DIRECTORY=" + directory.string(), "-P",
             packaging::build_dir + "/SourceArchive.cmake"},
            umask);
    return directory / (packaging::source_archive + ".tar.gz");
}

// The file in directory whose name begins with prefix and ends with
// suffix; empty where there is none.
inline fs::path find(const fs::path &directory, const std::string &prefix, const std::string &suffix)
{
    std::error_code ignored;
    for (const auto &entry : fs::directory_iterator(directory, ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) && name.ends_with(suffix)) {
            return entry.path();
        }
    }
    return {};
}

// The build's artifact, made into directory with the environment settings
// given, under umask; its path.  The build tree's install manifest stays as it was, as a
// user's `sudo cmake --install` may have left it.
#ifdef MIXDIV_STATIC
// The tarball, by cpack.
inline fs::path package(const fs::path &directory, const std::vector<std::string> &environment = {}, mode_t umask = 022)
{
    const std::string manifest = user_manifest();
    tool_in(environment,
            {packaging::cpack, "-C", packaging::config, "--config", packaging::build_dir + "/CPackConfig.cmake", "-B",
             directory.string()},
            umask);
    EXPECT_EQ(user_manifest(), manifest) << "cpack rewrote " << packaging::install_manifest;
    return directory / packaging::artifact;
}
#else
// The Debian package, built from the source archive by dpkg-buildpackage
// as a distributor builds it, without its suite, which is the caller.
inline fs::path package(const fs::path &directory, std::vector<std::string> environment = {}, mode_t umask = 022)
{
    const std::string manifest = user_manifest();
    source_archive(directory, environment, umask);
    environment.insert(environment.end(), {"DEB_BUILD_OPTIONS=nocheck", "DEB_BUILD_PROFILES=nocheck"});
    tool_in(environment,
            {packaging::cmake, "-D", "DIRECTORY=" + directory.string(), "-P",
             packaging::build_dir + "/DebianPackage.cmake"},
            umask);
    EXPECT_EQ(user_manifest(), manifest) << "the package build rewrote " << packaging::install_manifest;
    return find(directory, "mixdiv_", ".deb");
}
#endif

} // namespace artifact
