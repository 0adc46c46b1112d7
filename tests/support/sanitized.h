// QX_SANITIZED is 1 in a build under AddressSanitizer (gcc or clang), for tests whose figures it changes.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define QX_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QX_SANITIZED 1
#endif
#endif
