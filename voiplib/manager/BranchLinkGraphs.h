/*
 * Adapts the RTP session, the sender and the transmitter to the interfaces the link manager works
 * with. Each class is the sole owner of one object and forwards calls to it with arguments and
 * results unchanged, adding no checks or locks of its own. The pointer given to a constructor must
 * not be null, since it is dereferenced without a test.
 */
#pragma once

// The sender, the transmitter and the RTP session as the link manager drives them.
// Their public classes cannot name the manager's internal interfaces, so these thin
// owners bind the two, as the receiver's does.

#include <memory>

#include "link/CommandChannel.h"
#include "manager/LinkGraphs.h"
#include "nox/RtpVoIPSession.h"
#include "nox/VoIPSender.h"
#include "nox/VoIPTransmitter.h"

namespace nox::audio {

class RtpLinkSession final : public LinkSession {
public:
    explicit RtpLinkSession(std::unique_ptr<RtpVoIPSession> session) : session_(std::move(session)) {}

    // Gives access to the concrete session behind the interface. The reference is valid only while
    // this object lives.
    RtpVoIPSession& session() const { return *session_; }
    void flushData() override { session_->flushData(); }

private:
    std::unique_ptr<RtpVoIPSession> session_;
};

// The wrapped sender is destroyed together with this graph, so the graph must outlast any use of
// sender().
class SenderLinkGraph final : public SenderGraph {
public:
    explicit SenderLinkGraph(std::unique_ptr<VoIPSender> sender) : sender_(std::move(sender)) {}

    // Hands out a modifiable sender from a const graph, because constness does not pass through
    // the unique_ptr.
    VoIPSender& sender() const { return *sender_; }

    bool start() override { return sender_->start(); }
    bool stop() override { return sender_->stop(); }
    void setVolume(double volume) override { sender_->setVolume(volume); }
    double getVolume() const override { return sender_->getVolume(); }
    void setHighPass(int highPass) override { sender_->setHighPass(highPass); }
    int getHighPass() const override { return sender_->getHighPass(); }
    void setAutomaticGainControl(int enable, float level) override { sender_->setAutomaticGainControl(enable, level); }
    // Channel and session are taken by value: the caller has given up both even when the result is
    // false, and cannot retry with them.
    bool addVoIPRenderer(const std::string& login, const std::string& password,
                         std::unique_ptr<CommandChannel> channel, std::unique_ptr<VoIPSession> session) override {
        return sender_->addVoIPRenderer(login, password, std::move(channel), std::move(session));
    }
    // The address is passed on as it comes, with no change of byte order, so the caller must
    // already use the order the sender expects.
    bool removeVoIPRenderer(const std::string& login, std::uint32_t address, int port) override {
        return sender_->removeVoIPRenderer(login, address, port);
    }

private:
    std::unique_ptr<VoIPSender> sender_;
};

// Differs from the sender's graph in that it pauses rather than stops, and also carries the mute
// and the inactivity period.
class TransmitterLinkGraph final : public TransmitterGraph {
public:
    explicit TransmitterLinkGraph(std::unique_ptr<VoIPTransmitter> transmitter)
        : transmitter_(std::move(transmitter)) {}

    VoIPTransmitter& transmitter() const { return *transmitter_; }

    bool start() override { return transmitter_->start(); }
    bool pause() override { return transmitter_->pause(); }
    void setVolume(double volume) override { transmitter_->setVolume(volume); }
    double getVolume() const override { return transmitter_->getVolume(); }
    void setMute(int mute) override { transmitter_->setMute(mute); }
    void setHighPass(int highPass) override { transmitter_->setHighPass(highPass); }
    int getHighPass() const override { return transmitter_->getHighPass(); }
    void setAutomaticGainControl(int enable, float level) override {
        transmitter_->setAutomaticGainControl(enable, level);
    }
    void setTransmitterInactivityPeriod(int seconds) override {
        transmitter_->setTransmitterInactivityPeriod(seconds);
    }
    bool addVoIPRenderer(const std::string& login, const std::string& password,
                         std::unique_ptr<CommandChannel> channel, std::unique_ptr<VoIPSession> session) override {
        return transmitter_->addVoIPRenderer(login, password, std::move(channel), std::move(session));
    }
    bool removeVoIPRenderer(const std::string& login, std::uint32_t address, int port) override {
        return transmitter_->removeVoIPRenderer(login, address, port);
    }

private:
    std::unique_ptr<VoIPTransmitter> transmitter_;
};

}  // namespace nox::audio
