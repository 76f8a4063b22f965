// orca-gateway-emulator: a gateway's control side on 127.0.0.1, for trying the console
// without hardware. Serves every console that connects, each in a session of its own,
// and prints a line per login, key, PTT, display and administration request. Runs
// until SIGINT or SIGTERM.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <optional>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <pthread.h>

#include <iomanip>
#include <mutex>

#include "GatewayEmulator.h"
#include "GatewayRtp.h"
#include "wire/RecordLayouts.h"

namespace {

using nox::gateway::GatewayConfig;
using nox::gateway::GatewayUser;

// Printed to standard output for --help and to standard error after a bad option. The defaults it
// names are set elsewhere, port 0 and payload 1 in main and the greeting's in GatewayConfig, so
// changing one there means changing this text too.
constexpr const char* Usage =
    "usage: orca-gateway-emulator [options]\n"
    "A radio gateway's control side on 127.0.0.1. Serves every console that connects at\n"
    "once, each in a session of its own over the one radio, and prints a line per login,\n"
    "key, PTT, display and administration request.\n"
    "  --port N             TCP port on 127.0.0.1 (default: any free port, printed)\n"
    "  --cert FILE --key FILE  speak TLS with this PEM certificate and key\n"
    "  --protocol MAJOR.MINOR  protocol version of the greeting (default 1.3)\n"
    "  --software MAJOR.MINOR.BUILD  software version of the greeting (default 1.0.1)\n"
    "  --users FILE         accounts, one a line: login password level rights\n"
    "                       (level 0 is the administrator; rights bit 0: panel buttons)\n"
    "  --device NAME        device name of the login answer\n"
    "  --model ID           radio model id of the login answer (0 to 4)\n"
    "  --payload CODE       audio payload of the login answer: 1 A-law, 2 GSM, 3 Speex (default 1)\n"
    "  --gpio PINS          the GPIO lines' states, decimal or 0x hex (0x800: the radio is\n"
    "                       present)\n";

// Exit status 2 marks a bad command line or accounts file, apart from the 1 that main returns when
// running fails. Its callers run before the emulator exists, so leaving by std::exit skips no
// shutdown of it.
[[noreturn]] void fail(const std::string& message) {
    std::cerr << "orca-gateway-emulator: " << message << "\n" << Usage;
    std::exit(2);
}

// Reads decimal text that has to be a number from end to end: for "80x" stoul stops after two of
// the three characters and the text is refused. Because fail never returns, callers can use the
// result without a check.
unsigned long number(std::string_view text, unsigned long max) {
    std::size_t used = 0;
    unsigned long value = 0;
    try {
        value = std::stoul(std::string(text), &used);
    } catch (const std::exception&) {
        // Text that is no number and a value too large for unsigned long both end here; zero
        // characters used makes the test below refuse them. Empty text has size zero as well,
        // which is why that test names it separately.
        used = 0;
    }
    if (used != text.size() || text.empty() || value > max) fail("not a number up to " + std::to_string(max) + ": " + std::string(text));
    return value;
}

/// A 32-bit word, decimal or hexadecimal with 0x.
std::uint32_t word(std::string_view text) {
    // The prefix counts only with something after it. A bare "0x" is read as decimal, where stoull
    // stops after the 0, one character of two, and the text is refused. "0x800" leaves "800" in
    // base 16, which is 2048.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits(hex ? text.substr(2) : text);
    std::size_t used = 0;
    unsigned long long value = 0;
    try {
        value = std::stoull(digits, &used, hex ? 16 : 10);
    } catch (const std::exception&) {
        used = 0;
    }
    // stoull accepts a sign and wraps a negative value round, so signs are refused by their first
    // character. The value is held in a wider type so that one above 32 bits is seen here and not
    // cut by the cast.
    if (digits.empty() || used != digits.size() || digits[0] == '-' || digits[0] == '+' || value > 0xFFFFFFFFull)
        fail("not a 32-bit word: " + std::string(text));
    return static_cast<std::uint32_t>(value);
}

/// The serial port of the console's keep-alive request.
constexpr std::uint8_t KeepAlivePort = 255;

/// The line the log gives a request, or none for the requests it leaves out.
std::optional<std::string> describe(const nox::gateway::GatewayEmulator& emulator, nox::gateway::SessionId session,
                                    const nox::Packet& request, std::size_t& keysSeen) {
    using T = nox::RecordType;
    std::ostringstream line;
    line << "session " << session << ": ";
    switch (request.header.type) {
        case T::LoginReq: {
            // The outcome is read from the emulator's session and not from the request, so this
            // needs the emulator to have dealt with the login before the observer is called.
            const std::string login = emulator.loggedIn(session);
            line << (login.empty() ? "login refused" : "login " + login);
            return line.str();
        }
        case T::SetPtt: {
            const std::int32_t state = nox::wire::decodeBody<nox::SetPtt>(request).state;
            if (state < 0) return std::nullopt;  // a query
            line << "PTT " << state;
            return line.str();
        }
        case T::SerialGMFrontEmuAction:
        case T::SerialSendData: {
            // The radio model decides what of the bytes is a key.
            const std::vector<nox::gateway::FrontPanelKey> keys = emulator.config().keysPressed;
            // keysSeen counts the keys already printed, over all sessions, since they share one
            // list. A request that added none gets no line. If the list has become shorter the
            // count follows it down: with 5 seen and 2 left it becomes 2, and the next key to
            // arrive is still printed.
            if (keys.size() <= keysSeen) {
                keysSeen = keys.size();
                return std::nullopt;
            }
            line << "key";
            // One request can carry several keys, and they share a line. The cast to int prints
            // the code as a number where a byte would come out as a character, and the width is
            // set again for each key because it holds for one output only: 5 gives "0x05".
            for (std::size_t i = keysSeen; i < keys.size(); ++i)
                line << " 0x" << std::hex << std::setw(2) << std::setfill('0') << int(keys[i].key) << std::dec
                     << (keys[i].command == nox::FrontEmuRelease        ? " release"
                         : keys[i].command == nox::FrontEmuPressRelease ? " press and release"
                                                                        : " press");
            keysSeen = keys.size();
            return line.str();
        }
        case T::SerialFramebufferReq:
        case T::SerialFramebufferReqNoDisplay:
        case T::SerialGMFrontEmuGetDisplay:
            line << "display request";
            return line.str();
        case T::SerialGetParamsReq:
            // The console's keep-alive asks for the settings of a port no radio has.
            if (nox::wire::decodeBody<nox::SerialGetParamsReq>(request).port != KeepAlivePort) return std::nullopt;
            line << "keep-alive test";
            return line.str();
        // Administration requests are logged by kind alone. Their bodies are not decoded here, so
        // account details such as passwords stay out of the log.
        case T::UserAdd: line << "administration: add user"; return line.str();
        case T::UserDelete: line << "administration: delete user"; return line.str();
        case T::UserAlter: line << "administration: change user"; return line.str();
        case T::UserListReq: line << "administration: user list"; return line.str();
        case T::MainConfigReq: line << "administration: read configuration"; return line.str();
        case T::MainConfigSave: line << "administration: save configuration"; return line.str();
        case T::RestartReq: line << "administration: restart"; return line.str();
        case T::ParameterOpReq: line << "administration: server parameter"; return line.str();
        case T::FlashUpgrade:
        case T::FlashUpgradeBefore12: line << "administration: firmware upgrade"; return line.str();
        case T::SerialSetParams: line << "administration: serial settings"; return line.str();
        // A record type without a case above is left out of the log silently.
        default:
            return std::nullopt;
    }
}

/// "A.B" or "A.B.C" into its parts.
std::vector<unsigned long> version(std::string_view text, std::size_t parts) {
    std::vector<unsigned long> values;
    std::size_t start = 0;
    for (std::size_t i = 0; i < parts; ++i) {
        // The last part takes all the remaining text, so a surplus dot lands in it and number
        // refuses it: "1.3.2" read as two parts gives "1" and "3.2". A missing dot is caught on
        // the next line.
        const std::size_t dot = i + 1 < parts ? text.find('.', start) : text.size();
        if (dot == std::string_view::npos) fail("not a version: " + std::string(text));
        // The first two parts must fit 16 bits and the third 32, the widths main casts them to.
        values.push_back(number(text.substr(start, dot - start), i < 2 ? 0xFFFF : 0xFFFFFFFF));
        start = dot + 1;
    }
    return values;
}

// Accounts keep the file's order, and repeated logins are not looked for. A bad line ends the
// program, so a partly read list is never returned.
std::vector<GatewayUser> readUsers(const std::string& path) {
    std::ifstream file(path);
    if (!file) fail("cannot read " + path);
    std::vector<GatewayUser> users;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        GatewayUser user;
        std::string level;
        std::string rights;
        // Fields are separated by white space, so a login or password cannot contain any; text
        // after the fourth field is ignored. The message names the login but not the password.
        if (!(fields >> user.login >> user.password >> level >> rights)) fail("bad line in " + path + ": " + user.login);
        user.privileges.level = static_cast<std::uint32_t>(number(level, 999));
        // Rights are decimal only: number stops at the x of "0x1" and refuses it, unlike the word
        // used for --gpio.
        user.privileges.radioControl = static_cast<std::uint32_t>(number(rights, 0xFFFFFFFF));
        users.push_back(user);
    }
    return users;
}

}  // namespace

