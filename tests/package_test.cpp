// The shared-library build's Debian package: its control fields and files,
// its dynamically linked program, which runs where it is unpacked, Debian's
// copyright file and changelog, and lintian's judgement.

#include "artifact.hpp"
#include "elf.hpp"
#include "mixdiv.hpp"
#include "packaging.hpp"

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <elf.h>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using artifact::package;
using artifact::ScratchDir;
using artifact::tool;

// The fields of a control file or of Debian's copyright file, one map a
// paragraph, as deb822 writes them.
using Paragraph = std::map<std::string, std::string>;
// Takes the text a line at a time, filling the last map in found. A blank line opens a new
// paragraph only when the current one has fields, so runs of blank lines add no empty maps. Text
// without a field gives an empty vector, on which a caller's at(0) throws.
std::vector<Paragraph> paragraphs(const std::string &text)
{
    // Starts with one empty map so that back() is valid from the first line on.
    std::vector<Paragraph> found(1);
    std::string last;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) {
            if (!found.back().empty()) {
                found.emplace_back();
            }
        } else if (line.starts_with(' ')) {
            // Only the leading blank is dropped and the line break is kept: "License: Expat"
            // followed by " Permission is" becomes "Expat\nPermission is".
            found.back()[last].append(1, '\n').append(line, 1); // a continuation line
        } else if (const auto colon = line.find(':'); colon != std::string::npos) {
            // Split at the first colon only, so a value may hold colons of its own, as the URL in
            // Format does.
            last = line.substr(0, colon);
            std::string value = line.substr(colon + 1);
            // For an empty or all-blank value find_first_not_of gives npos, and erase then clears
            // the whole string.
            value.erase(0, value.find_first_not_of(' '));
            found.back()[last] = value;
        }
    }
    // Text that ends in a blank line, or has no fields at all, leaves an unfilled map at the end.
    if (found.back().empty()) {
        found.pop_back();
    }
    return found;
}

TEST(Package, HasItsFieldsAndFilesAndItsDynamicallyLinkedProgramRuns)
{
    const ScratchDir scratch;
    const fs::path deb = package(scratch.path());
    // package() gives an empty path where no .deb was made; stopping here keeps dpkg-deb from
    // being run on it.
    ASSERT_TRUE(fs::is_regular_file(deb)) << "no " << deb;

    // Not const, because the lookups use operator[]: a missing field reads as "" and fails its own
    // check instead of throwing.
    auto fields = paragraphs(tool(MIXDIV_DPKG_DEB, {"--field", deb.string()})).at(0);
    EXPECT_EQ(fields["Package"], "mixdiv");
    EXPECT_EQ(fields["Version"], packaging::version);
    EXPECT_TRUE(packaging::artifact.ends_with("_" + fields["Architecture"] + ".deb")) << fields["Architecture"];
    EXPECT_EQ(fields["Section"], "math");
    EXPECT_NE(fields["Maintainer"], "");
    EXPECT_NE(fields["Homepage"], "");
    EXPECT_TRUE(fields["Description"].starts_with("print the quotient of a mixed-mode division"))
        << fields["Description"];
    // paragraphs() puts a newline in a value only for a continuation line, so finding one shows
    // there is text after the synopsis.
    EXPECT_NE(fields["Description"].find('\n'), std::string::npos) << "no long description";
    EXPECT_NE(fields["Depends"].find("libf2c2"), std::string::npos) << fields["Depends"];
    EXPECT_NE(fields["Depends"].find("libc6"), std::string::npos) << fields["Depends"];

    const std::string contents = tool(MIXDIV_DPKG_DEB, {"--contents", deb.string()});
    EXPECT_NE(contents.find("-rwxr-xr-x root/root"), std::string::npos) << contents;
    std::vector<std::string> files{"usr/bin/mixdiv", "usr/share/man/man1/mixdiv.1.gz"};
    for (const auto &document : packaging::packaged_documents) {
        files.push_back("usr/share/doc/mixdiv/" + document);
    }
    for (const auto &file : files) {
        // The blank before and the newline after tie the match to a whole path, so a longer name
        // that merely begins with this one does not count.
        EXPECT_NE(contents.find(" ./" + file + "\n"), std::string::npos) << "no " << file;
    }

    const fs::path root = scratch.path() / "root";
    tool(MIXDIV_DPKG_DEB, {"--extract", deb.string(), root.string()});
    const elf::Elf binary = elf::read_elf((root / "usr/bin/mixdiv").string());
    EXPECT_NE(binary.segment(PT_INTERP), nullptr) << "not dynamically linked";
    EXPECT_TRUE(binary.has_tag(DT_NEEDED)) << "needs no shared library";
    mixdiv::expect_normal(mixdiv::run((root / "usr/bin/mixdiv").string(), {}));

    // Debian's machine-readable copyright format, with the licence in full.
    const auto copyright = paragraphs(mixdiv::read_file((root / "usr/share/doc/mixdiv/copyright").string()));
    // Fatal, as the indexing below needs all three: the header, the Files paragraph and the
    // licence's own.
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
    // gzip writes the plain changelog beside the compressed one, inside the unpacked tree; the
    // rename then moves it out, within the same scratch directory.
    tool(MIXDIV_GZIP, {"--decompress", "--keep", (root / "usr/share/doc/mixdiv/changelog.gz").string()});
    fs::rename(root / "usr/share/doc/mixdiv/changelog", changelog);
    const auto entry = paragraphs(tool(MIXDIV_DPKG_PARSECHANGELOG, {"-l", changelog.string()})).at(0);
    EXPECT_EQ(entry.at("Source"), "mixdiv");
    EXPECT_EQ(entry.at("Version"), packaging::version);
}

#ifdef MIXDIV_LINTIAN
TEST(Package, PassesLintianWithoutATag)
{
    // Checked before package(), so a skipped run does not build one.
    if (!mixdiv::optimised || !mixdiv::fortifying_compiler) {
        // lintian would rightly note that nothing in the program is fortified.
        GTEST_SKIP() << "lintian judges the package as it is shipped: optimised and built by GCC, which fortifies "
                        "the program's calls";
    }
    const ScratchDir scratch;
    const fs::path deb = package(scratch.path());
    // Every severity, pedantic and experimental tags included, and any
    // override ignored.  lintian warns on standard error when run as root.
    const auto result =
        child::run(MIXDIV_LINTIAN,
                   {.args = {"--display-info", "--pedantic", "--display-experimental", "--no-override", deb.string()}});
    // lintian prints its tags on standard output, so a failure shows them.
    EXPECT_EQ(result.out, "");
    mixdiv::expect_exit(result, 0);
}
#endif

} // namespace
