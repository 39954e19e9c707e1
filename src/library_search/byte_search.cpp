/*
 * Tells whether one run of bytes occurs in another, optionally ignoring the case of ASCII letters.
 * The search picks the two bytes of the needle that are likely rarest in notes and looks for
 * places where both stand at their offsets; only there is the whole needle compared. On x86-64 the
 * places are tried in blocks of 32, then 16, and a plain loop takes what is left; elsewhere that
 * loop does it all. Each stage resumes at the place where the one before stopped.
 */
#include "library_search/byte_search.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace voskel {

namespace {

// Bytes from 0x80 up pass unchanged, so folding leaves the non-ASCII characters of UTF-8 text
// exact.
unsigned char ascii_lower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

unsigned char ascii_upper(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
}

// How common a byte is in notes; higher is commoner.
int commonness(unsigned char c)
{
    // Holds all 26 letters, so strchr finds every one; 'z' scores 40 and 'e' 90, their capitals 20
    // and 32.
    static const char* const LETTERS = "zqxjkvbpygfwmucldrhsnioate";  // rarest first
    if (c == ' ')
        return 100;
    if (c >= 'a' && c <= 'z')
        return 40 + int(std::strchr(LETTERS, c) - LETTERS) * 2;
    if (c >= 'A' && c <= 'Z')
        return 20 + int(std::strchr(LETTERS, ascii_lower(c)) - LETTERS) / 2;
    if (c == '\\' || c == '"' || c == 'n' || c == ',' || c == '.' || c == '\n')
        return 70;
    if (c >= '0' && c <= '9')
        return 35;
    return c >= 0x80 ? 30 : 25;
}

// Only the text is folded: with `fold` the needle must already be in lower case, or its capitals
// never match.
bool same_at(const unsigned char* at, const unsigned char* needle, qsizetype size, bool fold)
{
    if (!fold)
        return std::memcmp(at, needle, std::size_t(size)) == 0;
    for (qsizetype k = 0; k < size; ++k)
        if (ascii_lower(at[k]) != needle[k])
            return false;
    return true;
}

struct Pair {
    const unsigned char* text;
    qsizetype last;  // the last place a match can start
    const unsigned char* needle;
    qsizetype size;
    qsizetype first, second;  // where the two bytes compared first stand
    unsigned char a, a2, b, b2;
    bool fold;
};

// Both take the places from `i` on, sixteen or thirty-two at a time, and
// give where they stopped (a match found there, or too few places left).
#if defined(__x86_64__)
qsizetype scan_sse2(const Pair& p, qsizetype i, bool& found)
{
    const __m128i va = _mm_set1_epi8(char(p.a)), va2 = _mm_set1_epi8(char(p.a2));
    const __m128i vb = _mm_set1_epi8(char(p.b)), vb2 = _mm_set1_epi8(char(p.b2));
    // The furthest byte loaded is i + 15 + second (or first); as last is the text size less the
    // needle size, and both offsets lie inside the needle, it stays within the text.
    for (; i + 15 <= p.last; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.text + i + p.first));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p.text + i + p.second));
        const __m128i both = _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, va2)),
                                           _mm_or_si128(_mm_cmpeq_epi8(y, vb), _mm_cmpeq_epi8(y, vb2)));
        // Each set bit is a candidate place in the block; mask & (mask - 1) clears the lowest one,
        // so they are tried in ascending order.
        for (unsigned mask = unsigned(_mm_movemask_epi8(both)); mask != 0; mask &= mask - 1)
            if (same_at(p.text + i + __builtin_ctz(mask), p.needle, p.size, p.fold)) {
                found = true;
                // This is the start of the block; the match may begin up to 15 places later.
                return i;
            }
    }
    return i;
}

// Built for AVX2 whatever the rest of the file targets, so it may run only after HAS_AVX2 was
// checked.
__attribute__((target("avx2"))) qsizetype scan_avx2(const Pair& p, qsizetype i, bool& found)
{
    const __m256i va = _mm256_set1_epi8(char(p.a)), va2 = _mm256_set1_epi8(char(p.a2));
    const __m256i vb = _mm256_set1_epi8(char(p.b)), vb2 = _mm256_set1_epi8(char(p.b2));
    for (; i + 31 <= p.last; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p.text + i + p.first));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p.text + i + p.second));
        const __m256i both = _mm256_and_si256(_mm256_or_si256(_mm256_cmpeq_epi8(x, va), _mm256_cmpeq_epi8(x, va2)),
                                              _mm256_or_si256(_mm256_cmpeq_epi8(y, vb), _mm256_cmpeq_epi8(y, vb2)));
        for (unsigned mask = unsigned(_mm256_movemask_epi8(both)); mask != 0; mask &= mask - 1)
            if (same_at(p.text + i + __builtin_ctz(mask), p.needle, p.size, p.fold)) {
                found = true;
                return i;
            }
    }
    return i;
}

const bool HAS_AVX2 = __builtin_cpu_supports("avx2");
#endif

}  // namespace

bool contains_bytes(QByteArrayView text, QByteArrayView needle, bool ascii_fold)
{
    const qsizetype size = needle.size();
    if (size == 0)
        return true;
    // Keeps `last` below from going negative.
    if (size > text.size())
        return false;
    const auto* h = reinterpret_cast<const unsigned char*>(text.data());
    const auto* n = reinterpret_cast<const unsigned char*>(needle.data());
    // The two rarest positions of the needle.
    qsizetype first = 0, second = size > 1 ? 1 : 0;
    if (commonness(n[second]) < commonness(n[first]))
        std::swap(first, second);
    // Keeps first the rarest and second the next: for "quiz" (42, 66, 82, 40) the z moves q to
    // second, giving offsets 3 and 0.
    for (qsizetype k = 2; k < size; ++k) {
        if (commonness(n[k]) < commonness(n[first])) {
            second = first;
            first = k;
        } else if (commonness(n[k]) < commonness(n[second])) {
            second = k;
        }
    }
    const unsigned char a = n[first], b = n[second];
    // Without folding both variants are the same byte, so the scans need no separate exact form.
    const unsigned char a2 = ascii_fold ? ascii_upper(a) : a, b2 = ascii_fold ? ascii_upper(b) : b;
    const qsizetype last = text.size() - size;
    qsizetype i = 0;
#if defined(__x86_64__)
    const Pair pair {h, last, n, size, first, second, a, a2, b, b2, ascii_fold};
    bool found = false;
    i = HAS_AVX2 ? scan_avx2(pair, 0, found) : 0;
    // With last = 120, AVX2 takes places 0 to 95, this 96 to 111, and the loop below 112 to 120.
    if (!found)
        i = scan_sse2(pair, i, found);
    if (found)
        return true;
#endif
    for (; i <= last; ++i) {
        const unsigned char x = h[i + first], y = h[i + second];
        if ((x == a || x == a2) && (y == b || y == b2) && same_at(h + i, n, size, ascii_fold))
            return true;
    }
    return false;
}

}  // namespace voskel
