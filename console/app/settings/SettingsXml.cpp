/*
 * Turns the bytes of a settings document into a CClientSettings and a list of servers, and turns
 * both back into UTF-8 XML. Reader first locates the Servers and Client elements, then loads
 * Client, whose password setting decides how stored passwords are decoded, and only then walks the
 * servers. A value it counts as lost clears `complete` in the result, while the rest is still read
 * where possible. Writer works the other way and remembers any failure, so that a document is
 * either returned whole or not at all. Servers are written before Client, and the password flag is
 * corrected last.
 */
#include "settings/SettingsXml.h"

#include "settings/ClientSettings.h"
#include "settings/NumberText.h"
#include "settings/PasswordCipher.h"

#include "nox/Cp1250.h"

#include <pugixml.hpp>

#include <QGuiApplication>
#include <QScreen>
#include <QStringDecoder>

#include <array>
#include <sstream>

namespace orca::settings {

namespace {

// A panel's place when the file leaves it empty: its corner off the screen's centre
// by half a panel.
constexpr int kPanelHalfWidth = 192;
constexpr int kPanelHalfHeight = 90;
constexpr int kDefaultVolume = 100;
constexpr int kDefaultInactivityPeriod = 30;
constexpr int kLastRetransmitMode = 2;

// Only presence is tested. An attribute that is there but empty passes, and a numeric one then
// takes its fallback in readServer; attributes not named here may be absent altogether.
constexpr std::array<const char*, 11> kRequiredServerAttributes{
    "Name", "IP", "Port", "Login", "Password", "FilteringStrength", "PTTKey", "LPTBit", "Volume", "WindowPosX",
    "WindowPosY"};
constexpr std::array<const char*, 5> kRequiredBroadcastAttributes{"Name", "IP", "Port", "Login", "Password"};

// The name without a namespace prefix.
std::string_view localName(const pugi::xml_node& node) {
    // "n:Server" gives "Server", and a name without a colon is returned whole. The view points
    // into the document's own memory, so it must not outlive the document.
    const std::string_view name = node.name();
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool hasAll(const pugi::xml_node& element, const auto& names) {
    for (const char* name : names)
        if (!element.attribute(name)) return false;
    return true;
}

QSize desktopSize() {
    // Screens exist only under a QGuiApplication. The cast gives null for a plain QCoreApplication
    // or no application, and the screen list is then not asked.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
        if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->geometry().size();
    // A default QSize is -1 by -1, and -1 / 2 is 0, so without a screen the fallback corner in
    // readServer comes to -192, -90.
    return {};
}

// One document being read: what it says about its passwords, and whether anything of
// it was lost on the way.
class Reader {
public:
    Reader(CClientSettings& client, LoadedSettings& out) : client_(client), out_(out) {}

    // Both elements are located before either is read, because the passwords under Servers depend
    // on Client, which may stand after it, as it does in the documents writeSettings makes.
    void read(const pugi::xml_node& root) {
        pugi::xml_node servers;
        pugi::xml_node client;
        for (const pugi::xml_node& child : root.children()) {
            if (child.type() != pugi::node_element) continue;
            pugi::xml_node* slot = localName(child) == "Servers" ? &servers
                                   : localName(child) == "Client" ? &client
                                                                  : nullptr;
            if (!slot) continue;
            // The later of two wins; the earlier is not read.
            if (*slot) lost();
            *slot = child;
        }
        // Without both elements no server is read, since nothing would say how the passwords are
        // stored; a Client that fails to load ends the reading for the same reason.
        if (!servers || !client) return lost();
        if (client_.Load(client) != CClientSettings::kOk) return lost();
        enciphered_ = client_.getPasswordEncryption() != 0;
        for (const pugi::xml_node& server : servers.children()) {
            // Other elements under Servers are passed over without counting as lost.
            if (server.type() != pugi::node_element || localName(server) != "Server") continue;
            readServer(server);
        }
    }

    // Nothing sets the flag back to true, so one loss marks the whole load; saveSettingsFile uses
    // that to keep the old file before replacing it.
    void lost() { out_.complete = false; }

private:
    QString text(const pugi::xml_attribute& attribute) { return text(attribute.value()); }
    QString text(std::string_view utf8) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        // The decoder does its work when its result is converted to QString, so hasError() has to
        // be asked after this line. Malformed text is still returned, as far as it could be
        // decoded, but counts as lost.
        QString result = decoder(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
        if (decoder.hasError()) lost();
        return result;
    }
    std::string cp1250(const pugi::xml_attribute& attribute) { return nox::utf8ToCp1250(text(attribute).toStdString()); }

    // A decimal attribute; empty or absent gives `fallback`, text that is no number 0.
    int number(const pugi::xml_attribute& attribute, int fallback) {
        // An empty value means "not set" and is no loss. For the volume, "" gives 100 and leaves
        // the load complete, while "loud" gives 0 and marks it incomplete.
        const std::string_view value = attribute.value();
        if (value.empty()) return fallback;
        if (const std::optional<int> n = decimalValue(value)) return *n;
        lost();
        return 0;
    }
    CIPPort port(const pugi::xml_attribute& attribute) {
        const int n = number(attribute, 0);
        const CIPPort port(n);
        // A number that does not come back unchanged did not fit the port; it counts as lost, yet
        // the value the port ended up with is still used.
        if (port.value() != n) lost();
        return port;
    }
    CIPv4Address address(const pugi::xml_attribute& attribute) {
        const QString dotted = text(attribute);
        const CIPv4Address address(dotted);
        if (!address.isSet() && !dotted.trimmed().isEmpty() && dotted.trimmed() != QLatin1String("0.0.0.0")) lost();
        return address;
    }

    // The password's code page 1250 bytes, as the file's `PasswordEncryption` stored them.
    std::string password(const pugi::xml_attribute& attribute) {
        const std::string_view stored = attribute.value();
        if (stored.empty()) return {};
        std::optional<std::string> plain;
        if (!enciphered_) {
            plain = decodePlainPassword(stored);
        } else {
            // Made at the first enciphered password and reused for the later ones, so a document
            // without such passwords derives no key.
            if (!cipher_) cipher_.emplace();
            plain = cipher_->decipher(stored);
        }
        // Only the password is given up: the server stays in the list with an empty one.
        if (!plain) lost();
        return plain.value_or(std::string());
    }

    void readServer(const pugi::xml_node& element) {
        if (!hasAll(element, kRequiredServerAttributes)) return lost();
        const auto at = [&](const char* name) { return element.attribute(name); };
        StoredServer server;
        CServerSettings& s = server.settings;
        s.Name = text(at("Name"));
        s.IP = address(at("IP"));
        s.Port = port(at("Port"));
        s.PortSslFlag = number(at("PortSslFlag"), 0) != 0;
        s.Login = text(at("Login"));
        // The cipher yields code page 1250 bytes, which go through UTF-8 to become a QString.
        s.Password = QString::fromStdString(nox::cp1250ToUtf8(password(at("Password"))));
        s.FilteringStrength = number(at("FilteringStrength"), 0);
        s.PTTKey = number(at("PTTKey"), -1);
        s.LPTBit = number(at("LPTBit"), -1);
        s.Volume = number(at("Volume"), kDefaultVolume);
        const QSize desktop = desktopSize();
        // On a 1920 by 1080 screen the fallback corner is 960 - 192 = 768 across and 540 - 90 =
        // 450 down.
        s.WindowPosX = number(at("WindowPosX"), desktop.width() / 2 - kPanelHalfWidth);
        s.WindowPosY = number(at("WindowPosY"), desktop.height() / 2 - kPanelHalfHeight);
        s.ConnectAtStartup = number(at("ConnectAtStartup"), 0) != 0;
        s.Retransmit = number(at("Retransmit"), 0);
        // The modes run from 0 to 2; a stored 3 is counted as lost and becomes 0.
        if (s.Retransmit < 0 || s.Retransmit > kLastRetransmitMode) {
            lost();
            s.Retransmit = 0;
        }
        // ConnectMode has no attribute of its own and follows Retransmit, so it is set after the
        // range check.
        s.ConnectMode = s.Retransmit;
        s.RecordingsFileName = text(at("RecordingsFileName"));
        s.RecordingsFolder = text(at("RecordingsFolder"));
        s.RecordingsInactivityPeriod = number(at("RecordingsInactivityPeriod"), kDefaultInactivityPeriod);

        bool labelled = false;
        for (const pugi::xml_node& child : element.children()) {
            if (child.type() != pugi::node_element) continue;
            const std::string_view kind = localName(child);
            if (kind == "UserInterface") {
                // The last one decides.
                if (labelled) lost();
                labelled = true;
                // A second UserInterface replaces the buttons of the first. Repeated MutedUsers or
                // BroadcastServers elements instead add to the lists already read.
                s.PanelButtons.clear();
                readButtons(child, s.PanelButtons);
            } else if (kind == "MutedUsers") {
                for (const pugi::xml_node& user : child.children())
                    if (user.type() == pugi::node_element && localName(user) == "MutedUser")
                        server.mutedUsers.push_back(text(user.child_value()));
            } else if (kind == "BroadcastServers") {
                readBroadcastServers(child, server.broadcastServers);
            }
        }
        out_.servers.push_back(std::move(server));
    }

    void readButtons(const pugi::xml_node& element, std::vector<std::pair<QString, QString>>& buttons) {
        for (const pugi::xml_node& button : element.children("Button")) {
            const pugi::xml_attribute name = button.attribute("Name");
            const pugi::xml_attribute description = button.attribute("Description");
            // Both attributes must exist, though they may be empty; a button lacking one is
            // dropped and the next is read.
            if (!name || !description) {
                lost();
                continue;
            }
            buttons.emplace_back(text(name), text(description));
        }
    }

    void readBroadcastServers(const pugi::xml_node& element, std::vector<nox::BroadcastServerData>& servers) {
        for (const pugi::xml_node& entry : element.children("BroadcastServer")) {
            if (!hasAll(entry, kRequiredBroadcastAttributes)) {
                lost();
                continue;
            }
            nox::BroadcastServerData server;
            server.name = cp1250(entry.attribute("Name"));
            server.address = address(entry.attribute("IP")).toInAddr();
            server.port = port(entry.attribute("Port")).value();
            server.ssl = number(entry.attribute("PortSslFlag"), 0) != 0;
            server.login = cp1250(entry.attribute("Login"));
            // Stays in code page 1250 bytes, like the name and login here, whereas CServerSettings
            // holds its password as a QString.
            server.password = password(entry.attribute("Password"));
            servers.push_back(std::move(server));
        }
    }

    CClientSettings& client_;
    LoadedSettings& out_;
    bool enciphered_ = false;
    std::optional<PasswordCipher> cipher_;
};

// Builds elements; the first XML call that fails spoils the document.
class Writer {
public:
    // An absent cipher means "store empty passwords", which is different from a cipher that is
    // present but fails; setPassword tells the two apart.
    explicit Writer(bool encipher) {
        if (encipher) cipher_.emplace();
    }

    bool ok() const { return ok_; }
    // The failure sticks. Calls made after it are harmless, since pugixml answers operations on a
    // null node with another null handle or false.
    void fail() { ok_ = false; }

    pugi::xml_node child(pugi::xml_node parent, const char* name) {
        pugi::xml_node node = parent.append_child(name);
        if (!node) fail();
        return node;
    }
    void set(pugi::xml_node element, const char* name, const std::string& value) {
        // Appends without looking for an attribute of the same name, so each name may be set only
        // once per element.
        pugi::xml_attribute attribute = element.append_attribute(name);
        if (!attribute || !attribute.set_value(value.c_str())) fail();
    }
    void set(pugi::xml_node element, const char* name, const QString& value) { set(element, name, value.toStdString()); }
    void set(pugi::xml_node element, const char* name, int value) { set(element, name, std::to_string(value)); }
    void setCp1250(pugi::xml_node element, const char* name, const std::string& value) {
        set(element, name, nox::cp1250ToUtf8(value));
    }
    // Without a working cipher no password is stored, rather than one in the clear.
    void setPassword(pugi::xml_node element, const std::string& cp1250) {
        if (!cipher_) return set(element, "Password", std::string());
        const std::optional<std::string> stored = cipher_->encipher(cp1250);
        // Spoils the whole document, so that writeSettings returns nullopt and a real password is
        // not replaced by an empty one.
        if (!stored) return fail();
        set(element, "Password", *stored);
    }

    // Has to write every name in kRequiredServerAttributes, even for an empty value, or readServer
    // would reject the server on the next load.
    void server(pugi::xml_node servers, const StoredServer& stored) {
        const CServerSettings& s = stored.settings;
        pugi::xml_node e = child(servers, "Server");
        if (!ok_) return;
        set(e, "Name", s.Name);
        set(e, "IP", s.IP.format());
        set(e, "Port", static_cast<int>(s.Port.value()));
        set(e, "PortSslFlag", s.PortSslFlag ? 1 : 0);
        set(e, "Login", s.Login);
        setPassword(e, nox::utf8ToCp1250(s.Password.toStdString()));
        set(e, "FilteringStrength", s.FilteringStrength);
        set(e, "PTTKey", s.PTTKey);
        set(e, "LPTBit", s.LPTBit);
        set(e, "Volume", s.Volume);
        set(e, "WindowPosX", s.WindowPosX);
        set(e, "WindowPosY", s.WindowPosY);
        set(e, "ConnectAtStartup", s.ConnectAtStartup ? 1 : 0);
        set(e, "Retransmit", s.Retransmit);
        set(e, "RecordingsFileName", s.RecordingsFileName);
        set(e, "RecordingsFolder", s.RecordingsFolder);
        set(e, "RecordingsInactivityPeriod", s.RecordingsInactivityPeriod);

        // The three lists are written only when they have entries; on reading, a missing element
        // leaves the list empty.
        if (!stored.mutedUsers.empty()) {
            pugi::xml_node list = child(e, "MutedUsers");
            for (const QString& login : stored.mutedUsers) {
                pugi::xml_node user = child(list, "MutedUser");
                if (!user.text().set(login.toStdString().c_str())) fail();
            }
        }
        if (!s.PanelButtons.empty()) {
            pugi::xml_node list = child(e, "UserInterface");
            for (const auto& [name, description] : s.PanelButtons) {
                pugi::xml_node button = child(list, "Button");
                set(button, "Name", name);
                set(button, "Description", description);
            }
        }
        if (!stored.broadcastServers.empty()) {
            pugi::xml_node list = child(e, "BroadcastServers");
            for (const nox::BroadcastServerData& b : stored.broadcastServers) {
                pugi::xml_node entry = child(list, "BroadcastServer");
                setCp1250(entry, "Name", b.name);
                set(entry, "IP", CIPv4Address::fromInAddr(b.address).format());
                set(entry, "Port", b.port);
                set(entry, "PortSslFlag", b.ssl ? 1 : 0);
                setCp1250(entry, "Login", b.login);
                // Already code page 1250 bytes, so it goes to the cipher without the conversion
                // that the server's own password needs.
                setPassword(entry, b.password);
            }
        }
    }

private:
    std::optional<PasswordCipher> cipher_;
    bool ok_ = true;
};

}  // namespace

LoadedSettings readSettings(std::string_view bytes, CClientSettings& client) {
    LoadedSettings out;
    pugi::xml_document doc;
    // Default parsing: no document type is acted on, so no entity of the file expands.
    if (!doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto)) {
        // An empty or cut-off file ends here too, with no servers and marked incomplete, unlike a
        // missing file, which loadSettingsFile reports as complete.
        out.complete = false;
        return out;
    }
    Reader reader(client, out);
    const pugi::xml_node root = doc.document_element();
    if (!root) {
        reader.lost();
        return out;
    }
    reader.read(root);
    return out;
}

std::optional<std::string> writeSettings(const CClientSettings& client, const std::vector<StoredServer>& servers,
                                         bool encipher) {
    pugi::xml_document doc;
    Writer w(encipher);
    pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
    if (!declaration) return std::nullopt;
    w.set(declaration, "version", std::string("1.0"));
    pugi::xml_node root = w.child(doc, "Root");
    pugi::xml_node list = w.child(root, "Servers");
    for (const StoredServer& server : servers) {
        if (!w.ok()) break;
        w.server(list, server);
    }
    // Save comes after the servers because the next step looks for the Client element as the last
    // child of the root.
    if (!w.ok() || client.Save(root) != CClientSettings::kOk) return std::nullopt;
    // The file says how its passwords were written, whatever the settings held.
    pugi::xml_attribute flag = root.last_child().attribute("PasswordEncryption");
    // With `encipher` false the flag is 0 and the passwords were written empty, so reading them
    // back gives empty passwords without a loss.
    if (!flag || !flag.set_value(encipher ? 1 : 0)) return std::nullopt;

    std::ostringstream out;
    // Raw format adds no indentation or line breaks between the elements.
    doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    if (!out) return std::nullopt;
    return std::move(out).str();
}

}  // namespace orca::settings
