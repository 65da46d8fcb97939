#pragma once
// MD5 of a text's bytes as 32 lower-case hex digits: the hash every request signature is built from.
#include <openssl/evp.h>

#include <string>
#include <string_view>

namespace wire {

inline std::string Md5Hex(std::string_view text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    std::string out;
    if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr) != 1 || size != 16)
        return out;  // only when libcrypto itself is broken; an empty hash never matches a signature
    static constexpr char kHex[] = "0123456789abcdef";
    out.reserve(32);
    for (unsigned int i = 0; i < size; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 0x0f]);
    }
    return out;
}

}  // namespace wire
