// The MD5 digest (RFC 1321) that identifies a graphics file or a game file.
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "runtime/bytes.h"
#include "runtime/file_slots.h"

namespace {
constexpr size_t kDigestChunk = 1000;

// The digest needs nothing of the system's OpenSSL configuration (reading it is most of what
// the first digest costs, and a configuration that limits the algorithms would refuse MD5).
bool StartDigests() {
    static const bool started = OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) == 1;
    return started;
}
}  // namespace

void ComputeFileDigest(int16_t slot, uint32_t* first, uint32_t* second) {
    FILE* file = GetSlotFile(slot);
    if (file == nullptr) return;

    // The bytes are taken straight from the stream, as stored, from the current position on.
    EVP_MD_CTX* context = StartDigests() ? EVP_MD_CTX_new() : nullptr;
    bool ok = context != nullptr && EVP_DigestInit_ex(context, EVP_md5(), nullptr) == 1;
    uint8_t chunk[kDigestChunk];
    while (ok) {
        size_t n = std::fread(chunk, 1, sizeof chunk, file);
        if (n > 0 && EVP_DigestUpdate(context, chunk, n) != 1) ok = false;
        if (n < sizeof chunk) break;
    }
    uint8_t digest[EVP_MAX_MD_SIZE] = {};
    unsigned int length = 0;
    if (ok && EVP_DigestFinal_ex(context, digest, &length) != 1) ok = false;
    EVP_MD_CTX_free(context);
    std::fseek(file, 0, SEEK_SET);
    if (!ok || length < 8) return;

    uint32_t a = ReadLE32(digest);
    uint32_t b = ReadLE32(digest + 4);
    if (a == 0) a = 1;
    if (first != nullptr) *first = a;
    if (second != nullptr) *second = b;
}
