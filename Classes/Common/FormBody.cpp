/*
 * Appends each field as key=value with & between fields, encoding both sides first, so a bare & or
 * = in the body is a separator.
 */
#include "Common/FormBody.h"

#include <cctype>

FormBody& FormBody::add(const std::string& key, const std::string& value) {
    if (!_body.empty()) {
        _body += '&';
    }
    _body += percentEncode(key);
    _body += '=';
    _body += percentEncode(value);
    return *this;
}

FormBody& FormBody::add(const std::string& key, int value) {
    return add(key, std::to_string(value));
}

std::string FormBody::percentEncode(const std::string& value) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // The high four bits pick the first digit, the low four the second: a space, 0x20,
            // becomes %20.
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}
