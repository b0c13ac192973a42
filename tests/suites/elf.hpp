// Reading a built executable's or object's ELF headers and symbols: the
// parts that hardening and linking show in.
#pragma once

#include "mixdiv.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include <elf.h>
#include <gtest/gtest.h>

namespace elf {

// The ELF class of the target, which the suite is built for as the program
// is, and its structures.
inline constexpr bool wide = sizeof(void *) == 8;
template <typename Wide, typename Narrow> using Class = std::conditional_t<wide, Wide, Narrow>;
using Ehdr = Class<Elf64_Ehdr, Elf32_Ehdr>;
using Phdr = Class<Elf64_Phdr, Elf32_Phdr>;
using Shdr = Class<Elf64_Shdr, Elf32_Shdr>;
using Dyn = Class<Elf64_Dyn, Elf32_Dyn>;
using Sym = Class<Elf64_Sym, Elf32_Sym>;
using Tag = decltype(Dyn::d_tag);
using Value = decltype(Dyn::d_un.d_val);

// The parts of an ELF file of the target's class that hardening shows in.
struct Elf {
    Ehdr header{};
    std::vector<Phdr> segments;
    std::vector<Dyn> dynamic;
    std::vector<std::string> symbols; // the names in its symbol tables, defined or not

    [[nodiscard]] const Phdr *segment(decltype(Phdr::p_type) type) const
    {
        const auto found = std::ranges::find(segments, type, &Phdr::p_type);
        return found == segments.end() ? nullptr : &*found;
    }

    [[nodiscard]] bool has_tag(Tag wanted) const
    {
        return std::ranges::find(dynamic, wanted, &Dyn::d_tag) != dynamic.end();
    }

    // The value of a dynamic tag, 0 where it is absent.
    [[nodiscard]] Value tag(Tag wanted) const
    {
        const auto found = std::ranges::find(dynamic, wanted, &Dyn::d_tag);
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

inline Elf read_elf(const std::string &path)
{
    const std::string bytes = mixdiv::read_file(path);
    Elf elf;
    elf.header = take<Ehdr>(bytes, 0);
    if (std::memcmp(elf.header.e_ident, ELFMAG, SELFMAG) != 0 ||
        elf.header.e_ident[EI_CLASS] != (wide ? ELFCLASS64 : ELFCLASS32)) {
        ADD_FAILURE() << path << " is not an ELF file of the target's class";
        return elf;
    }
    for (std::size_t i = 0; i < elf.header.e_phnum; ++i) {
        elf.segments.push_back(take<Phdr>(bytes, elf.header.e_phoff + (i * elf.header.e_phentsize)));
    }
    if (const Phdr *dynamic = elf.segment(PT_DYNAMIC)) {
        for (std::size_t at = 0; at + sizeof(Dyn) <= dynamic->p_filesz; at += sizeof(Dyn)) {
            const auto entry = take<Dyn>(bytes, dynamic->p_offset + at);
            if (entry.d_tag == DT_NULL) {
                break;
            }
            elf.dynamic.push_back(entry);
        }
    }
    for (std::size_t i = 0; i < elf.header.e_shnum; ++i) {
        const auto table = take<Shdr>(bytes, elf.header.e_shoff + (i * elf.header.e_shentsize));
        if ((table.sh_type != SHT_SYMTAB && table.sh_type != SHT_DYNSYM) || table.sh_entsize == 0) {
            continue;
        }
        const auto names =
            take<Shdr>(bytes, elf.header.e_shoff + (std::size_t{table.sh_link} * elf.header.e_shentsize));
        for (std::size_t at = 0; at + table.sh_entsize <= table.sh_size; at += table.sh_entsize) {
            const auto symbol = take<Sym>(bytes, table.sh_offset + at);
            if (symbol.st_name < names.sh_size && names.sh_offset + names.sh_size <= bytes.size()) {
                elf.symbols.emplace_back(bytes.c_str() + names.sh_offset + symbol.st_name);
            }
        }
    }
    return elf;
}

} // namespace elf
