// MD5 of a file through OpenSSL's digest interface, read in blocks.
#include "extensions/assets-manager/PMFileMd5.h"

#include <cstdio>
#include <memory>

#include <openssl/evp.h>

namespace pellum2d {
namespace extension {

// Streams a file through an OpenSSL MD5 context and spells the digest as hex, and separately
// checks whether a text has the form of such a digest.
std::string fileMd5Hex(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        return std::string();
    }
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) {
        return std::string();
    }
    unsigned char buffer[16384];
    size_t n = 0;
    // The digest is fed block by block, so memory use does not grow with the file: 40000 bytes go
    // in as 16384, 16384 and 7232.
    while ((n = std::fread(buffer, 1, sizeof(buffer), file.get())) > 0) {
        if (EVP_DigestUpdate(ctx.get(), buffer, n) != 1) {
            return std::string();
        }
    }
    // fread returns 0 at the end and on an error alike; without this check a half-read file would
    // get the digest of its first part.
    if (std::ferror(file.get())) {
        return std::string();
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) {
        return std::string();
    }
    static const char* const hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xaf gives 10, then 15, and so "af".
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

bool isMd5Hex(const std::string& text) {
    if (text.size() != 32) {
        return false;
    }
    for (char c : text) {
        const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit) {
            return false;
        }
    }
    return true;
}

} // namespace extension
} // namespace pellum2d
