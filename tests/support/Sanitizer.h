#pragma once
// WTIV_ASAN is defined in a build with AddressSanitizer, whose shadow memory takes more
// address space than any limit a test sets (ulimit -v, RLIMIT_AS).

#if defined(__SANITIZE_ADDRESS__)
#define WTIV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WTIV_ASAN 1
#endif
#endif
