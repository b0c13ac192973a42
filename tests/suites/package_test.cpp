// The Debian package, as the fixture debian-package built it from the
// source archive with dpkg-buildpackage: its fields and files, its
// dynamically linked program, which runs where it is unpacked, and the
// upload it makes.  Its dates are dates_test.cpp's; lintian judges the
// upload of ./build.sh package.

#include "artifact.hpp"
#include "elf.hpp"
#include "mixdiv.hpp"
#include "packaging.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <elf.h>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using artifact::ScratchDir;
using artifact::tool;

// The fields of a control file, a .changes or Debian's copyright file, one
// map a paragraph, as deb822 writes them.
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

// The fixture's file whose name begins with prefix and ends with suffix.
fs::path built(const std::string &prefix, const std::string &suffix)
{
    fs::path found = artifact::find(packaging::debian_reference, prefix, suffix);
    EXPECT_FALSE(found.empty()) << "no " << prefix << "*" << suffix << " in " << packaging::debian_reference;
    return found;
}

TEST(Package, HoldsItsFilesAsPolicyHasThemAndItsDynamicallyLinkedProgramRuns)
{
    const fs::path deb = built("mixdiv_", ".deb");
    ASSERT_FALSE(deb.empty());

    auto fields = paragraphs(tool(MIXDIV_DPKG_DEB, {"--field", deb.string()})).at(0);
    EXPECT_EQ(fields["Package"], "mixdiv");
    EXPECT_EQ(fields["Version"], packaging::version);
    EXPECT_EQ(deb.filename(), "mixdiv_" + packaging::version + "_" + fields["Architecture"] + ".deb");
    EXPECT_NE(fields["Depends"].find("libf2c2"), std::string::npos) << fields["Depends"];
    EXPECT_NE(fields["Depends"].find("libc6"), std::string::npos) << fields["Depends"];

    // Each entry owned by root and writable by its owner alone:
    // "-rwxr-xr-x root/root  14480 2026-12-20 09:00 ./usr/bin/mixdiv".
    std::istringstream contents(tool(MIXDIV_DPKG_DEB, {"--contents", deb.string()}));
    std::vector<std::string> files;
    for (std::string line; std::getline(contents, line);) {
        std::istringstream words(line);
        std::string mode;
        std::string owner;
        const std::string path = line.substr(line.rfind(" ./") + 3);
        words >> mode >> owner;
        EXPECT_EQ(owner, "root/root") << line;
        EXPECT_TRUE(mode.size() == 10 && mode[5] != 'w' && mode[8] != 'w') << "writable by others: " << line;
        if (!mode.starts_with('d')) {
            files.push_back(path);
        }
    }
    std::ranges::sort(files);
    const std::vector<std::string> expected{"usr/bin/mixdiv", "usr/share/doc/mixdiv/changelog.gz",
                                            "usr/share/doc/mixdiv/copyright", "usr/share/man/man1/mixdiv.1.gz"};
    EXPECT_EQ(files, expected);

    const ScratchDir scratch;
    const fs::path root = scratch.path() / "root";
    tool(MIXDIV_DPKG_DEB, {"--extract", deb.string(), root.string()});
    const elf::Elf binary = elf::read_elf((root / "usr/bin/mixdiv").string());
    EXPECT_NE(binary.segment(PT_INTERP), nullptr) << "not dynamically linked";
    EXPECT_TRUE(binary.has_tag(DT_NEEDED)) << "needs no shared library";
    mixdiv::expect_normal(mixdiv::run((root / "usr/bin/mixdiv").string(), {}));
}

// The .changes of the binary upload names the package, its debugging
// symbols and the .buildinfo.
TEST(Package, UploadHasItsDebuggingSymbolsAndBuildInformation)
{
    const fs::path changes = built("mixdiv_", ".changes");
    ASSERT_FALSE(changes.empty());
    const auto fields = paragraphs(mixdiv::read_file(changes.string())).at(0);
    const std::string files = fields.at("Files") + "\n";
    for (const char *prefix : {"mixdiv_", "mixdiv-dbgsym_"}) {
        const std::string name = built(prefix, ".deb").filename().string();
        EXPECT_NE(files.find(" " + name + "\n"), std::string::npos) << "the upload lacks " << name << ":\n" << files;
    }
    const std::string buildinfo = built("mixdiv_", ".buildinfo").filename().string();
    EXPECT_NE(files.find(" " + buildinfo + "\n"), std::string::npos) << files;
}

} // namespace
