/*
 * Wraps an OpenSSL EVP MD5 context behind a private state pointer. The constructor starts a
 * digest, WriteBin feeds it bytes, and Finish returns the 16 bytes and restarts the context for
 * reuse.
 */
#include "MD5Channel.h"

#include <openssl/evp.h>

namespace IO {

struct MD5Channel::State
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~State() { EVP_MD_CTX_free(context); }
};

MD5Channel::MD5Channel() : state(new State)
{
    EVP_DigestInit_ex(state->context, EVP_md5(), nullptr);
}

MD5Channel::~MD5Channel() = default;

int MD5Channel::WriteBin(const void* data, std::size_t size)
{
    return EVP_DigestUpdate(state->context, data, size) == 1 ? 0 : -1;
}

std::array<std::uint8_t, 16> MD5Channel::Finish()
{
    std::array<std::uint8_t, 16> digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(state->context, digest.data(), &length);
    // Restarting here lets the next write begin a new digest instead of reusing a finalized
    // context.
    EVP_DigestInit_ex(state->context, EVP_md5(), nullptr);
    return digest;
}

} // namespace IO
