#pragma once
#include <string_view>

namespace valcor {

// Characters, not bytes, of UTF-8 text: a name in Greek or with accents counts like one in ASCII.
inline int utf8_length(std::string_view text) {
    int count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace valcor
