#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "nox/MessageLanguage.h"
#include "nox/Packet.h"
#include "nox/PropertyChangeListener.h"
#include "nox/RadioLink.h"
#include "nox/RadioProperties.h"
#include "nox/Records.h"
#include "radios/PatternTable.h"
#include "wire/RecordLayouts.h"

namespace nox::test {

using Bytes = std::vector<std::uint8_t>;

/// The gateway requests an adapter can make through its link.
enum class Call {
    SetGpioPins,
    SendData,
    SendGpioStateReq,
    SendFrameBufferStateReq,
    SendFrameBufferStateReqNoDisplay,
    GmFrontEmuAction,
    GmFrontEmuGetDisplay,
};

/// One request as the link received it; the fields the call does not have stay empty.
struct Request {
    explicit Request(Call made) : call(made) {}

    Call call;
    std::uint32_t value = 0;
    std::uint32_t mask = 0;
    int port = -1;
    Bytes first;
    Bytes second;
    RadioFrontEmuCommand command = FrontEmuPress;
    SerialGMFrontEmuGetDisplay* display = nullptr;
};

/// Stands in for the link manager: records every request and answers it from a table
/// (Done where the table says nothing), and holds the flags, the accumulated radio
/// properties and the listeners an adapter reads. `events` lists the calls an adapter
/// makes around a decode, in order.
class FakeRadioLink final : public RadioLink {
public:
    std::map<Call, ReturnValue> answers;
    std::vector<Request> requests;

    bool connected = true;
    bool busy = false;
    int broken = 0;
    std::uint16_t language = LanguageEnglish;
    RadioProperties properties;
    std::vector<PropertyChangeListener*> listeners;
    std::vector<std::string> events;
    /// Run by decodePttUserName, to make it fail.
    std::function<void()> onDecodePttUserName;

    ReturnValue setGpioPins(std::uint32_t value, std::uint32_t mask) override {
        Request request{Call::SetGpioPins};
        request.value = value;
        request.mask = mask;
        return answer(std::move(request));
    }
    ReturnValue sendData(int port, const std::uint8_t* data, int length) override {
        Request request{Call::SendData};
        request.port = port;
        request.first.assign(data, data + length);
        return answer(std::move(request));
    }
    ReturnValue sendGpioStateReq() override { return answer(Request{Call::SendGpioStateReq}); }
    ReturnValue sendFrameBufferStateReq() override { return answer(Request{Call::SendFrameBufferStateReq}); }
    ReturnValue sendFrameBufferStateReqNoDisplay() override {
        return answer(Request{Call::SendFrameBufferStateReqNoDisplay});
    }
    ReturnValue gmFrontEmuAction(const std::uint8_t* first, const std::uint8_t* second, int firstLength,
                                 int secondLength, RadioFrontEmuCommand command) override {
        Request request{Call::GmFrontEmuAction};
        request.first.assign(first, first + firstLength);
        request.second.assign(second, second + secondLength);
        request.command = command;
        return answer(std::move(request));
    }
    ReturnValue gmFrontEmuGetDisplay(SerialGMFrontEmuGetDisplay* display) override {
        Request request{Call::GmFrontEmuGetDisplay};
        request.display = display;
        return answer(std::move(request));
    }

    bool isConnected() const override { return connected; }
    bool isBusy() const override { return busy; }
    int isBroken() const override { return broken; }
    void setBusy(bool value) override {
        events.push_back(value ? "setBusy(true)" : "setBusy(false)");
        busy = value;
    }

    RadioProperties& getRadioProperties() override { return properties; }
    void decodePttUserName() override {
        events.push_back("decodePttUserName");
        if (onDecodePttUserName) {
            onDecodePttUserName();
        }
    }
    std::vector<PropertyChangeListener*> getPropertyChangeListeners() const override { return listeners; }
    std::uint16_t getLanguageId() const override { return language; }

private:
    ReturnValue answer(Request request) {
        const Call call = request.call;
        requests.push_back(std::move(request));
        const auto it = answers.find(call);
        return it == answers.end() ? ReturnValue{Done, NoState} : it->second;
    }
};

/// Counts the property notices and keeps what each one carried.
class RecordingListener final : public PropertyChangeListener {
public:
    explicit RecordingListener(std::vector<std::string>* events = nullptr, std::string name = "listener")
        : events_(events), name_(std::move(name)) {}

    std::vector<RadioProperties> seen;
    std::vector<const RadioProperties*> addresses;
    std::function<void(RadioProperties&)> action;

    void onPropertiesChange(RadioProperties& properties) override {
        if (events_ != nullptr) {
            events_->push_back(name_);
        }
        seen.push_back(properties);
        addresses.push_back(&properties);
        if (action) {
            action(properties);
        }
    }

private:
    std::vector<std::string>* events_;
    std::string name_;
};

inline Packet gpioNotice(std::uint32_t mask, std::uint32_t value) {
    return wire::makePacket(RecordType::AsyncGpioChanged, AsyncGpioChanged{value, mask});
}

/// Serial data from the radio; `length` may claim another count than the bytes given.
inline Packet serialNotice(const Bytes& bytes, int length = -1) {
    SerialData data;
    data.head.length = static_cast<std::uint16_t>(length < 0 ? bytes.size() : static_cast<std::size_t>(length));
    std::copy_n(bytes.begin(), std::min(bytes.size(), data.data.size()), data.data.begin());
    return wire::makePacket(RecordType::SerialSendData, data);
}

inline Packet upgradeNotice(std::uint32_t result) {
    AsyncUpgradeStatus status;
    status.result = result;
    return wire::makePacket(RecordType::AsyncUpgradeStatus, status);
}

inline std::string asString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

using patterns::join;

/// `count` bytes counting up from `first`, a recognisable stand-in for display text.
inline Bytes counting(std::size_t count, std::uint8_t first) {
    Bytes out(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<std::uint8_t>(first + i);
    }
    return out;
}

}  // namespace nox::test
