// A plain install, `cmake --install` into a scratch DESTDIR: the program,
// its manual page and the documents, no more, and the program runs.

#include "artifact.hpp"
#include "child.hpp"
#include "mixdiv.hpp"
#include "packaging.hpp"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using artifact::ScratchDir;
using artifact::tool;

TEST(Install, IntoDestdirGivesAWorkingProgramItsManualPageAndItsDocuments)
{
    const ScratchDir destdir;
    tool(packaging::cmake, {"-E", "env", "DESTDIR=" + destdir.path().string(), packaging::cmake, "--install",
                            packaging::build_dir, "--config", packaging::config, "--prefix", "/usr"});
    EXPECT_TRUE(fs::is_regular_file(destdir.path() / "usr/share/man/man1/mixdiv.1.gz"));
    std::vector<std::string> documents;
    std::ranges::transform(fs::directory_iterator(destdir.path() / "usr/share/doc/mixdiv"),
                           std::back_inserter(documents),
                           [](const fs::directory_entry &entry) { return entry.path().filename().string(); });
    std::ranges::sort(documents);
    std::vector<std::string> expected = packaging::installed_documents;
    std::ranges::sort(expected);
    EXPECT_EQ(documents, expected);
    mixdiv::expect_normal(mixdiv::run((destdir.path() / "usr/bin/mixdiv").string(), {}));
}

} // namespace
