// The source's date: SOURCE_DATE_EPOCH where the environment sets it, else
// the changelog's latest entry, dates the manual page and time-stamps the
// artifact's members.  Each way is checked where it applies: the tarball
// and a plain install, made from a build configured afresh; the Debian
// package, whose dpkg-buildpackage sets SOURCE_DATE_EPOCH from the
// changelog unless it is already set.

#include "artifact.hpp"
#include "mixdiv.hpp"
#include "packaging.hpp"

#include <ctime>
#include <filesystem>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#ifndef MIXDIV_STATIC
#include <fstream>
#include <ios>
#endif

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using artifact::ScratchDir;
using artifact::tool;

// A time, in UTC, as strftime formats it.
std::string utc(std::time_t time, const char *format)
{
    std::tm parts{};
    if (::gmtime_r(&time, &parts) == nullptr) {
        return "";
    }
    std::string text(32, '\0');
    text.resize(std::strftime(text.data(), text.size(), format, &parts));
    return text;
}

// The day a manual page is dated, from its ".TH MIXDIV 1 DAY ...", gzipped
// or not.
std::string manual_day(const fs::path &manual)
{
    const std::string text = manual.extension() == ".gz"
                                 ? tool(MIXDIV_GZIP, {"--decompress", "--stdout", manual.string()})
                                 : mixdiv::read_file(manual.string());
    std::istringstream heading(text);
    std::string macro;
    std::string title;
    std::string section;
    std::string day;
    heading >> macro >> title >> section >> day;
    EXPECT_EQ(macro, ".TH") << manual << " has no heading";
    return day;
}

// The distinct time stamps of a tar archive's members, in UTC.
std::set<std::string> member_stamps(const fs::path &archive)
{
    std::istringstream listing(
        tool(MIXDIV_TAR, {"--list", "--verbose", "--full-time", "--utc", "--file", archive.string()}));
    std::set<std::string> stamps;
    for (std::string line; std::getline(listing, line);) {
        // mode, owner, size, day, time, name
        std::istringstream fields(line);
        std::string mode;
        std::string owner;
        std::string size;
        std::string day;
        std::string time;
        fields >> mode >> owner >> size >> day >> time;
        stamps.insert(day.append(" ").append(time));
    }
    return stamps;
}

// How the source is dated: the environment the artifact is made in, and
// the date expected of it.
struct Dating {
    std::string name;
    std::vector<std::string> environment;
    bool by_changelog = false;
};

void PrintTo(const Dating &dating, std::ostream *out)
{
    *out << dating.name;
}

// 2001-09-09 01:46:40 UTC: no day the changelog could name.
constexpr std::time_t given_epoch = 1000000000;

// The date expected: the changelog's latest entry, as dpkg-parsechangelog
// reads it, or SOURCE_DATE_EPOCH as given.
std::time_t expected_epoch(const Dating &dating)
{
    if (!dating.by_changelog) {
        return given_epoch;
    }
    return std::stoll(tool(MIXDIV_DPKG_PARSECHANGELOG, {"--file", packaging::changelog, "--show-field", "Timestamp"}));
}

const std::vector<Dating> datings = {
    {.name = "by_the_changelog", .environment = {"--unset=SOURCE_DATE_EPOCH"}, .by_changelog = true},
    // Two hours behind UTC, where that moment is still 8 September.
    {.name = "by_source_date_epoch",
     .environment = {"SOURCE_DATE_EPOCH=" + std::to_string(given_epoch), "TZ=UTC+2"},
     .by_changelog = false},
};

class SourceDate : public testing::TestWithParam<Dating> {};

#ifdef MIXDIV_STATIC
TEST_P(SourceDate, DatesTheTarballAndAPlainInstall)
{
    const Dating &dating = GetParam();
    const std::time_t epoch = expected_epoch(dating);
    const ScratchDir scratch;
    const fs::path build = scratch.path() / "build";
    artifact::tool_in(dating.environment, {packaging::cmake, "-S", packaging::source_dir, "-B", build.string(), "-C",
                                           packaging::rebuild_settings, "-G", packaging::single_config_generator,
                                           "-DCMAKE_BUILD_TYPE=" + packaging::config, "-DBUILD_TESTING=OFF"});
    artifact::tool_in(dating.environment, {packaging::cmake, "--build", build.string(), "--parallel"});

    artifact::tool_in(dating.environment, {packaging::cpack, "--config", (build / "CPackConfig.cmake").string(), "-B",
                                           (scratch.path() / "tarball").string()});
    const fs::path tarball = scratch.path() / "tarball" / packaging::artifact;
    EXPECT_EQ(member_stamps(tarball), std::set<std::string>{utc(epoch, "%Y-%m-%d %H:%M:%S")});
    tool(MIXDIV_TAR, {"--extract", "--file", tarball.string(), "--directory", scratch.path().string()});
    EXPECT_EQ(manual_day(scratch.path() / packaging::artifact_directory / "share/man/man1/mixdiv.1.gz"),
              utc(epoch, "%Y-%m-%d"))
        << "the tarball's manual page";

    if (artifact::in_git_checkout()) {
        EXPECT_EQ(member_stamps(artifact::source_archive(scratch.path(), dating.environment)),
                  std::set<std::string>{utc(epoch, "%Y-%m-%d %H:%M:%S")})
            << "the source archive";
    }

    std::vector<std::string> environment = dating.environment;
    environment.push_back("DESTDIR=" + (scratch.path() / "root").string());
    artifact::tool_in(environment, {packaging::cmake, "--install", build.string(), "--prefix", "/usr"});
    EXPECT_EQ(manual_day(scratch.path() / "root/usr/share/man/man1" / packaging::installed_manual),
              utc(epoch, "%Y-%m-%d"))
        << "a plain install's manual page";
}
#else
TEST_P(SourceDate, DatesTheDebianPackage)
{
    const Dating &dating = GetParam();
    const std::time_t epoch = expected_epoch(dating);
    const ScratchDir scratch;
    // The package the fixture built, in the suite's own environment, is
    // the changelog's.
    const fs::path deb = dating.by_changelog ? artifact::find(packaging::debian_reference, "mixdiv_", ".deb")
                                             : artifact::package(scratch.path(), dating.environment);
    ASSERT_FALSE(deb.empty()) << "no package";
    const fs::path files = scratch.path() / "files.tar";
    std::ofstream(files, std::ios::binary) << tool(MIXDIV_DPKG_DEB, {"--fsys-tarfile", deb.string()});
    EXPECT_EQ(member_stamps(files), std::set<std::string>{utc(epoch, "%Y-%m-%d %H:%M:%S")});
    tool(MIXDIV_DPKG_DEB, {"--extract", deb.string(), (scratch.path() / "root").string()});
    EXPECT_EQ(manual_day(scratch.path() / "root/usr/share/man/man1/mixdiv.1.gz"), utc(epoch, "%Y-%m-%d"));
}
#endif

INSTANTIATE_TEST_SUITE_P(Ways, SourceDate, testing::ValuesIn(datings), testing::PrintToStringParamName());

} // namespace
