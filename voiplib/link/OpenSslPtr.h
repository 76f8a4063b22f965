/*
 * Owning pointers for OpenSSL objects: each gives back one reference through the library's own
 * free function, so an SSL_CTX lives on while an SSL still holds it.
 */
#pragma once

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>

namespace nox {

template <auto Free>
struct OpenSslDeleter {
    template <typename T>
    void operator()(T* object) const noexcept {
        Free(object);
    }
};

using SslCtxPtr = std::unique_ptr<SSL_CTX, OpenSslDeleter<&SSL_CTX_free>>;
using SslPtr = std::unique_ptr<SSL, OpenSslDeleter<&SSL_free>>;
using X509Ptr = std::unique_ptr<X509, OpenSslDeleter<&X509_free>>;

}  // namespace nox
