// A plain install, `cmake --install` into a scratch DESTDIR: the program,
// its manual page and the documents, no more, and the program runs.  It is
// made a component at a time, as each then writes a manifest of its own:
// the build tree's install_manifest.txt is the user's own install's, which
// `sudo cmake --install` leaves owned by root and `uninstall` reads.

#include "artifact.hpp"
#include "mixdiv.hpp"
#include "packaging.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using artifact::ScratchDir;
using artifact::tool;

// Installs into destdir under the prefix /usr, a component at a time; the
// user's own manifest stays as it was.
void install(const fs::path &destdir)
{
    const std::string manifest = artifact::user_manifest();
    for (const auto &component : packaging::installed_components) {
        tool(packaging::cmake,
             {"-E", "env", "DESTDIR=" + destdir.string(), packaging::cmake, "--install", packaging::build_dir,
              "--config", packaging::config, "--prefix", "/usr", "--component", component});
    }
    EXPECT_EQ(artifact::user_manifest(), manifest) << "the install rewrote " << packaging::install_manifest;
}

// Every path under top, relative to it, sorted.
std::vector<std::string> tree(const fs::path &top)
{
    std::vector<std::string> paths;
    std::ranges::transform(
        fs::recursive_directory_iterator(top), std::back_inserter(paths),
        [&](const fs::directory_entry &entry) { return entry.path().lexically_relative(top).string(); });
    std::ranges::sort(paths);
    return paths;
}

TEST(Install, IntoDestdirGivesAWorkingProgramItsManualPageAndItsDocuments)
{
    const ScratchDir destdir;
    install(destdir.path());
    EXPECT_TRUE(fs::is_regular_file(destdir.path() / "usr/share/man/man1" / packaging::installed_manual));
    std::vector<std::string> expected = packaging::installed_documents;
    std::ranges::sort(expected);
    EXPECT_EQ(tree(destdir.path() / "usr/share/doc/mixdiv"), expected);
    mixdiv::expect_normal(mixdiv::run((destdir.path() / "usr/bin/mixdiv").string(), {}));
}

// What is in the install's own directory before it, beside other programs'
// files.
struct Neighbours {
    std::string name;
    std::vector<std::string> files{};          // each holding a line
    std::vector<std::string> dangling_links{}; // each to a file that is not there
};

void PrintTo(const Neighbours &row, std::ostream *out)
{
    *out << row.name;
}

class Uninstall : public testing::TestWithParam<Neighbours> {};

// Uninstalling removes the installed files, and the documents' own
// directory where nothing else is left in it, and leaves what was there
// before, and the directories it shares, as they were.
TEST_P(Uninstall, RemovesExactlyWhatWasInstalled)
{
    const ScratchDir destdir;
    // Other programs' files, in the directories that an uninstall leaves
    // even where it empties them.
    std::vector<std::string> files{"usr/bin/other", "usr/share/man/man1/other.1.gz", "usr/share/doc/other/copyright"};
    files.insert(files.end(), GetParam().files.begin(), GetParam().files.end());
    for (const auto &neighbour : files) {
        fs::create_directories((destdir.path() / neighbour).parent_path());
        std::ofstream(destdir.path() / neighbour) << "not mixdiv's\n";
    }
    for (const auto &link : GetParam().dangling_links) {
        fs::create_directories((destdir.path() / link).parent_path());
        fs::create_symlink("nowhere", destdir.path() / link);
    }
    const std::vector<std::string> before = tree(destdir.path());
    install(destdir.path());
    // The manifest as CMake writes it, an installed file's path under the
    // prefix a line: made here, as the components' own are shared with the
    // suite's other installs.
    const ScratchDir scratch;
    const fs::path manifest = scratch.path() / "install_manifest.txt";
    {
        std::ofstream out(manifest);
        for (const auto &path : tree(destdir.path())) {
            if (!fs::is_directory(destdir.path() / path) && std::ranges::find(before, path) == before.end()) {
                out << '/' << path << '\n';
            }
        }
    }
    tool(packaging::cmake, {"-E", "env", "DESTDIR=" + destdir.path().string(), packaging::cmake, "-D",
                            "MANIFEST=" + manifest.string(), "-P", packaging::build_dir + "/Uninstall.cmake"});
    EXPECT_EQ(tree(destdir.path()), before);
    EXPECT_FALSE(fs::exists(manifest)) << "the manifest outlived the uninstall";
}

INSTANTIATE_TEST_SUITE_P(Beside, Uninstall,
                         testing::Values(Neighbours{.name = "other_programs_alone"},
                                         Neighbours{.name = "another_packages_file_in_its_directory",
                                                    .files = {"usr/share/doc/mixdiv/README.other"}},
                                         Neighbours{.name = "a_hidden_file_in_its_directory",
                                                    .files = {"usr/share/doc/mixdiv/.keep"}},
                                         Neighbours{.name = "a_dangling_link_in_its_directory",
                                                    .dangling_links = {"usr/share/doc/mixdiv/old"}}),
                         testing::PrintToStringParamName());

} // namespace
