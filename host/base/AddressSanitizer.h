#pragma once

namespace host {

// Whether this build runs under AddressSanitizer, which reserves terabytes
// of address space as a program starts: a program built so cannot run
// under an address-space limit.
inline constexpr bool kAddressSanitized =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

}  // namespace host
