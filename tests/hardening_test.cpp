// The built executable's hardening, read from its ELF headers and from the
// flags its source was compiled with.

#include "elf.hpp"
#include "mixdiv.hpp"

#include <string>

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

TEST(Hardening, SourceIsCompiledWithStackProtectorAndFortify)
{
    // compile_commands.json holds one object per source file; find ours.
    const std::string commands = read_file(MIXDIV_COMPILE_COMMANDS);
    const std::size_t file = commands.find(std::string(R"("file": ")") + MIXDIV_SOURCE + '"');
    ASSERT_NE(file, std::string::npos) << "no compile command for " << MIXDIV_SOURCE;
    const std::size_t begin = commands.rfind('{', file);
    const std::string entry = commands.substr(begin, commands.find('}', file) - begin);
    EXPECT_NE(entry.find(" -fstack-protector-strong"), std::string::npos) << entry;
    EXPECT_NE(entry.find(" -D_FORTIFY_SOURCE=2"), std::string::npos) << entry;
    // Fortification is void without the optimiser.
    EXPECT_TRUE(entry.find(" -O2") != std::string::npos || entry.find(" -O3") != std::string::npos) << entry;
}

} // namespace
