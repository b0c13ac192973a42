// The artifacts are reproducible: the build's artifact and the source
// archive are the same bytes wherever, whenever and under whatever umask,
// time zone and locale they are made; and the source archive, unpacked and
// built without git, makes the same tarball again (the Debian package is
// always built from it).

#include "artifact.hpp"
#include "mixdiv.hpp"
#include "packaging.hpp"

#include <chrono>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/types.h>

namespace {

namespace fs = std::filesystem;
using artifact::in_git_checkout;
using artifact::package;
using artifact::ScratchDir;
using artifact::source_archive;
using artifact::tool;

// How the second making differs from the first, made under umask 022.
struct Difference {
    std::string name;
    mode_t umask = 022;
    std::vector<std::string> environment{};
    bool later = false; // past a time stamp's second
};

void PrintTo(const Difference &difference, std::ostream *out)
{
    *out << difference.name;
}

class Reproducible : public testing::TestWithParam<Difference> {};

// The artifact and the source archive as they are usually made, under
// umask 022: the Debian package's, by the fixture debian-package.
struct Made {
    std::string artifact;
    std::string source;
};
Made made_usually([[maybe_unused]] const fs::path &directory, bool with_source)
{
#ifdef MIXDIV_STATIC
    return {.artifact = mixdiv::read_file(package(directory).string()),
            .source = with_source ? mixdiv::read_file(source_archive(directory).string()) : ""};
#else
    const fs::path reference = packaging::debian_reference;
    return {.artifact = mixdiv::read_file(artifact::find(reference, "mixdiv_", ".deb").string()),
            .source =
                with_source ? mixdiv::read_file((reference / (packaging::source_archive + ".tar.gz")).string()) : ""};
#endif
}

TEST_P(Reproducible, ArtifactAndSourceArchiveAreTheSameBytes)
{
    const Difference &difference = GetParam();
    const ScratchDir first;
    const ScratchDir second;
    const bool with_source = in_git_checkout();
    const Made usual = made_usually(first.path(), with_source);
    ASSERT_FALSE(usual.artifact.empty()) << "no artifact made the usual way";
    if (difference.later) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    }
    const fs::path again = package(second.path(), difference.environment, difference.umask);
    EXPECT_TRUE(mixdiv::read_file(again.string()) == usual.artifact) << again.filename() << " differs";
    if (with_source) {
        ASSERT_FALSE(usual.source.empty()) << "no source archive";
        EXPECT_TRUE(
            mixdiv::read_file(source_archive(second.path(), difference.environment, difference.umask).string()) ==
            usual.source)
            << "the source archive differs";
    }
}

#ifdef MIXDIV_STATIC
INSTANTIATE_TEST_SUITE_P(
    Differences, Reproducible,
    testing::Values(Difference{.name = "elsewhere_and_later", .later = true},
                    Difference{.name = "under_umask_002", .umask = 002},
                    Difference{.name = "under_umask_077", .umask = 077},
                    Difference{.name = "in_another_time_zone", .environment = {"TZ=Pacific/Kiritimati"}},
                    Difference{.name = "in_a_locale_the_machine_lacks", .environment = {"LC_ALL=et_EE.UTF-8"}}),
    testing::PrintToStringParamName());
#else
// A whole package build costs what cpack's tarball does not: the Debian
// package is made again once, with every difference at the same time:
// elsewhere, later, under umask 077, in another time zone and a locale the
// machine lacks.
INSTANTIATE_TEST_SUITE_P(Differences, Reproducible,
                         testing::Values(Difference{.name = "all_at_once",
                                                    .umask = 077,
                                                    .environment = {"TZ=Pacific/Kiritimati", "LC_ALL=et_EE.UTF-8"},
                                                    .later = true}),
                         testing::PrintToStringParamName());
#endif

TEST(SourceArchive, HoldsTheTrackedFilesAndBuildsTheSameArtifactWithoutGit)
{
    if (!in_git_checkout()) {
        GTEST_SKIP() << "the source archive is made from a git checkout, which this source tree is not";
    }
    const ScratchDir scratch;
    const std::string archive = source_archive(scratch.path()).string();

#ifdef MIXDIV_GIT
    std::istringstream tracked(tool(MIXDIV_GIT, {"-C", packaging::source_dir, "ls-files"}));
    std::string expected;
    for (std::string file; std::getline(tracked, file);) {
        expected.append(packaging::source_archive).append("/").append(file).append("\n");
    }
    EXPECT_EQ(tool(MIXDIV_TAR, {"--list", "--file", archive}), expected);
#endif

#ifdef MIXDIV_STATIC
    // The Debian package is always built from the source archive.
    tool(MIXDIV_TAR, {"--extract", "--file", archive, "--directory", scratch.path().string()});
    const fs::path source = scratch.path() / packaging::source_archive;
    const fs::path build = scratch.path() / "build";
    tool(packaging::cmake,
         {"-S", source.string(), "-B", build.string(), "-C", packaging::rebuild_settings, "-G",
          packaging::single_config_generator, "-DCMAKE_BUILD_TYPE=" + packaging::config, "-DBUILD_TESTING=OFF"});
    tool(packaging::cmake, {"--build", build.string(), "--parallel"});
    tool(packaging::cpack,
         {"--config", (build / "CPackConfig.cmake").string(), "-B", (scratch.path() / "rebuilt").string()});
    const std::string rebuilt = mixdiv::read_file((scratch.path() / "rebuilt" / packaging::artifact).string());
    ASSERT_FALSE(rebuilt.empty()) << "no " << packaging::artifact << " from the source archive";
    EXPECT_TRUE(rebuilt == mixdiv::read_file(package(scratch.path() / "here").string()))
        << packaging::artifact << " from the source archive differs from this build's";
#endif
}

} // namespace
