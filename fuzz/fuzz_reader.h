#pragma once
// The fuzzer's bytes read one at a time as choices; past the end every
// choice is 0.

#include <cstddef>
#include <cstdint>

namespace voskel::fuzz {

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool done() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
};

}  // namespace voskel::fuzz
