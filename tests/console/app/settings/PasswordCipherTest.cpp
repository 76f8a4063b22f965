// The stored passwords: the cipher's known answer, its key from the pass phrase
// setting, the Base64 form with its line breaks, files of either form, and a
// machine without the cipher, which stores no password at all.
#include "SettingsFileFixture.h"

#include "settings/PasswordCipher.h"

#include <QDir>
#include <QSettings>

#include <cstdlib>

namespace {

using namespace orca::test;
using orca::settings::PasswordCipher;

QSettings profile() { return QSettings(QSettings::UserScope, QStringLiteral("NOX"), QStringLiteral("Orca link")); }

TEST(PasswordCipher, KnownAnswerUnderTheDefaultPhrase) {
    const PasswordCipher cipher(QStringLiteral("Kq8#rZ2%"));
    ASSERT_TRUE(cipher.isReady());
    const PasswordCipher::Key key{0x6c, 0xff, 0xcc, 0x78, 0xb2, 0x26, 0x2a, 0xe1,
                                  0xc5, 0xb4, 0xdd, 0x52, 0x7a, 0xb2, 0x2c, 0x89};
    EXPECT_EQ(cipher.key(), key);
    EXPECT_EQ(cipher.encipher("secret"), std::optional<std::string>("wfftfaxk"));
    // Never the 40-bit key of the weaker providers.
    EXPECT_NE(cipher.encipher("secret"), std::optional<std::string>("gdZNpwvv"));
    EXPECT_EQ(cipher.decipher("wfftfaxk"), std::optional<std::string>("secret"));
    EXPECT_EQ(cipher.encipher(""), std::optional<std::string>(""));
    EXPECT_TRUE(orca::settings::passwordCipherKnownAnswer());
    EXPECT_TRUE(orca::settings::checkCryptoProvider());
}

TEST(PasswordCipher, AnotherPhraseGivesOtherBytes) {
    const PasswordCipher other(QStringLiteral("Another1"));
    ASSERT_TRUE(other.isReady());
    const std::optional<std::string> stored = other.encipher("secret");
    ASSERT_TRUE(stored);
    EXPECT_NE(*stored, "wfftfaxk");
    EXPECT_EQ(other.decipher(*stored), std::optional<std::string>("secret"));
    // Read under the default phrase it is a wrong password, not the right one.
    EXPECT_NE(PasswordCipher(QStringLiteral("Kq8#rZ2%")).decipher(*stored), std::optional<std::string>("secret"));
}

TEST(PasswordCipher, ThePhraseIsASettingOfTheInstallation) {
    QSettings settings = profile();
    EXPECT_EQ(orca::settings::passwordPassPhrase(), QStringLiteral("Kq8#rZ2%"));
    settings.setValue(QStringLiteral("PasswordPassPhrase"), QStringLiteral("Another1"));
    settings.sync();
    EXPECT_EQ(orca::settings::passwordPassPhrase(), QStringLiteral("Another1"));
    EXPECT_EQ(PasswordCipher().encipher("secret"), PasswordCipher(QStringLiteral("Another1")).encipher("secret"));
    settings.remove(QStringLiteral("PasswordPassPhrase"));
    settings.sync();
    EXPECT_EQ(PasswordCipher().encipher("secret"), std::optional<std::string>("wfftfaxk"));
}

struct LineCase {
    std::size_t bytes;
    std::vector<std::size_t> breaks;  ///< where each CR LF starts
    std::size_t length;
};

TEST(PasswordCipher, Base64BreaksAfterEveryCompleteLine) {
    const std::vector<LineCase> cases{
        {0, {}, 0},       {1, {}, 4},         {2, {}, 4},          {3, {}, 4},
        {56, {}, 76},     {57, {76}, 78},     {58, {76}, 82},      {113, {76}, 154},
        {114, {76, 154}, 156}, {115, {76, 154}, 160},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::string bytes(c.bytes, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 37 + 11);
        const std::string text = orca::settings::base64Encode(bytes);
        EXPECT_EQ(text.size(), c.length);
        std::vector<std::size_t> breaks;
        for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
            breaks.push_back(at);
        EXPECT_EQ(breaks, c.breaks);
        EXPECT_EQ(orca::settings::base64Decode(text), std::optional<std::string>(bytes));
        // A reader that turned the breaks into blanks, as XML does, reads it the same.
        std::string blanks = text;
        std::replace(blanks.begin(), blanks.end(), '\r', ' ');
        std::replace(blanks.begin(), blanks.end(), '\n', ' ');
        EXPECT_EQ(orca::settings::base64Decode(blanks), std::optional<std::string>(bytes));
    }
}

TEST(PasswordCipher, TextThatIsNotBase64IsNoPasswordInEitherForm) {
    const PasswordCipher cipher(QStringLiteral("Kq8#rZ2%"));
    for (const char* text : {"!!!!", "wfft*axk", "QQ=", "Q", "QQ==QQ==", "=QQQ", "wfftfaxk==="}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(orca::settings::base64Decode(text), std::nullopt);
        EXPECT_EQ(orca::settings::decodePlainPassword(text), std::nullopt);
        EXPECT_EQ(cipher.decipher(text), std::nullopt);
    }
    // The bytes end at the first zero.
    EXPECT_EQ(orca::settings::decodePlainPassword("YWIAY2Q="), std::optional<std::string>("ab"));
}

class StoredPasswordsTest : public SettingsFileFixture {
protected:
    QString path() const { return data.filePath(QStringLiteral("Settings.xml")); }

