/*
 * Converts between bytes and Base64 text. The decoder works as a bit queue: a symbol pushes six
 * bits in and a byte leaves once eight are waiting, so blanks may fall anywhere. The encoder takes
 * blocks of three bytes instead.
 */
#include "engine/base/Base64.h"

namespace engine {

std::optional<std::vector<uint8_t>> decodeBase64(std::string_view text) {
    auto valueOf = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    uint32_t buffer = 0;
    int bits = 0;
    int padding = 0;
    std::size_t symbols = 0;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
            continue;
        if (c == '=') {
            ++padding;
            ++symbols;
            continue;
        }
        int value = valueOf(c);
        // Refusing symbols after '=' keeps padding at the end.
        if (value < 0 || padding > 0)
            return std::nullopt;
        ++symbols;
        buffer = (buffer << 6) | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // For "TQ==", 19 and 16 make 19 * 64 + 16 = 1232 with 12 bits waiting; 1232 >> 4 is
            // 77, and the 4 spare bits are dropped.
            out.push_back(static_cast<uint8_t>((buffer >> bits) & 0xFF));
        }
    }
    // Padding may be left out ("TQ" decodes like "TQ=="), but if present it must complete a group
    // of four. A single leftover symbol holds six bits, too few for a byte.
    if (padding > 2 || (padding > 0 && symbols % 4 != 0) || symbols % 4 == 1)
        return std::nullopt;
    return out;
}

std::string encodeBase64(const std::vector<uint8_t>& data) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < data.size(); i += 3) {
        uint32_t block = static_cast<uint32_t>(data[i]) << 16;
        if (i + 1 < data.size())
            block |= static_cast<uint32_t>(data[i + 1]) << 8;
        if (i + 2 < data.size())
            block |= data[i + 2];
        out.push_back(kAlphabet[(block >> 18) & 63]);
        out.push_back(kAlphabet[(block >> 12) & 63]);
        // One byte in the last block gives two '=', two bytes give one.
        out.push_back(i + 1 < data.size() ? kAlphabet[(block >> 6) & 63] : '=');
        out.push_back(i + 2 < data.size() ? kAlphabet[block & 63] : '=');
    }
    return out;
}

}  // namespace engine
