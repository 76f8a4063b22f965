/*
 * Redirects the process-wide data folder and prompt for the length of one test. SetUp must run
 * before a test asks for any path that depends on XDG_DATA_HOME, and TearDown puts the variable
 * and the prompt back. load() stores the client it fills in the shared member, so a test reads
 * client only after a load and sees the latest one.
 */
#pragma once
// What the settings file's tests stand on: a data folder of their own, fake
// keyboards under the local settings, and a prompt that notes what the operator is told.

#include "../keyboard/KeyboardFakes.h"
#include "RecordingPrompt.h"
#include "settings/ClientSettings.h"
#include "settings/SettingsFile.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace orca::test {

class SettingsFileFixture : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(data.isValid());
        savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
        orca::SetPrompt(&prompt);
    }
    void TearDown() override {
        // The prompt dies with the fixture, so the global pointer to it has to go first.
        orca::SetPrompt(nullptr);
        qputenv("XDG_DATA_HOME", savedDataHome);
    }

    std::unique_ptr<CClientSettings> makeClient() { return std::make_unique<CClientSettings>(keyboards.hardware()); }

    static QByteArray readAll(const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return f.readAll();
    }
    static void writeAll(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        // A failed ASSERT leaves only this helper, and the test goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    orca::settings::LoadedSettings load(const QString& path) {
        client = makeClient();
        return orca::settings::loadSettingsFile(path, *client);
    }

    QTemporaryDir data;
    QByteArray savedDataHome;
    RecordingPrompt prompt;
    FakeKeyboards keyboards;
    // Declared after keyboards, so it is destroyed while they still exist.
    std::unique_ptr<CClientSettings> client;
};

}  // namespace orca::test
