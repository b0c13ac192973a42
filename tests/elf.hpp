// Reading a built executable's or object's ELF headers and symbols: the
// parts that hardening and linking show in.
#pragma once

#include "mixdiv.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <elf.h>
#include <gtest/gtest.h>

namespace elf {

// The parts of a 64-bit ELF file that hardening shows in.
struct Elf {
    Elf64_Ehdr header{};
    std::vector<Elf64_Phdr> segments;
    std::vector<Elf64_Dyn> dynamic;
    std::vector<std::string> symbols; // the names in its symbol tables, defined or not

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

inline Elf read_elf(const std::string &path)
{
    const std::string bytes = mixdiv::read_file(path);
    Elf elf;
    elf.header = take<Elf64_Ehdr>(bytes, 0);
    if (std::memcmp(elf.header.e_ident, ELFMAG, SELFMAG) != 0 || elf.header.e_ident[EI_CLASS] != ELFCLASS64) {
        ADD_FAILURE() << path << " is not a 64-bit ELF file";
        return elf;
    }
    for (std::size_t i = 0; i < elf.header.e_phnum; ++i) {
        elf.segments.push_back(take<Elf64_Phdr>(bytes, elf.header.e_phoff + (i * elf.header.e_phentsize)));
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
    for (std::size_t i = 0; i < elf.header.e_shnum; ++i) {
        const auto table = take<Elf64_Shdr>(bytes, elf.header.e_shoff + (i * elf.header.e_shentsize));
        if ((table.sh_type != SHT_SYMTAB && table.sh_type != SHT_DYNSYM) || table.sh_entsize == 0) {
            continue;
        }
        const auto names =
            take<Elf64_Shdr>(bytes, elf.header.e_shoff + (std::size_t{table.sh_link} * elf.header.e_shentsize));
        for (std::size_t at = 0; at + table.sh_entsize <= table.sh_size; at += table.sh_entsize) {
            const auto symbol = take<Elf64_Sym>(bytes, table.sh_offset + at);
            if (symbol.st_name < names.sh_size && names.sh_offset + names.sh_size <= bytes.size()) {
                elf.symbols.emplace_back(bytes.c_str() + names.sh_offset + symbol.st_name);
            }
        }
    }
    return elf;
}

} // namespace elf
