/*
 * A macro that evaluates its condition once and, when it is false, prints file, line and the
 * condition's text before aborting.
 */
#pragma once
// An invariant that a fuzzer found broken stops the run with the reason.

#include <cstdio>
#include <cstdlib>

// The do/while wrapper makes a use one statement, so it fits an unbraced loop body; unlike assert,
// NDEBUG does not remove it.
#define FUZZ_CHECK(cond)                                                                                               \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #cond);                          \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)
