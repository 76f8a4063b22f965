#pragma once

// The receiver as the link manager drives it. The receiver's public class
// cannot name the manager's internal interface, so this thin owner binds the two.

#include <memory>

#include "manager/LinkGraphs.h"
#include "nox/VoIPReceiver.h"

namespace nox::audio {

class ReceiverLinkGraph final : public ReceiverGraph {
public:
    explicit ReceiverLinkGraph(std::unique_ptr<VoIPReceiver> receiver) : receiver_(std::move(receiver)) {}

    VoIPReceiver& receiver() const { return *receiver_; }

    bool start() override { return receiver_->start(); }
    bool pause() override { return receiver_->pause(); }
    void setVolume(double volume) override { receiver_->setVolume(volume); }
    double getVolume() const override { return receiver_->getVolume(); }
    void setMute(int mute) override { receiver_->setMute(mute); }
    void setHighPass(int highPass) override { receiver_->setHighPass(highPass); }
    int getHighPass() const override { return receiver_->getHighPass(); }
    void setAutomaticGainControl(int enable, float level) override {
        receiver_->setAutomaticGainControl(enable, level);
    }
    void setVoIpFlush(int flush) override { receiver_->setVoIpFlush(flush); }
    void setControlEvent(int event) override { receiver_->setControlEvent(event); }
    bool releaseVoIPControllerMutex(long code) override {
        return receiver_->releaseVoIPControllerMutex(static_cast<int>(code)).getCode() == Done;
    }

private:
    std::unique_ptr<VoIPReceiver> receiver_;
};

}  // namespace nox::audio
