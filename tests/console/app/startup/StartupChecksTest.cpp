// The start-up checks: the screens' colour depth, the autostart switch, and the
// autostart entry as a desktop session reads it.

#include "startup/StartupChecks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

using namespace orca::startup;

// Each row gives the expected minimum apart from the verdict, so a wrong threshold and a wrong
// minimum fail in different checks.
struct DepthCase {
    const char* name;
    QList<int> depths;
    int minimum;
    bool passes;
};

class ColourDepth : public testing::TestWithParam<DepthCase> {};

// The smallest depth is compared with the threshold, so one poor screen is enough to fail: {32, 8}
// gives 8 and does not pass, although the first screen would.
TEST_P(ColourDepth, TheSmallestScreenDecides) {
    EXPECT_EQ(minimumColourDepth(GetParam().depths), GetParam().minimum);
    EXPECT_EQ(minimumColourDepth(GetParam().depths) >= kMinimumColourDepth, GetParam().passes);
}

// The rows for 16 and 15 hold kMinimumColourDepth at exactly 16. An empty list has to give 0,
// which lies below the threshold, so having no screen counts as a failure.
INSTANTIATE_TEST_SUITE_P(Screens, ColourDepth,
                         testing::Values(DepthCase{"one_true_colour", {32}, 32, true},
                                         DepthCase{"true_colour_and_256_colours", {32, 8}, 8, false},
                                         DepthCase{"sixteen_bits_is_enough", {24, 16}, 16, true},
                                         DepthCase{"fifteen_bits_is_not", {15}, 15, false},
                                         DepthCase{"no_screen", {}, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The arguments include the program itself at index 0, as a process receives them.
struct SwitchCase {
    const char* name;
    QStringList arguments;
    bool autostart;
};

class AutostartSwitch : public testing::TestWithParam<SwitchCase> {};

// The switch must be a whole argument, in upper case, at index 1 or later. So "x -R" and "-r" do
// not count, nor does a program that is itself called "-R", and an empty list has to be accepted
// without reading index 0.
TEST_P(AutostartSwitch, IsAnArgumentAfterTheProgram) {
    EXPECT_EQ(isAutostartLaunch(GetParam().arguments), GetParam().autostart);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, AutostartSwitch,
    testing::Values(SwitchCase{"none", {"orca-link"}, false}, SwitchCase{"alone", {"orca-link", "-R"}, true},
                    SwitchCase{"after_others", {"orca-link", "--x", "-R"}, true},
                    SwitchCase{"lower_case", {"orca-link", "-r"}, false},
                    SwitchCase{"inside_an_argument", {"orca-link", "x -R"}, false},
                    SwitchCase{"as_the_program", {"-R"}, false}, SwitchCase{"empty", {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A desktop entry's Exec value split into arguments the way a session launcher does:
// the string escapes first, then quoting, then the field codes (only %% here).
std::optional<QStringList> launcherArguments(const QString& value) {
    // The first pass undoes the escapes of the string value. A backslash in a path is doubled once
    // for the quoting and once more for the string: four in the file become two here, and the
    // quoting pass below turns those two into one.
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape, so it is kept as it is.
        if (value[i] != u'\\' || i + 1 == value.size()) {
            unescaped += value[i];
            continue;
        }
        const QChar next = value[++i];
        // Any other escaped character stands for itself, which is how a doubled backslash becomes
        // a single one.
        unescaped += next == u's' ? QChar(u' ') : next == u'n' ? QChar(u'\n') : next == u't' ? QChar(u'\t') : next;
    }
    QStringList args;
    QString current;
    // Whether an argument has begun is kept apart from its text, because a pair of quotes with
    // nothing between them is still an argument, though its text is empty.
    bool quoted = false, started = false;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        if (quoted) {
            // Inside quotes only the closing quote and the backslash are special; spaces and
            // reserved characters go into the argument unchanged.
            if (c == u'"') quoted = false;
            else if (c == u'\\' && i + 1 < unescaped.size()) current += unescaped[++i];
            else current += c;
        } else if (c == u'"') {
            quoted = started = true;
        } else if (c == u' ') {
            // A run of several spaces ends one argument and adds no empty ones.
            if (started) args << current;
            current.clear();
            started = false;
        } else {
            // Outside quotes a reserved character would have been taken by a shell.
            if (QStringLiteral("\"'\\><~|&;$*?#()`").contains(c)) return std::nullopt;
            current += c;
            started = true;
        }
    }
    // A quote left open makes the value unusable. The empty optional differs from any list, so the
    // comparing test then fails.
    if (quoted) return std::nullopt;
    if (started) args << current;
    // Percent signs are undone last, once the arguments are apart: "100%%" in the entry becomes
    // "100%" in the path.
    for (QString& a : args) a.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return args;
}

// Points the configuration folder at a fresh temporary directory for each test, so that writing
// and removing the entry cannot touch the real autostart folder of whoever runs the tests.
class AutostartEntry : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(config.isValid());
        // A null value means that the variable was not set. TearDown then unsets it again instead
        // of leaving it set to an empty text.
        const QByteArray old = qgetenv("XDG_CONFIG_HOME");
        saved = old.isNull() ? std::nullopt : std::optional<QByteArray>(old);
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    }
    void TearDown() override {
        if (saved) qputenv("XDG_CONFIG_HOME", *saved);
        else qunsetenv("XDG_CONFIG_HOME");
    }
    // A file that cannot be opened gives an empty text, so the checks on its content fail instead
    // of the helper.
    static QString readEntry() {
        QFile f(autostartFilePath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The equals sign is part of the match, so a longer key with the same beginning is passed
    // over. Only the first such line counts, and later equals signs stay in the value.
    static QString value(const QString& entry, const QString& key) {
        for (const QString& line : entry.split(u'\n'))
            if (line.startsWith(key + u'=')) return line.mid(key.size() + 1);
        return {};
    }
    // The helper returns void because ASSERT_TRUE may only be used in such a function. The folder
    // is made first, since the temporary directory starts empty, and the text reaches the disk
    // when f closes at the end.
    static void writeForeign(const QByteArray& text) {
        QDir().mkpath(QFileInfo(autostartFilePath()).path());
        QFile f(autostartFilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    QTemporaryDir config;
    std::optional<QByteArray> saved;
};

TEST_F(AutostartEntry, LivesInTheSessionsAutostartFolder) {
    EXPECT_EQ(autostartFilePath(), config.path() + QStringLiteral("/autostart/orca-link.desktop"));
}

// The paths carry what the quoting has to survive: spaces, a double quote, a dollar sign,
// backticks, a backslash, a percent sign, a semicolon and letters outside ASCII. From the second
// path on, the entry of the previous round is already there, so replacing an own entry must
// succeed too.
TEST_F(AutostartEntry, StartsExactlyTheProgramWithTheSwitchWhateverItsPath) {
    for (const QString& program :
         {QStringLiteral("/usr/bin/orca-link"), QStringLiteral("/home/jan kowalski/Orca Link/orca-link"),
          QStringLiteral("/opt/a\"b/$HOME/`id`/x\\y/100%/orca-link"), QStringLiteral("/tmp/zażółć;rm -rf ~/orca-link")}) {
        ASSERT_TRUE(writeAutostart(true, program)) << program.toStdString();
        const QString entry = readEntry();
        EXPECT_TRUE(entry.startsWith(QStringLiteral("[Desktop Entry]\n"))) << entry.toStdString();
        EXPECT_EQ(value(entry, QStringLiteral("Name")), QStringLiteral("NOX Orca"));
        EXPECT_EQ(value(entry, QStringLiteral("Type")), QStringLiteral("Application"));
        // The written value is read back by the launcher's rules, so the check is on what would be
        // started and not on one particular way of quoting.
        EXPECT_EQ(launcherArguments(value(entry, QStringLiteral("Exec"))), (QStringList{program, QStringLiteral("-R")}))
            << value(entry, QStringLiteral("Exec")).toStdString();
    }
}

TEST_F(AutostartEntry, OffRemovesOnlyItsOwnEntry) {
    EXPECT_TRUE(writeAutostart(false, QStringLiteral("/usr/bin/orca-link")));  // none there: nothing to do
    ASSERT_TRUE(writeAutostart(true, QStringLiteral("/usr/bin/orca-link")));
    EXPECT_TRUE(writeAutostart(false, QStringLiteral("/usr/bin/orca-link")));
    EXPECT_FALSE(QFileInfo::exists(autostartFilePath()));

    // This entry starts the same program, yet was not written by writeAutostart. Switching off
    // succeeds and leaves it alone; switching on reports failure instead of overwriting it, and
    // the bytes stay the same.
    const QByteArray foreign = "[Desktop Entry]\nType=Application\nName=Mine\nExec=/usr/bin/orca-link\n";
    writeForeign(foreign);
    EXPECT_TRUE(writeAutostart(false, QStringLiteral("/usr/bin/orca-link")));
    EXPECT_FALSE(writeAutostart(true, QStringLiteral("/usr/bin/orca-link")));
    EXPECT_EQ(readEntry().toUtf8(), foreign);
}

// A line break would end the Exec line in the middle of the path, and an empty path names no
// program. Both are refused before any file appears.
TEST_F(AutostartEntry, RefusesWhatTheEntryCannotHold) {
    EXPECT_FALSE(writeAutostart(true, QStringLiteral("/tmp/two\nlines")));
    EXPECT_FALSE(writeAutostart(true, QString()));
    EXPECT_FALSE(QFileInfo::exists(autostartFilePath()));
}

}  // namespace