int main(int argc, char** argv) {
    GatewayConfig config;
    config.payloadType = 1;  // A-law, unless --payload says otherwise
    std::uint16_t port = 0;
    std::string cert;
    std::string key;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        // Tested before the value check below, since it is the one option that takes no value.
        if (option == "--help") {
            std::cout << Usage;
            return 0;
        }
        if (i + 1 >= argc) fail("missing value of " + std::string(option));
        // The next argument is the value whatever it looks like, even if it starts with two
        // dashes.
        const std::string_view value = argv[++i];
        if (option == "--port") {
            port = static_cast<std::uint16_t>(number(value, 0xFFFF));
        } else if (option == "--cert") {
            cert = value;
        } else if (option == "--key") {
            key = value;
        } else if (option == "--protocol") {
            const auto v = version(value, 2);
            config.greeting.protocolMajor = static_cast<std::uint16_t>(v[0]);
            config.greeting.protocolMinor = static_cast<std::uint16_t>(v[1]);
        } else if (option == "--software") {
            const auto v = version(value, 3);
            config.greeting.softwareMajor = static_cast<std::uint16_t>(v[0]);
            config.greeting.softwareMinor = static_cast<std::uint16_t>(v[1]);
            config.greeting.softwareBuild = static_cast<std::uint32_t>(v[2]);
        } else if (option == "--users") {
            config.users = readUsers(std::string(value));
        } else if (option == "--device") {
            config.deviceName = value;
        } else if (option == "--model") {
            config.radioModelId = static_cast<std::uint16_t>(number(value, 0xFFFF));
        } else if (option == "--gpio") {
            config.gpioPins = word(value);
        } else if (option == "--payload") {
            config.payloadType = static_cast<std::int32_t>(number(value, 3));
        } else {
            fail("unknown option " + std::string(option));
        }
    }
    if (cert.empty() != key.empty()) fail("--cert and --key go together");

    // The signals are taken by sigwait below, never by a handler on another thread.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Threads inherit the mask of the thread that starts them, so this has to come before the RTP
    // side and the emulator are built. A thread with these signals unblocked could take one by its
    // default action and end the process without the orderly stop below.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        std::optional<nox::gateway::TlsIdentity> tls;
        if (!cert.empty()) tls = nox::gateway::TlsIdentity{cert, key};
        // The login answer names the RTP side's port, as a gateway's does.
        nox::gateway::GatewayRtp rtp;
        // The emulator is given the configuration when it is built, so the RTP port must be known
        // and stored first.
        config.rtpPort = rtp.port();
        // Nothing here reads what the consoles sent: keep none of it, so that the
        // emulator can run for days.
        nox::gateway::EmulatorLimits limits;
        limits.records = 0;
        limits.imageBytes = 0;
        nox::gateway::GatewayEmulator emulator(config, tls, port, {}, limits);
        std::mutex printing;
        std::size_t keysSeen = 0;
        // The observer holds references to the mutex and the key count. The lock keeps the count
        // and the printed lines whole when sessions report at the same time.
        emulator.setRequestObserver([&](nox::gateway::SessionId session, const nox::Packet& request) {
            std::lock_guard lock(printing);
            if (const auto line = describe(emulator, session, request, keysSeen)) std::cout << *line << std::endl;
        });
        std::cout << "listening on 127.0.0.1:" << emulator.port() << (tls ? " (TLS)" : "") << ", RTP on "
                  << rtp.port() << std::endl;
        int received = 0;
        // The main thread sleeps here while the consoles are served. A signal that came during
        // start-up is still pending and ends the wait at once; which of the two it was makes no
        // difference.
        sigwait(&signals, &received);
        // The mutex and the count are declared after the emulator and so are destroyed before it.
        // The observer is taken off first so that nothing calls it once they are gone.
        emulator.setRequestObserver({});
        emulator.stop();
    } catch (const std::exception& error) {
        std::cerr << "orca-gateway-emulator: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
