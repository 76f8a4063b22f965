// The `Security` element: its passwords enciphered under the installation's second
// phrase over their UTF-16 bytes, a password taken only with its confirmation, and
// nothing stored without a phrase.
#include "settings/SecuritySettings.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using orca::settings::CSecuritySettings;

const QString kPhrase = QStringLiteral("0123456789ABCDEF");

std::string text(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.print(out, "", pugi::format_raw);
    return out.str();
}

CSecuritySettings sample() {
    CSecuritySettings s;
    EXPECT_TRUE(s.setAdminPassword(QStringLiteral("admin"), QStringLiteral("admin")));
    EXPECT_TRUE(s.setUserPassword(QStringLiteral("żółw 秘密"), QStringLiteral("żółw 秘密")));
    s.setLocalSettings(1);
    s.setEditServers(0);
    s.setAppEnter(1);
    s.setAppExit(-3);
    return s;
}

TEST(SecuritySettings, WritesAndReadsItsElement) {
    pugi::xml_document doc;
    ASSERT_EQ(sample().Save(doc, kPhrase), CSecuritySettings::kOk);
    const std::string written = text(doc);
    // RC4 under the MD5 of the phrase's UTF-16 bytes, over the password's UTF-16 bytes.
    EXPECT_EQ(written.rfind(R"(<Security AdminPassword="L1N5PBS2HpLIMA==" UserPassword=")", 0), 0u) << written;
    EXPECT_NE(written.find(R"(" LocalSettings="1" EditServers="0" AppEnter="1" AppExit="-3"/>)"), std::string::npos)
        << written;

    CSecuritySettings read;
    ASSERT_EQ(read.Load(doc.child("Security"), kPhrase), CSecuritySettings::kOk);
    EXPECT_EQ(read.getAdminPassword(), QStringLiteral("admin"));
    // UTF-16 holds every character: nothing becomes "?".
    EXPECT_EQ(read.getUserPassword(), QStringLiteral("żółw 秘密"));
    EXPECT_EQ(read.getLocalSettings(), 1);
    EXPECT_EQ(read.getEditServers(), 0);
    EXPECT_EQ(read.getAppEnter(), 1);
    EXPECT_EQ(read.getAppExit(), -3);

    CSecuritySettings other;
    ASSERT_EQ(other.Load(doc.child("Security"), QStringLiteral("FEDCBA9876543210")), CSecuritySettings::kOk);
    EXPECT_NE(other.getAdminPassword(), QStringLiteral("admin"));
}

TEST(SecuritySettings, APasswordNeedsItsConfirmation) {
    CSecuritySettings s = sample();
    EXPECT_FALSE(s.setAdminPassword(QStringLiteral("new"), QStringLiteral("nwe")));
    EXPECT_FALSE(s.setUserPassword(QStringLiteral("new"), QString()));
    EXPECT_EQ(s.getAdminPassword(), QStringLiteral("admin"));
    EXPECT_EQ(s.getUserPassword(), QStringLiteral("żółw 秘密"));
    EXPECT_TRUE(s.setUserPassword(QString(), QString()));
    EXPECT_TRUE(s.getUserPassword().isEmpty());
}

TEST(SecuritySettings, WithoutAPhraseNoPasswordIsStoredOrRead) {
    pugi::xml_document doc;
    EXPECT_EQ(sample().Save(doc, QString()), CSecuritySettings::kCipherError);
    EXPECT_FALSE(doc.first_child());

    ASSERT_EQ(sample().Save(doc, kPhrase), CSecuritySettings::kOk);
    CSecuritySettings read;
    ASSERT_EQ(read.Load(doc.child("Security"), QString()), CSecuritySettings::kOk);
    EXPECT_TRUE(read.getAdminPassword().isEmpty());
    EXPECT_TRUE(read.getUserPassword().isEmpty());
    EXPECT_EQ(read.getAppEnter(), 1);
    // The installation's setting is not there in a fresh profile.
    EXPECT_TRUE(orca::settings::securityPassPhrase().isEmpty());
}

}  // namespace
