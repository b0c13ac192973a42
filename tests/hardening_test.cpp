// The built executable's hardening, read from its ELF headers and from the
// flags its source was compiled with.

#include "elf.hpp"
#include "mixdiv.hpp"

#include <cstddef>
#include <string>

#include <elf.h>
#include <gtest/gtest.h>

namespace {

using elf::Elf;
using elf::read_elf;
using mixdiv::read_file;

TEST(Hardening, ExecutableIsPositionIndependentWithFullRelro)
{
    const Elf elf = read_elf(mixdiv::program);
    EXPECT_EQ(elf.header.e_type, ET_DYN) << "not position-independent";
    EXPECT_NE(elf.tag(DT_FLAGS_1) & DF_1_PIE, 0U) << "not marked PIE";
    EXPECT_NE(elf.segment(PT_GNU_RELRO), nullptr) << "no RELRO segment";
    EXPECT_NE(elf.tag(DT_FLAGS) & DF_BIND_NOW, 0U) << "no BIND_NOW";
    EXPECT_NE(elf.tag(DT_FLAGS_1) & DF_1_NOW, 0U) << "no NOW";
    const Elf64_Phdr *stack = elf.segment(PT_GNU_STACK);
    ASSERT_NE(stack, nullptr) << "no GNU_STACK segment: the stack would be executable";
    EXPECT_EQ(stack->p_flags & PF_X, 0U) << "executable stack";
}

#ifdef MIXDIV_STATIC
TEST(Hardening, SelfContainedBuildNeedsNoSharedLibrary)
{
    const Elf elf = read_elf(mixdiv::program);
    EXPECT_EQ(elf.segment(PT_INTERP), nullptr) << "asks for a dynamic loader";
    EXPECT_FALSE(elf.has_tag(DT_NEEDED)) << "needs a shared library";
}
#endif

// The command that compiled the program's source, from compile_commands.json,
// which holds one object per source file.
std::string compile_command()
{
    const std::string commands = read_file(MIXDIV_COMPILE_COMMANDS);
    const std::size_t file = commands.find(std::string(R"("file": ")") + MIXDIV_SOURCE + '"');
    if (file == std::string::npos) {
        ADD_FAILURE() << "no compile command for " << MIXDIV_SOURCE;
        return {};
    }
    const std::size_t begin = commands.rfind('{', file);
    return commands.substr(begin, commands.find('}', file) - begin);
}

TEST(Hardening, SourceIsCompiledWithTheStackProtector)
{
    const std::string command = compile_command();
    EXPECT_NE(command.find(" -fstack-protector-strong"), std::string::npos) << command;
}

TEST(Hardening, OptimisedBuildIsFortified)
{
    if (!MIXDIV_FORTIFIED) {
        GTEST_SKIP() << "only the optimised build types are fortified: _FORTIFY_SOURCE needs the optimiser";
    }
    const std::string command = compile_command();
    EXPECT_NE(command.find(" -D_FORTIFY_SOURCE=2"), std::string::npos) << command;
    // The last -O decides, and any level but 0 fortifies (-O1 to -O3, -Os, -Oz, -Og, -Ofast).
    const std::size_t level = command.rfind(" -O");
    ASSERT_NE(level, std::string::npos) << "no optimisation: " << command;
    EXPECT_NE(command.substr(level, 5), " -O0 ") << command;
}

} // namespace
