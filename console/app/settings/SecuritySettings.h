#pragma once
// The console's own access passwords and what they guard (local settings, editing the
// servers, entering and leaving the program), as a `Security` element of the settings
// file. The start-up and the exit road neither read nor write it.

#include <pugixml.hpp>

#include <QString>

namespace orca::settings {

/// The `SecurityPassPhrase` setting of this installation, whose UTF-16 text keys the
/// two passwords; empty when the installation has none, and then none is stored.
QString securityPassPhrase();
inline constexpr const char* kSecurityPassPhraseKey = "SecurityPassPhrase";

class CSecuritySettings {
public:
    static constexpr int kOk = 0;
    static constexpr int kXmlError = -1;
    static constexpr int kCipherError = -2;

    const QString& getAdminPassword() const { return adminPassword_; }
    const QString& getUserPassword() const { return userPassword_; }
    /// Takes the password only when it equals its confirmation.
    bool setAdminPassword(const QString& password, const QString& confirmation);
    bool setUserPassword(const QString& password, const QString& confirmation);

    int getLocalSettings() const { return localSettings_; }
    int getEditServers() const { return editServers_; }
    int getAppEnter() const { return appEnter_; }
    int getAppExit() const { return appExit_; }
    void setLocalSettings(int value) { localSettings_ = value; }
    void setEditServers(int value) { editServers_ = value; }
    void setAppEnter(int value) { appEnter_ = value; }
    void setAppExit(int value) { appExit_ = value; }

    /// Appends the `Security` element to `parent`, the passwords enciphered under
    /// `passPhrase`; kCipherError when they cannot be.
    int Save(pugi::xml_node parent, const QString& passPhrase = securityPassPhrase()) const;
    /// Reads a `Security` element; an absent attribute keeps its value, a password that
    /// cannot be deciphered reads as empty.
    int Load(pugi::xml_node security, const QString& passPhrase = securityPassPhrase());

private:
    QString adminPassword_;
    QString userPassword_;
    int localSettings_ = 0;
    int editServers_ = 0;
    int appEnter_ = 0;
    int appExit_ = 0;
};

}  // namespace orca::settings
