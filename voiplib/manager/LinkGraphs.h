#pragma once

// The audio side of a user link as the manager drives it: the graphs that play the
// gateway's audio, send the microphone while PTT is held, or relay and record, and
// the RTP session they share.

#include <cstdint>
#include <memory>
#include <string>

namespace nox {

class CommandChannel;
class VoIPSession;

/// The renderer branches of a graph that feeds broadcast servers. The graph takes
/// the connection's channel and session at once and frees both itself when the
/// branch cannot be added, so a caller never frees them after a false answer.
class BroadcastBranches {
public:
    virtual bool addVoIPRenderer(const std::string& login, const std::string& password,
                                 std::unique_ptr<CommandChannel> channel, std::unique_ptr<VoIPSession> session) = 0;
    /// `address` in host byte order.
    virtual bool removeVoIPRenderer(const std::string& login, std::uint32_t address, int port) = 0;

protected:
    ~BroadcastBranches() = default;
};

/// The RTP session of a user link.
class LinkSession {
public:
    virtual ~LinkSession() = default;
    /// Drops the audio received so far.
    virtual void flushData() = 0;
};

/// Plays the gateway's audio.
class ReceiverGraph {
public:
    virtual ~ReceiverGraph() = default;
    virtual bool start() = 0;
    virtual bool pause() = 0;
    virtual void setVolume(double volume) = 0;
    virtual double getVolume() const = 0;
    virtual void setMute(int mute) = 0;
    virtual void setHighPass(int highPass) = 0;
    virtual int getHighPass() const = 0;
    virtual void setAutomaticGainControl(int enable, float level) = 0;
    virtual void setVoIpFlush(int flush) = 0;
    virtual void setControlEvent(int event) = 0;
    /// Frees the graph's own lock after a play thread overran.
    virtual bool releaseVoIPControllerMutex(long code) = 0;
};

/// Sends the microphone to the gateway while PTT is held.
class SenderGraph : public BroadcastBranches {
public:
    virtual ~SenderGraph() = default;
    virtual bool start() = 0;
    virtual bool stop() = 0;
    virtual void setVolume(double volume) = 0;
    virtual double getVolume() const = 0;
    virtual void setHighPass(int highPass) = 0;
    virtual int getHighPass() const = 0;
    virtual void setAutomaticGainControl(int enable, float level) = 0;
};

/// Relays the gateway's audio to the broadcast servers and records it.
class TransmitterGraph : public BroadcastBranches {
public:
    virtual ~TransmitterGraph() = default;
    virtual bool start() = 0;
    virtual bool pause() = 0;
    virtual void setVolume(double volume) = 0;
    virtual double getVolume() const = 0;
    virtual void setMute(int mute) = 0;
    virtual void setHighPass(int highPass) = 0;
    virtual int getHighPass() const = 0;
    virtual void setAutomaticGainControl(int enable, float level) = 0;
    virtual void setTransmitterInactivityPeriod(int seconds) = 0;
};

}  // namespace nox
