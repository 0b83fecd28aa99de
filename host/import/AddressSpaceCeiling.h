#pragma once
#include <cstddef>

namespace host {

// While it exists, caps how much more address space the process may take,
// so that a corrupt file whose counts make a reader allocate without end
// fails at once with bad_alloc instead of eating the machine's memory (a
// reader that trusts a count of billions of vertices in a 300-byte file).
// Restores the old limit when it goes. Does nothing where there are no
// such limits (Windows) or a sanitizer reserves the address space itself.
class AddressSpaceCeiling {
public:
    explicit AddressSpaceCeiling(std::size_t headroomBytes);
    ~AddressSpaceCeiling();
    // Whether this build can set the ceiling at all.
    static bool available();
    AddressSpaceCeiling(const AddressSpaceCeiling&) = delete;
    AddressSpaceCeiling& operator=(const AddressSpaceCeiling&) = delete;

private:
    bool set_ = false;
    unsigned long long previous_ = 0;
};

}  // namespace host
