/*
 * Makes what TLS tests need on disk and in memory: a temporary folder, a self-signed certificate
 * with its key, and a SHA-256 digest to compare fingerprints with. The certificate is built in an
 * OpenSSL object, signed, then written as PEM and also kept as DER. Failures reported through
 * `check` throw std::runtime_error, and the owning pointers free the OpenSSL objects on the way
 * out.
 */
#include "TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace nox::test {

namespace {

// Makes a C free function part of the pointer's type, so the unique_ptr stores no function
// pointer. Any result of the function, such as that of fclose, is dropped.
template <auto Free>
struct Deleter {
    template <typename T>
    void operator()(T* object) const noexcept {
        Free(object);
    }
};

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

void addExtension(X509* certificate, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate stands as both issuer and subject. The "hash" key identifier is computed
    // from the subject's public key, so that key must be set before this runs.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, Deleter<&X509_EXTENSION_free>> extension(
        X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str()));
    // X509_add_ext adds a copy at the end (-1), so the extension made here is still ours to free.
    check(extension && X509_add_ext(certificate, extension.get(), -1) == 1, "extension");
}

void writePem(const std::string& path, const auto& write) {
    std::unique_ptr<FILE, Deleter<&std::fclose>> file(std::fopen(path.c_str(), "w"));
    check(file && write(file.get()) == 1, "write");
}

}  // namespace

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orca-link-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so `pattern` holds the real path
    // afterwards.
    check(::mkdtemp(pattern.data()) != nullptr, "temporary folder");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload reports a failure without throwing, as a destructor must.
    std::filesystem::remove_all(path_, ignored);
}

TestCertificate makeSelfSignedCertificate(const std::filesystem::path& dir, const std::string& name,
                                          const std::string& ipAddress) {
    std::unique_ptr<EVP_PKEY, Deleter<&EVP_PKEY_free>> key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key");
    std::unique_ptr<X509, Deleter<&X509_free>> certificate(X509_new());
    check(certificate != nullptr, "certificate");
    X509* x = certificate.get();
    check(X509_set_version(x, X509_VERSION_3) == 1, "version");
    // Widened before adding 1, so the largest rand() value cannot overflow an int and the serial
    // is never zero.
    check(ASN1_INTEGER_set_int64(X509_get_serialNumber(x), static_cast<std::int64_t>(std::rand()) + 1) == 1,
          "serial");
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
    check(X509_set_pubkey(x, key.get()) == 1, "public key");
    X509_NAME* subject = X509_get_subject_name(x);
    const std::string commonName = "Orca Link test gateway " + name;
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                               -1, -1, 0);
    check(X509_set_issuer_name(x, subject) == 1, "issuer");
    addExtension(x, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(x, NID_subject_key_identifier, "hash");
    addExtension(x, NID_subject_alt_name, "IP:" + ipAddress);
    // Signing comes last because the signature covers the fields set above. The result is the
    // signature's length, hence the test for more than 0.
    check(X509_sign(x, key.get(), EVP_sha256()) > 0, "signature");

    TestCertificate made;
    made.certificateFile = (dir / (name + ".crt")).string();
    made.keyFile = (dir / (name + ".key")).string();
    writePem(made.certificateFile, [&](FILE* file) { return PEM_write_X509(file, x); });
    writePem(made.keyFile, [&](FILE* file) {
        return PEM_write_PrivateKey(file, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    const int length = i2d_X509(x, nullptr);
    check(length > 0, "DER");
    made.der.resize(static_cast<std::size_t>(length));
    // i2d_X509 moves the pointer it is given past the bytes written, so it gets a copy. The
    // earlier call with null only measured the length.
    unsigned char* out = made.der.data();
    i2d_X509(x, &out);
    return made;
}

std::vector<unsigned char> sha256(const std::vector<unsigned char>& bytes) {
    std::vector<unsigned char> digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    check(EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) == 1, "digest");
    digest.resize(length);
    return digest;
}

}  // namespace nox::test
