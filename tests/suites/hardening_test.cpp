// The built executable's hardening, read from its ELF headers and from the
// symbols of its object file.

#include "elf.hpp"
#include "mixdiv.hpp"

#include <algorithm>
#include <string>

#include <elf.h>
#include <gtest/gtest.h>

namespace {

using elf::Elf;
using elf::read_elf;

TEST(Hardening, ExecutableIsPositionIndependentWithFullRelro)
{
    const Elf elf = read_elf(mixdiv::program);
    EXPECT_EQ(elf.header.e_type, ET_DYN) << "not position-independent";
    EXPECT_NE(elf.tag(DT_FLAGS_1) & DF_1_PIE, 0U) << "not marked PIE";
    EXPECT_NE(elf.segment(PT_GNU_RELRO), nullptr) << "no RELRO segment";
    EXPECT_NE(elf.tag(DT_FLAGS) & DF_BIND_NOW, 0U) << "no BIND_NOW";
    EXPECT_NE(elf.tag(DT_FLAGS_1) & DF_1_NOW, 0U) << "no NOW";
    const elf::Phdr *stack = elf.segment(PT_GNU_STACK);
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

// The program's own object file, compiled in this configuration: what its
// code calls shows there, apart from the libraries it is linked with.
bool object_calls(bool (*wanted)(const std::string &name))
{
    const Elf object = read_elf(MIXDIV_OBJECT);
    return std::ranges::any_of(object.symbols, wanted);
}

TEST(Hardening, CodeIsCompiledWithTheStackProtector)
{
    EXPECT_TRUE(object_calls([](const std::string &name) { return name == "__stack_chk_fail"; }))
        << "no function of " << MIXDIV_OBJECT << " is protected";
}

TEST(Hardening, OptimisedBuildIsFortified)
{
    // A fortified call is one of glibc's checking variants, __NAME_chk.
    if (object_calls([](const std::string &name) { return name.starts_with("__") && name.ends_with("_chk"); })) {
        return;
    }
    if (!mixdiv::optimised) {
        GTEST_SKIP() << "not optimised: _FORTIFY_SOURCE needs the optimiser";
    }
    if (!mixdiv::fortifying_compiler) {
        GTEST_SKIP() << "clang fortifies none of the calls this program makes (printf's family needs GCC's "
                        "__builtin_va_arg_pack)";
    }
    ADD_FAILURE() << "an optimised build calls no fortified function: " << MIXDIV_OBJECT;
}

} // namespace