    static QByteArray fileWithPassword(int encryption, const char* serverPassword, const char* broadcastPassword) {
        return QStringLiteral(R"(<?xml version="1.0"?><Root><Servers><Server Name="A" IP="10.0.0.1" Port="5000" )"
                              R"(Login="u" Password="%1" FilteringStrength="0" PTTKey="-1" LPTBit="-1" Volume="100" )"
                              R"(WindowPosX="0" WindowPosY="0"><BroadcastServers><BroadcastServer Name="B" )"
                              R"(IP="10.0.0.2" Port="6000" Login="b" Password="%2"/></BroadcastServers></Server>)"
                              R"(</Servers><Client PasswordEncryption="%3"/></Root>)")
            .arg(QLatin1String(serverPassword), QLatin1String(broadcastPassword))
            .arg(encryption)
            .toUtf8();
    }
};

TEST_F(StoredPasswordsTest, AnUnencipheredFileIsReadAndSavedEnciphered) {
    // "secret" and "zażółć" as Base64 of their plain code page 1250 bytes.
    writeAll(path(), fileWithPassword(0, "c2VjcmV0", "emG/87Pm"));
    orca::settings::LoadedSettings loaded = load(path());
    EXPECT_TRUE(loaded.complete);
    ASSERT_EQ(loaded.servers.size(), 1u);
    EXPECT_EQ(loaded.servers[0].settings.Password, QStringLiteral("secret"));
    ASSERT_EQ(loaded.servers[0].broadcastServers.size(), 1u);
    EXPECT_EQ(loaded.servers[0].broadcastServers[0].password, "za\xbf\xf3\xb3\xe6");

    ASSERT_TRUE(orca::settings::saveSettingsFile(path(), *client, loaded.servers, true, loaded.complete));
    const QByteArray saved = readAll(path());
    EXPECT_TRUE(saved.contains(R"(Password="wfftfaxk")"));
    EXPECT_TRUE(saved.contains(R"(Password="yPMx/Hr2")"));
    EXPECT_TRUE(saved.contains(R"(PasswordEncryption="1")"));
}

TEST_F(StoredPasswordsTest, WithoutTheCipherNoPasswordIsStored) {
    writeAll(path(), fileWithPassword(1, "wfftfaxk", "yPMx/Hr2"));
    const QByteArray before = readAll(path());
    const QByteArray savedModules = qgetenv("OPENSSL_MODULES");
    const bool hadModules = qEnvironmentVariableIsSet("OPENSSL_MODULES");
    QTemporaryDir empty;
    qputenv("OPENSSL_MODULES", empty.path().toLocal8Bit());

    EXPECT_FALSE(orca::settings::checkCryptoProvider());
    EXPECT_FALSE(PasswordCipher().isReady());
    // The enciphered passwords cannot be read: the file did not load whole.
    orca::settings::LoadedSettings loaded = load(path());
    EXPECT_FALSE(loaded.complete);
    ASSERT_EQ(loaded.servers.size(), 1u);
    EXPECT_TRUE(loaded.servers[0].settings.Password.isEmpty());

    // Asked to encipher all the same, the save fails and the old file stays whole.
    loaded.servers[0].settings.Password = QStringLiteral("typed");
    EXPECT_FALSE(orca::settings::saveSettingsFile(path(), *client, loaded.servers, true, true));
    EXPECT_EQ(readAll(path()), before);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_TRUE(prompt.messages[0].contains(path()));

    // As the failed check says: every password empty, and the file says so.
    prompt.messages.clear();
    EXPECT_TRUE(orca::settings::saveSettingsFile(path(), *client, loaded.servers, false, loaded.complete));
    const QByteArray saved = readAll(path());
    EXPECT_FALSE(saved.contains("typed"));
    EXPECT_EQ(saved.count(R"(Password="")"), 2);
    EXPECT_TRUE(saved.contains(R"(PasswordEncryption="0")"));
    // The passwords that could not be read are kept in the old file.
    EXPECT_EQ(readAll(path() + QStringLiteral(".damaged")), before);
    EXPECT_EQ(prompt.messages.size(), 1u);

    if (hadModules)
        qputenv("OPENSSL_MODULES", savedModules);
    else
        qunsetenv("OPENSSL_MODULES");
    EXPECT_TRUE(orca::settings::checkCryptoProvider());
}

}  // namespace
