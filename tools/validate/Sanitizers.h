// Whether this validator was built with a sanitizer, which then owns the
// allocator and the signal handling, and whose runtime the plug-in links.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define WARMDIAL_VALIDATE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define WARMDIAL_VALIDATE_SANITIZED 1
#endif
#endif

#if !defined(WARMDIAL_VALIDATE_SANITIZED)
#define WARMDIAL_VALIDATE_SANITIZED 0
#endif
