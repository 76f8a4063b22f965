#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace nox::test {

/// A fresh folder under the system's temporary folder, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct TestCertificate {
    std::string certificateFile;  ///< PEM
    std::string keyFile;          ///< PEM, unencrypted
    std::vector<unsigned char> der;
};

/// A new P-256 key and a self-signed certificate for the IPv4 address, which also serves
/// as its own CA file. Every call makes a different key, so two calls give two
/// certificates with different fingerprints. Written to dir/name.crt and dir/name.key.
TestCertificate makeSelfSignedCertificate(const std::filesystem::path& dir, const std::string& name,
                                          const std::string& ipAddress = "127.0.0.1");

/// SHA-256 of the bytes, computed here on its own for comparison with the library's.
std::vector<unsigned char> sha256(const std::vector<unsigned char>& bytes);

}  // namespace nox::test
