#pragma once

// The commands a connection queues for its worker: one class a kind, carrying the
// values the command needs and, where the caller waits, its result.

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include <QString>

#include "ServerConnection.h"

/// A queued command; the queue owns it until the worker has carried it out.
class CServerConnection::ThreadCommand {
public:
    explicit ThreadCommand(CommandType type) : type(type) {}
    virtual ~ThreadCommand() = default;
    ThreadCommand(const ThreadCommand&) = delete;
    ThreadCommand& operator=(const ThreadCommand&) = delete;
    const CommandType type;
};

/// A command whose caller waits for a result. One that is destroyed before it was
/// carried out (dropped, skipped, or thrown out of) completes with failure.
template <class Data>
class CServerConnection::ResultCommand : public ThreadCommand {
public:
    explicit ResultCommand(CommandType type)
        : ThreadCommand(type), result(std::make_shared<CommandResult<Data>>()) {}
    ~ResultCommand() override { result->complete(true); }
    const std::shared_ptr<CommandResult<Data>> result;
};

/// The connection's values at queueing time.
class CServerConnection::ConnectThreadCommand : public ThreadCommand {
public:
    ConnectThreadCommand() : ThreadCommand(Connect) {}
    QString Name;
    QString address;
    CIPPort Port;
    bool PortSslFlag = false;
    int ConnectMode = 0;
    QString Login;
    QString Password;
    AudioRenderer Renderer = AudioRenderer::System;
};

class CServerConnection::RequestRadioDataCommand : public ThreadCommand {
public:
    explicit RequestRadioDataCommand(nox::RadioQuery query) : ThreadCommand(RequestRadioData), query(query) {}
    const nox::RadioQuery query;
};

class CServerConnection::FlashUpgradeCommand : public ResultCommand<std::monostate> {
public:
    FlashUpgradeCommand() : ResultCommand(UpgradeServer) {}
    std::array<std::int32_t, 4> sectionSize{};
    std::vector<std::uint8_t> image;
};

class CServerConnection::UserCommand : public ResultCommand<std::monostate> {
public:
    UserCommand(CommandType type, CServerUser user) : ResultCommand(type), user(std::move(user)) {}
    const CServerUser user;
};

class CServerConnection::GetUserListCommand : public ResultCommand<std::vector<CServerUser>> {
public:
    GetUserListCommand() : ResultCommand(GetUserList) {}
};

class CServerConnection::SetSerialParamsCommand : public ResultCommand<std::monostate> {
public:
    SetSerialParamsCommand(int port, nox::SerialMode mode)
        : ResultCommand(ChangeSerialMode), port(port), mode(mode) {}
    const int port;
    const nox::SerialMode mode;
};

class CServerConnection::SendPressKeyCommand : public ResultCommand<std::monostate> {
public:
    SendPressKeyCommand(std::uint8_t key, bool press, bool release)
        : ResultCommand(SendPressKey), key(key), press(press), release(release) {}
    const std::uint8_t key;
    const bool press;
    const bool release;
};

class CServerConnection::AccessServerParameterCommand : public ResultCommand<nox::ParameterOpData> {
public:
    explicit AccessServerParameterCommand(const nox::ParameterOpData& request)
        : ResultCommand(AccessServerParameter), request(request) {}
    const nox::ParameterOpData request;
};

class CServerConnection::MainConfigCommand : public ResultCommand<nox::MainConfig> {
public:
    MainConfigCommand(CommandType type, const nox::MainConfig& config) : ResultCommand(type), config(config) {}
    const nox::MainConfig config;
};
