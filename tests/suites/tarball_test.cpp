// The self-contained build's tarball: what it holds, owned by root, and its
// program, which needs no shared library, runs where it is unpacked.

#include "artifact.hpp"
#include "elf.hpp"
#include "mixdiv.hpp"
#include "packaging.hpp"

#include <algorithm>
#include <cstddef>
#include <filesystem>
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

TEST(Tarball, HoldsTheSelfContainedProgramItsManualAndItsNotices)
{
    const ScratchDir scratch;
    const fs::path tarball = package(scratch.path());
    ASSERT_TRUE(fs::is_regular_file(tarball)) << "no " << tarball;

    const std::string top = packaging::artifact_directory + "/";
    std::string expected;
    for (const char *entry : {"", "bin/", "bin/mixdiv", "share/", "share/doc/", "share/doc/mixdiv/"}) {
        expected += top + entry + "\n";
    }
    for (const auto &document : packaging::packaged_documents) {
        expected.append(top).append("share/doc/mixdiv/").append(document).append("\n");
    }
    for (const char *entry : {"share/man/", "share/man/man1/", "share/man/man1/mixdiv.1.gz"}) {
        expected += top + entry + "\n";
    }
    EXPECT_EQ(tool(MIXDIV_TAR, {"--list", "--file", tarball.string()}), expected);
    // Every member root's, whoever made it.
    std::istringstream members(
        tool(MIXDIV_TAR, {"--list", "--verbose", "--numeric-owner", "--file", tarball.string()}));
    for (std::string member; std::getline(members, member);) {
        EXPECT_NE(member.find(" 0/0 "), std::string::npos) << "not owned by root: " << member;
    }

    tool(MIXDIV_TAR, {"--extract", "--file", tarball.string(), "--directory", scratch.path().string()});
    const fs::path root = scratch.path() / top;
    const elf::Elf binary = elf::read_elf((root / "bin/mixdiv").string());
    EXPECT_EQ(binary.segment(PT_INTERP), nullptr) << "asks for a dynamic loader";
    EXPECT_FALSE(binary.has_tag(DT_NEEDED)) << "needs a shared library";
    // Stripped: no symbol table names the program's own routine.
    EXPECT_TRUE(std::ranges::find(binary.symbols, "MAIN__") == binary.symbols.end()) << "not stripped";
    mixdiv::expect_normal(mixdiv::run((root / "bin/mixdiv").string(), {}));

    EXPECT_EQ(mixdiv::read_file((root / "share/doc/mixdiv/LICENSE").string()), mixdiv::read_file(packaging::licence));
    const std::string notices = mixdiv::read_file((root / "share/doc/mixdiv/THIRD-PARTY-NOTICES").string());
    for (const char *term : {"libf2c: copyright and permission notice", "AT&T, Lucent and Bellcore disclaim",
                             "GNU C Library: LGPL-2.1-or-later", "GNU LESSER GENERAL PUBLIC LICENSE",
                             "Version 2.1, February 1999", "Relinking:", "GCC Runtime Library Exception"}) {
        EXPECT_NE(notices.find(term), std::string::npos) << "the notices do not say \"" << term << '"';
    }
    const std::string source = "apt-get source " + packaging::c_library_source + "=";
    EXPECT_NE(notices.find(source), std::string::npos) << "the notices do not say \"" << source << '"';
}

// The processor this suite was compiled for, as `uname -m` names it on a
// machine of it: the target's, whatever the build machine is.
#if defined(__x86_64__)
constexpr const char *processor = "x86_64";
#elif defined(__i386__)
constexpr const char *processor = "i686";
#elif defined(__aarch64__)
constexpr const char *processor = "aarch64";
#elif defined(__arm__) && defined(__ARM_PCS_VFP)
constexpr const char *processor = "armv7l";
#elif defined(__arm__)
constexpr const char *processor = "armv5tel";
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr const char *processor = "ppc64le";
#elif defined(__riscv) && __riscv_xlen == 64
constexpr const char *processor = "riscv64";
#elif defined(__s390x__)
constexpr const char *processor = "s390x";
#else
constexpr const char *processor = "";
#endif

// Named after the processor its program runs on, in a cross build too.
TEST(Tarball, IsNamedAfterTheTargetsProcessor)
{
    ASSERT_NE(std::string(processor), "") << "no processor name known for this target";
    EXPECT_EQ(packaging::artifact, packaging::source_archive + "-linux-" + processor + ".tar.gz");
}

// The library each notice is of, in the order of packaging::noticed_libraries.
const std::vector<std::string> noticed_names = {"libf2c", "the GNU C Library", "libgcc"};

// Each library linked is named with the package that installed it and that
// package's version, and its package's copyright file is there whole.
TEST(Tarball, NoticesNameEachLibrarysPackageVersionAndCopyright)
{
    // The loop pairs the two lists by index, so a difference in length has to stop the test first.
    ASSERT_EQ(packaging::noticed_libraries.size(), noticed_names.size());
    const ScratchDir scratch;
    const fs::path tarball = package(scratch.path());
    const std::string top = packaging::artifact_directory + "/";
    // Reads the one member straight out of the archive; its name must be spelled as the listing
    // gives it.
    const std::string notices = tool(MIXDIV_TAR, {"--extract", "--to-stdout", "--file", tarball.string(),
                                                  top + "share/doc/mixdiv/THIRD-PARTY-NOTICES"});
    for (std::size_t i = 0; i < noticed_names.size(); ++i) {
        const std::string &library = packaging::noticed_libraries.at(i);
        SCOPED_TRACE(noticed_names.at(i) + ": " + library);
        // "libc6-dev:amd64: /usr/lib/x86_64-linux-gnu/libc.a"
        const std::string owner = tool(MIXDIV_DPKG_QUERY, {"--search", fs::canonical(library).string()});
        // Cutting at colon and space keeps the architecture: the sample above gives
        // "libc6-dev:amd64", and cutting that at its first colon gives "libc6-dev". With no
        // architecture, find returns npos and the name stays whole.
        const std::string qualified = owner.substr(0, owner.find(": "));
        const std::string name = qualified.substr(0, qualified.find(':'));
        // The qualified name picks the right package when several architectures are installed. The
        // format has no newline, so the output can go into the line as it is.
        const std::string version = tool(MIXDIV_DPKG_QUERY, {"--show", "--showformat=${Version}", qualified});
        // For the C library this builds "  the GNU C Library, from libc6-dev ", the version and "
        // (". The bracket marks the version's end, so a longer version that merely starts the same
        // does not match.
        std::string line = "  ";
        line.append(noticed_names.at(i)).append(", from ").append(name).append(" ").append(version).append(" (");
        EXPECT_NE(notices.find(line), std::string::npos) << "no line \"" << line << '"';
        const std::string copyright = mixdiv::read_file("/usr/share/doc/" + name + "/copyright");
        ASSERT_FALSE(copyright.empty()) << name << " has no copyright file";
        EXPECT_NE(notices.find(copyright), std::string::npos) << "without " << name << "'s copyright file";
    }
}

} // namespace
