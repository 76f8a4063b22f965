#pragma once

#include <cstdint>
#include <string>

#include "nox/Export.h"

namespace nox {

/// The library's own messages. The numbers are the ids of its string table.
enum class MessageId : std::uint16_t {
    UpgradeFinished = 181,          ///< caption of UpgradeSucceeded and UpgradeFailed
    LogonError = 182,               ///< caption of a login's messages: address bytes, port, login
    IncorrectPassword = 183,
    UpgradeSucceeded = 184,
    UpgradeFailed = 185,
    ResponseTimeout = 186,
    CodecError = 187,               ///< caption of the audio graph messages
    ReceiverGraphFailed = 188,
    SenderGraphFailed = 189,
    IncorrectServerResponse = 190,
    TransceiverConfigError = 191,   ///< caption of TransceiverTypeNotSet
    TransceiverTypeNotSet = 192,
    TransmitterGraphFailed = 193,
    RendererBranchFailed = 194,
    ConsoleVersionTooOld = 195,
    FirmwareVersionTooOld = 196,    ///< the gateway's protocol version, then the required one
    SslLibrariesMissing = 197,
    SslInitError = 198,             ///< caption of SslLibrariesMissing
    FileCreationFailed = 199,       ///< the file name
    UntrustedCertificate = 200,     ///< the gateway certificate's SHA-256 fingerprint
    PinnedCertificateMismatch = 201,  ///< the certificate's fingerprint, then the one pinned for the gateway
};

/// A message the library has decided to show, in the language of its messages.
struct LibraryMessage {
    MessageId captionId = MessageId::LogonError;
    MessageId textId = MessageId::ResponseTimeout;
    std::string caption;  ///< UTF-8, formatted
    std::string text;     ///< UTF-8, formatted; '\n' breaks a line
};

/// Where the library's messages go: the console shows each in a box of its own,
/// with an OK button and on top of its windows.
class NOX_EXPORT MessageSink {
public:
    virtual ~MessageSink();

    /// Called on the thread of the operation that failed, which may hold the locks of
    /// a link: hand the message on (post it to the UI thread) and return at once.
    /// Never wait for the UI thread here, and never call setMessageSink from here.
    virtual void showMessage(const LibraryMessage& message) = 0;
};

/// Registers the sink of every message of the library, or none (nullptr: messages are
/// dropped). Once this returns, the previous sink is not called any more.
NOX_EXPORT void setMessageSink(MessageSink* sink) noexcept;

}  // namespace nox
