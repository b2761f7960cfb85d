// Which sanitizer the tests were built with: the address and thread sanitizers keep freed
// memory and shadow memory of their own, so a process's resident size tells nothing of ours.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VORLENT_ASAN 1
#else
#define VORLENT_ASAN 0
#endif

#if defined(__SANITIZE_THREAD__)
#define VORLENT_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VORLENT_TSAN 1
#endif
#endif
#ifndef VORLENT_TSAN
#define VORLENT_TSAN 0
#endif
