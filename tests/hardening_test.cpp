// The built executable's hardening, read from its ELF headers and from the
// flags its source was compiled with.

#include "mixdiv.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <elf.h>

namespace {

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The parts of a 64-bit ELF file that hardening shows in.
struct Elf {
    Elf64_Ehdr header{};
    std::vector<Elf64_Phdr> segments;
    std::vector<Elf64_Dyn> dynamic;

    [[nodiscard]] const Elf64_Phdr *segment(Elf64_Word type) const
    {
        const auto found = std::ranges::find(segments, type, &Elf64_Phdr::p_type);
        return found == segments.end() ? nullptr : &*found;
    }

    [[nodiscard]] bool has_tag(Elf64_Sxword wanted) const
    {
        return std::ranges::find(dynamic, wanted, &Elf64_Dyn::d_tag) != dynamic.end();
    }

    // The value of a dynamic tag, 0 where it is absent.
    [[nodiscard]] Elf64_Xword tag(Elf64_Sxword wanted) const
    {
        const auto found = std::ranges::find(dynamic, wanted, &Elf64_Dyn::d_tag);
        return found == dynamic.end() ? 0 : found->d_un.d_val;
    }
};

// Copies a T out of bytes at offset, or fails the test.
template <typename T> T take(const std::string &bytes, std::size_t offset)
{
    T value{};
    if (offset > bytes.size() || bytes.size() - offset < sizeof value) {
        ADD_FAILURE() << "ELF file cut short at " << offset;
        return value;
    }
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

Elf read_elf(const std::string &path)
{
    const std::string bytes = read_file(path);
    Elf elf;
    elf.header = take<Elf64_Ehdr>(bytes, 0);
    if (std::memcmp(elf.header.e_ident, ELFMAG, SELFMAG) != 0 || elf.header.e_ident[EI_CLASS] != ELFCLASS64) {
        ADD_FAILURE() << path << " is not a 64-bit ELF file";
        return elf;
    }
    for (std::size_t i = 0; i < elf.header.e_phnum; ++i) {
        elf.segments.push_back(take<Elf64_Phdr>(bytes, elf.header.e_phoff + i * elf.header.e_phentsize));
    }
    if (const Elf64_Phdr *dynamic = elf.segment(PT_DYNAMIC)) {
        for (std::size_t at = 0; at + sizeof(Elf64_Dyn) <= dynamic->p_filesz; at += sizeof(Elf64_Dyn)) {
            const auto entry = take<Elf64_Dyn>(bytes, dynamic->p_offset + at);
            if (entry.d_tag == DT_NULL) {
                break;
            }
            elf.dynamic.push_back(entry);
        }
    }
    return elf;
}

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
