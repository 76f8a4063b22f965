#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <mutex>

#include "nox/Export.h"
#include "nox/VoIPDataType.h"
#include "nox/VoIPPackage.h"

namespace nox {

/// The audio of one gateway link. The library creates and owns every session; the
/// network filters only call it, from their streaming and clock threads, and are
/// built against the order of these operations.
class NOX_EXPORT VoIPSession {
public:
    virtual ~VoIPSession();

    /// Stores the link's payload type; comes before startRunning.
    virtual void setDataType(const VoIPDataType& type);
    /// The stored payload type, valid while the session lives.
    virtual const VoIPDataType& getDataType() const;

    /// Takes one waiting packet of the first source that has data; null when none
    /// waits. The argument is not used. The caller frees the package with destroy().
    virtual VoIPPackage* getData(unsigned int unused) = 0;
    /// Drops every waiting packet of the first source that has data.
    virtual void flushData() = 0;
    /// Packets waiting at the first source that has data; 0 when none.
    virtual int getPacketsCount() = 0;
    /// Sends `length` bytes as one RTP packet to every destination. The timestamp
    /// argument is not used: the session stamps its packets itself. Failures are
    /// not reported.
    virtual void putData(unsigned int timestamp, const std::uint8_t* data, int length) = 0;
    virtual unsigned int getFirstTimestamp() = 0;
    /// The payload type's clock rate, -1 when it has none.
    virtual int getClockRate() = 0;
    /// Adds a peer to send to; its address is also the only one packets are taken from.
    virtual bool addDestination(in_addr address, int port) = 0;
    virtual bool remDestination(in_addr address, int port) = 0;
    virtual unsigned int getCurrentTimestamp() = 0;
    /// Opens the session; isRunning tells whether that worked.
    virtual void startRunning() = 0;
    virtual bool isRunning() = 0;

    /// Called on the session's own thread, with none of its locks held, after
    /// packets from the gateway were queued; a reader waiting for one wakes on it
    /// instead of looking again and again.
    using ArrivalNotice = void (*)(void* context);
    /// One reader at a time; null stops the notices set with `context` (a later
    /// reader's stay). Once this returns a replaced notice is never called again;
    /// never called from within a notice.
    void setArrivalNotice(ArrivalNotice notice, void* context);

protected:
    VoIPSession() = default;
    /// Calls the arrival notice, if one is set.
    void noticeArrival();
    VoIPSession(const VoIPSession&) = delete;
    VoIPSession& operator=(const VoIPSession&) = delete;

private:
    VoIPDataType dataType_;
    std::mutex noticeMutex_;  // held while a notice runs, so that a change waits for it
    ArrivalNotice notice_ = nullptr;
    void* noticeContext_ = nullptr;
};

}  // namespace nox
