// QSTLGEO_SANITIZED and kSanitized: whether this test binary runs under a
// sanitizer, whose shadow memory and slowdown some reliability tests cannot
// live with.
#ifndef QSTLGEO_TESTS_SUPPORT_SANITIZED_H
#define QSTLGEO_TESTS_SUPPORT_SANITIZED_H

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define QSTLGEO_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QSTLGEO_SANITIZED 1
#endif

#if defined(QSTLGEO_SANITIZED)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

#endif  // QSTLGEO_TESTS_SUPPORT_SANITIZED_H
