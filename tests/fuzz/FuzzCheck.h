#pragma once

// An invariant a fuzz target insists on: libFuzzer records the input that
// breaks it (abort counts as a crash) and the message says which one it was.
#include <cstdio>
#include <cstdlib>

namespace kavorin_fuzz
{
[[noreturn]] inline void fail (const char* fuzzer, const char* what, int line)
{
    std::fprintf (stderr, "%s fuzzer: %s (line %d)\n", fuzzer, what, line);
    std::abort();
}
} // namespace kavorin_fuzz

#define KV_FUZZ_CHECK(condition)                                                                                       \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(condition))                                                                                              \
            kavorin_fuzz::fail (KV_FUZZER_NAME, #condition, __LINE__);                                                 \
    } while (false)
