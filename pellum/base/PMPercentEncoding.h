// Removing the %XX escapes of URLs. Header-only, so that the web page module, which links none of
// the engine's libraries, decodes exactly as the engine does.
#pragma once

#include <string>

namespace pellum2d {

// Percent escapes removed once, bytes kept as they are. False for a malformed escape.
inline bool percentDecodeBytes(const std::string& text, std::string* decoded)
{
    auto hexValue = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return false;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    *decoded = std::move(out);
    return true;
}

} // namespace pellum2d
