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

// Uninstalling removes the installed files and the documents' own
// directory, and leaves what was there before, and the directories it
// shares, as they were.
TEST(Install, UninstallRemovesExactlyWhatWasInstalled)
{
    const ScratchDir destdir;
    for (const char *neighbour : {"usr/bin/other", "usr/share/man/man1/other.1.gz", "usr/share/doc/other/copyright"}) {
        fs::create_directories((destdir.path() / neighbour).parent_path());
        std::ofstream(destdir.path() / neighbour) << "not mixdiv's\n";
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

} // namespace
