// Installing and packaging: `cmake --install` into a scratch DESTDIR, the
// Debian package read back with dpkg-deb, and the manual page rendered.  In
// each case the installed program is run and must print the line.

#include "mixdiv.hpp"

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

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

// Runs a tool to completion and gives its standard output; its standard
// error and status are checked.
std::string tool(const std::string &program, const std::vector<std::string> &args)
{
    const auto result = child::run(program, {.args = args});
    EXPECT_FALSE(result.timed_out) << program << " did not finish";
    EXPECT_EQ(result.status, 0) << program << " failed: " << result.err;
    return result.out;
}

TEST(Install, IntoDestdirGivesAWorkingProgramAndItsManualPage)
{
    const ScratchDir destdir;
    tool(MIXDIV_CMAKE, {"-E", "env", "DESTDIR=" + destdir.path().string(), MIXDIV_CMAKE, "--install", MIXDIV_BUILD_DIR,
                        "--prefix", "/usr"});
    EXPECT_TRUE(fs::is_regular_file(destdir.path() / "usr/share/man/man1/mixdiv.1.gz"));
    mixdiv::expect_normal(child::run((destdir.path() / "usr/bin/mixdiv").string(), {}));
}

// The control fields of a package, as dpkg-deb prints them.
std::map<std::string, std::string> control_fields(const std::string &text)
{
    std::map<std::string, std::string> fields;
    std::string last;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(' ')) {
            fields[last].append(1, '\n').append(line, 1); // a continuation line
        } else if (const auto colon = line.find(": "); colon != std::string::npos) {
            last = line.substr(0, colon);
            fields[last] = line.substr(colon + 2);
        }
    }
    return fields;
}

TEST(Package, HasItsFieldsAndFilesAndItsProgramRuns)
{
    const ScratchDir scratch;
    const std::string deb =
        (scratch.path() / (std::string("mixdiv_") + MIXDIV_VERSION + "_" + MIXDIV_ARCHITECTURE + ".deb")).string();
    tool(MIXDIV_CPACK, {"-G", "DEB", "--config", std::string(MIXDIV_BUILD_DIR) + "/CPackConfig.cmake", "-B",
                        scratch.path().string()});
    ASSERT_TRUE(fs::is_regular_file(deb)) << "no " << deb;

    auto fields = control_fields(tool(MIXDIV_DPKG_DEB, {"--field", deb}));
    EXPECT_EQ(fields["Package"], "mixdiv");
    EXPECT_EQ(fields["Version"], MIXDIV_VERSION);
    EXPECT_EQ(fields["Architecture"], MIXDIV_ARCHITECTURE);
    EXPECT_EQ(fields["Section"], "math");
    EXPECT_NE(fields["Maintainer"], "");
    EXPECT_NE(fields["Homepage"], "");
    EXPECT_TRUE(fields["Description"].starts_with("print the quotient of a mixed-mode division"))
        << fields["Description"];
    EXPECT_NE(fields["Description"].find('\n'), std::string::npos) << "no long description";
#ifdef MIXDIV_STATIC
    EXPECT_EQ(fields.count("Depends"), 0U) << "a self-contained program depends on " << fields["Depends"];
#else
    EXPECT_NE(fields["Depends"].find("libf2c2"), std::string::npos) << fields["Depends"];
    EXPECT_NE(fields["Depends"].find("libc6"), std::string::npos) << fields["Depends"];
#endif

    const std::string contents = tool(MIXDIV_DPKG_DEB, {"--contents", deb});
    EXPECT_NE(contents.find("-rwxr-xr-x root/root"), std::string::npos) << contents;
    EXPECT_NE(contents.find(" ./usr/bin/mixdiv\n"), std::string::npos) << contents;
    EXPECT_NE(contents.find(" ./usr/share/man/man1/mixdiv.1.gz\n"), std::string::npos) << contents;

    const fs::path root = scratch.path() / "root";
    tool(MIXDIV_DPKG_DEB, {"--extract", deb, root.string()});
    mixdiv::expect_normal(child::run((root / "usr/bin/mixdiv").string(), {}));
}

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
