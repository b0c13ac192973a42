// Installing and the release artifacts: `cmake --install` into a scratch
// DESTDIR; in the self-contained build the portable tarball, in the
// shared-library build the Debian package, each taken apart and its program
// run; and the manual page rendered.

#include "child.hpp"
#include "elf.hpp"
#include "mixdiv.hpp"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <elf.h>
#include <gtest/gtest.h>
#include <stdlib.h> // NOLINT(modernize-deprecated-headers): for its POSIX declarations

namespace {

namespace fs = std::filesystem;

// A scratch directory, removed with everything in it when the test ends.
class ScratchDir {
  public:
    ScratchDir()
    {
        std::string pattern = (fs::temp_directory_path() / "mixdiv-install-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw fs::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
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
std::string tool(const std::string &program, const std::vector<std::string> &args)
{
    const auto result = child::run(program, {.args = args});
    EXPECT_FALSE(result.timed_out) << program << " did not finish";
    EXPECT_EQ(result.status, 0) << program << " failed: " << result.err;
    return result.out;
}

#ifdef MIXDIV_STATIC
// The tarball's name, and that of the directory it holds.
const std::string tarball_name = std::string("mixdiv-") + MIXDIV_VERSION + "-linux-" + MIXDIV_PROCESSOR;
#endif

// The build's artifact, made by cpack into directory; its path.
fs::path package(const fs::path &directory)
{
    tool(MIXDIV_CPACK, {"--config", std::string(MIXDIV_BUILD_DIR) + "/CPackConfig.cmake", "-B", directory.string()});
#ifdef MIXDIV_STATIC
    return directory / (tarball_name + ".tar.gz");
#else
    return directory / (std::string("mixdiv_") + MIXDIV_VERSION + "_" + MIXDIV_ARCHITECTURE + ".deb");
#endif
}

// The documentation each build installs: the self-contained one carries the
// notices of what it links, the Debian package Debian's own files.
#ifdef MIXDIV_STATIC
const std::vector<std::string> documents = {"LICENSE", "THIRD-PARTY-NOTICES"};
#else
const std::vector<std::string> documents = {"changelog.gz", "copyright"};
#endif

TEST(Install, IntoDestdirGivesAWorkingProgramItsManualPageAndItsDocuments)
{
    const ScratchDir destdir;
    tool(MIXDIV_CMAKE, {"-E", "env", "DESTDIR=" + destdir.path().string(), MIXDIV_CMAKE, "--install", MIXDIV_BUILD_DIR,
                        "--prefix", "/usr"});
    EXPECT_TRUE(fs::is_regular_file(destdir.path() / "usr/share/man/man1/mixdiv.1.gz"));
    for (const auto &document : documents) {
        EXPECT_TRUE(fs::is_regular_file(destdir.path() / "usr/share/doc/mixdiv" / document)) << document;
    }
    mixdiv::expect_normal(child::run((destdir.path() / "usr/bin/mixdiv").string(), {}));
}

// Two packagings, at other paths and apart in time, give the same bytes.
TEST(Artifact, IsReproducible)
{
    const ScratchDir first;
    const ScratchDir second;
    const fs::path one = package(first.path());
    std::this_thread::sleep_for(std::chrono::milliseconds(1100)); // past a time stamp's second
    const fs::path other = package(second.path());
    const std::string bytes = mixdiv::read_file(one.string());
    ASSERT_FALSE(bytes.empty()) << "no " << one;
    EXPECT_TRUE(bytes == mixdiv::read_file(other.string())) << one << " and " << other << " differ";
}

#ifdef MIXDIV_STATIC

TEST(Tarball, HoldsTheSelfContainedProgramItsManualAndItsNotices)
{
    const ScratchDir scratch;
    const fs::path tarball = package(scratch.path());
    ASSERT_TRUE(fs::is_regular_file(tarball)) << "no " << tarball;

    const std::string top = tarball_name + "/";
    std::string expected;
    for (const char *entry :
         {"", "bin/", "bin/mixdiv", "share/", "share/doc/", "share/doc/mixdiv/", "share/doc/mixdiv/LICENSE",
          "share/doc/mixdiv/THIRD-PARTY-NOTICES", "share/man/", "share/man/man1/", "share/man/man1/mixdiv.1.gz"}) {
        expected += top + entry + "\n";
    }
    EXPECT_EQ(tool(MIXDIV_TAR, {"--list", "--file", tarball.string()}), expected);
    EXPECT_NE(tool(MIXDIV_TAR, {"--list", "--verbose", "--numeric-owner", "--file", tarball.string()}).find(" 0/0 "),
              std::string::npos)
        << "not owned by root";

    tool(MIXDIV_TAR, {"--extract", "--file", tarball.string(), "--directory", scratch.path().string()});
    const fs::path root = scratch.path() / top;
    const elf::Elf binary = elf::read_elf((root / "bin/mixdiv").string());
    EXPECT_EQ(binary.segment(PT_INTERP), nullptr) << "asks for a dynamic loader";
    EXPECT_FALSE(binary.has_tag(DT_NEEDED)) << "needs a shared library";
    mixdiv::expect_normal(child::run((root / "bin/mixdiv").string(), {}));

    EXPECT_EQ(mixdiv::read_file((root / "share/doc/mixdiv/LICENSE").string()), mixdiv::read_file(MIXDIV_LICENSE));
    const std::string notices = mixdiv::read_file((root / "share/doc/mixdiv/THIRD-PARTY-NOTICES").string());
    for (const char *term :
         {"libf2c: copyright and permission notice", "AT&T, Lucent and Bellcore disclaim",
          "GNU C Library: LGPL-2.1-or-later", "GNU LESSER GENERAL PUBLIC LICENSE", "Version 2.1, February 1999",
          "apt-get source glibc=", "Relinking:", "GCC Runtime Library Exception"}) {
        EXPECT_NE(notices.find(term), std::string::npos) << "the notices do not say \"" << term << '"';
    }
}

#else

// The fields of a control file or of Debian's copyright file, one map a
// paragraph, as deb822 writes them.
using Paragraph = std::map<std::string, std::string>;
std::vector<Paragraph> paragraphs(const std::string &text)
{
    std::vector<Paragraph> found(1);
    std::string last;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) {
            if (!found.back().empty()) {
                found.emplace_back();
            }
        } else if (line.starts_with(' ')) {
            found.back()[last].append(1, '\n').append(line, 1); // a continuation line
        } else if (const auto colon = line.find(':'); colon != std::string::npos) {
            last = line.substr(0, colon);
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            found.back()[last] = value;
        }
    }
    if (found.back().empty()) {
        found.pop_back();
    }
    return found;
}

TEST(Package, HasItsFieldsAndFilesAndItsDynamicallyLinkedProgramRuns)
{
    const ScratchDir scratch;
    const fs::path deb = package(scratch.path());
    ASSERT_TRUE(fs::is_regular_file(deb)) << "no " << deb;

    auto fields = paragraphs(tool(MIXDIV_DPKG_DEB, {"--field", deb.string()})).at(0);
    EXPECT_EQ(fields["Package"], "mixdiv");
    EXPECT_EQ(fields["Version"], MIXDIV_VERSION);
    EXPECT_EQ(fields["Architecture"], MIXDIV_ARCHITECTURE);
    EXPECT_EQ(fields["Section"], "math");
    EXPECT_NE(fields["Maintainer"], "");
    EXPECT_NE(fields["Homepage"], "");
    EXPECT_TRUE(fields["Description"].starts_with("print the quotient of a mixed-mode division"))
        << fields["Description"];
    EXPECT_NE(fields["Description"].find('\n'), std::string::npos) << "no long description";
    EXPECT_NE(fields["Depends"].find("libf2c2"), std::string::npos) << fields["Depends"];
    EXPECT_NE(fields["Depends"].find("libc6"), std::string::npos) << fields["Depends"];

    const std::string contents = tool(MIXDIV_DPKG_DEB, {"--contents", deb.string()});
    EXPECT_NE(contents.find("-rwxr-xr-x root/root"), std::string::npos) << contents;
    for (const char *file : {"usr/bin/mixdiv", "usr/share/man/man1/mixdiv.1.gz", "usr/share/doc/mixdiv/copyright",
                             "usr/share/doc/mixdiv/changelog.gz"}) {
        EXPECT_NE(contents.find(std::string(" ./") + file + "\n"), std::string::npos) << "no " << file;
    }

    const fs::path root = scratch.path() / "root";
    tool(MIXDIV_DPKG_DEB, {"--extract", deb.string(), root.string()});
    const elf::Elf binary = elf::read_elf((root / "usr/bin/mixdiv").string());
    EXPECT_NE(binary.segment(PT_INTERP), nullptr) << "not dynamically linked";
    EXPECT_TRUE(binary.has_tag(DT_NEEDED)) << "needs no shared library";
    mixdiv::expect_normal(child::run((root / "usr/bin/mixdiv").string(), {}));

    // Debian's machine-readable copyright format, with the licence in full.
    const auto copyright = paragraphs(mixdiv::read_file((root / "usr/share/doc/mixdiv/copyright").string()));
    ASSERT_EQ(copyright.size(), 3U);
    EXPECT_EQ(copyright[0].at("Format"), "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
    EXPECT_EQ(copyright[0].at("Upstream-Name"), "mixdiv");
    EXPECT_EQ(copyright[1].at("Files"), "*");
    EXPECT_NE(copyright[1].at("Copyright").find("the mixdiv developers"), std::string::npos);
    EXPECT_EQ(copyright[1].at("License"), "Expat");
    const std::string &licence = copyright[2].at("License");
    EXPECT_TRUE(licence.starts_with("Expat\nPermission is hereby granted")) << licence;
    EXPECT_TRUE(licence.ends_with("OTHER DEALINGS IN THE\nSOFTWARE.")) << licence;

    // The changelog, in Debian's format, for this version.
    const fs::path changelog = scratch.path() / "changelog";
    tool(MIXDIV_GZIP, {"--decompress", "--keep", (root / "usr/share/doc/mixdiv/changelog.gz").string()});
    fs::rename(root / "usr/share/doc/mixdiv/changelog", changelog);
    const auto entry = paragraphs(tool(MIXDIV_DPKG_PARSECHANGELOG, {"-l", changelog.string()})).at(0);
    EXPECT_EQ(entry.at("Source"), "mixdiv");
    EXPECT_EQ(entry.at("Version"), MIXDIV_VERSION);
}

#ifdef MIXDIV_LINTIAN
TEST(Package, PassesLintianWithoutATag)
{
    if (!MIXDIV_SHIPPED) {
        // clang fortifies no call of printf's family from C++, and lintian
        // would rightly note that nothing in the program is fortified.
        GTEST_SKIP() << "lintian judges the package as it is shipped: built by GCC in an optimised build type, "
                        "not instrumented";
    }
    const ScratchDir scratch;
    const fs::path deb = package(scratch.path());
    // Every severity, pedantic and experimental tags included, and any
    // override ignored.  lintian warns on standard error when run as root.
    const auto result =
        child::run(MIXDIV_LINTIAN,
                   {.args = {"--display-info", "--pedantic", "--display-experimental", "--no-override", deb.string()}});
    EXPECT_EQ(result.out, "");
    mixdiv::expect_exit(result, 0);
}
#endif

#endif

TEST(ManualPage, RendersWithoutAWarning)
{
    // groff: -ww turns every warning on, -z renders and discards.
    const auto groff = child::run(MIXDIV_GROFF, {.args = {"-man", "-ww", "-z", MIXDIV_MANUAL}});
    EXPECT_EQ(groff.err, "");
    EXPECT_EQ(groff.status, 0);

    const auto man = child::run(MIXDIV_MAN, {.args = {"-l", MIXDIV_MANUAL}});
    EXPECT_EQ(man.err, "");
    EXPECT_EQ(man.status, 0);
    for (const char *heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "OUTPUT", "EXIT STATUS", "EXAMPLES", "SEE ALSO"}) {
        EXPECT_NE(man.out.find(std::string("\n") + heading + "\n"), std::string::npos) << "no " << heading;
    }
    EXPECT_NE(man.out.find("mixdiv: write error: No space left on device"), std::string::npos) << man.out;
}

} // namespace
