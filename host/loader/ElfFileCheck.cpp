#include "loader/ElfFileCheck.h"

#include <elf.h>
#include <link.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace host {

namespace {

Status cutShort(unsigned long long needed, unsigned long long size) {
    return fail("the file is cut short: the loader needs " + std::to_string(needed) + " bytes, the file has " +
                std::to_string(size));
}

bool read(std::ifstream& in, unsigned long long offset, void* into, std::size_t size) {
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(static_cast<char*>(into), static_cast<std::streamsize>(size));
    return static_cast<std::size_t>(in.gcount()) == size;
}

}  // namespace

Status checkElfFileIsWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};  // dlopen says why it cannot open it
    const auto size = static_cast<unsigned long long>(in.tellg());

    ElfW(Ehdr) header;
    if (!read(in, 0, &header, sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
        header.e_phentsize != sizeof(ElfW(Phdr)))
        return {};

    // Offsets come from the file: compared in 64 bits, each part no larger
    // than the file, so no sum can wrap.
    const unsigned long long tableSize = static_cast<unsigned long long>(header.e_phnum) * sizeof(ElfW(Phdr));
    if (header.e_phoff > size || tableSize > size - header.e_phoff) return cutShort(header.e_phoff + tableSize, size);
    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    if (!segments.empty() && !read(in, header.e_phoff, segments.data(), tableSize))
        return cutShort(header.e_phoff + tableSize, size);

    for (const ElfW(Phdr)& segment : segments) {
        if (segment.p_type != PT_LOAD) continue;
        if (segment.p_offset > size || segment.p_filesz > size - segment.p_offset)
            return cutShort(static_cast<unsigned long long>(segment.p_offset) + segment.p_filesz, size);
    }
    return {};
}

}  // namespace host
