#pragma once

#include <cstdint>
#include <memory>

#include "nox/Export.h"

namespace nox {

/// One received RTP packet, handed out by VoIPSession::getData. The receiver
/// frees it with destroy(), so it is always freed by the library that made it.
class NOX_EXPORT VoIPPackage {
public:
    virtual ~VoIPPackage();

    /// The payload bytes, or null for an empty package.
    virtual const std::uint8_t* getData() const = 0;
    /// Payload length in bytes.
    virtual unsigned int getDataCount() const = 0;
    /// The packet's RTP sequence number, -1 for an empty package.
    virtual int getSeqNum() const = 0;
    /// Deletes the package; the only way a receiver frees one.
    virtual void destroy();

protected:
    VoIPPackage() = default;
    VoIPPackage(const VoIPPackage&) = default;
    VoIPPackage& operator=(const VoIPPackage&) = default;
};

/// Frees a package through destroy(); does nothing for null.
struct VoIPPackageDeleter {
    void operator()(VoIPPackage* package) const noexcept {
        if (package) package->destroy();
    }
};

/// Ownership of a package taken from a session.
using VoIPPackagePtr = std::unique_ptr<VoIPPackage, VoIPPackageDeleter>;

}  // namespace nox
