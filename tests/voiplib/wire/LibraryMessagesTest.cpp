/*
 * Checks the messages the library shows to its user: which language is chosen, which text belongs
 * to an id, how arguments are filled in and how the finished message reaches a sink.
 * composeMessage joins a caption and a text, and showMessage hands the result to the sink
 * registered at that moment. The chosen language and the registered sink are both shared by the
 * whole process. The language test therefore has to come before anything that stores a language,
 * and the sink tests clear the sink when they end. The table tests walk one closed range of ids in
 * each language.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "wire/LibraryMessages.h"

namespace {

using nox::MessageId;

// Both ends belong to the range, which makes 21 ids. When an id is added at either end its bound
// has to move too, or the table tests pass it by and UnknownIdsHaveNoText fails.
constexpr std::uint16_t FirstId = 181;
constexpr std::uint16_t LastId = 201;

// Casts every number in the range, so the ids must have no gaps: a number without texts would fail
// the table tests.
std::vector<MessageId> allIds() {
    std::vector<MessageId> ids;
    for (std::uint16_t id = FirstId; id <= LastId; ++id) {
        ids.push_back(static_cast<MessageId>(id));
    }
    return ids;
}

// Returns the placeholders in order and nothing else, so "%d.%d as %s" gives "%d%d%s". Two texts
// with equal results can take the same argument list.
std::string placeholders(std::string_view text) {
    std::string found;
    // Written as i + 1 < size because size() - 1 would wrap to a huge number for an empty text. A
    // lone % at the very end is not collected.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '%') {
            found += text.substr(i, 2);
            // Steps over the second character, so that in "%%d" the pair is taken as an escape and
            // the d is not mistaken for a placeholder.
            ++i;
        }
    }
    return found;
}

// Runs first: once a test chooses a language the process keeps it.
TEST(MessageLanguage, FollowsTheLocaleUntilTheConsoleChooses) {
    // LC_ALL outranks the other two variables, so a value inherited from the environment would
    // hide the ones set here.
    unsetenv("LC_ALL");
    setenv("LC_MESSAGES", "pl_PL.UTF-8", 1);
    setenv("LANG", "en_US.UTF-8", 1);
    EXPECT_EQ(nox::getMessageLanguage(), nox::LanguagePolish);
    // Changing the variable changes the answer, so the locale is looked at again on each call as
    // long as no language is stored.
    setenv("LC_MESSAGES", "de_DE.UTF-8", 1);
    EXPECT_EQ(nox::getMessageLanguage(), nox::LanguageEnglish);

    nox::setMessageLanguage(nox::LanguagePolish);
    EXPECT_EQ(nox::getMessageLanguage(), nox::LanguagePolish) << "a stored choice wins over any locale";
    nox::setMessageLanguage(nox::LanguageSlovak);
    EXPECT_EQ(nox::getMessageLanguage(), nox::LanguageSlovak);
    // English is also the answer when nothing fits, so it is stored here against a Polish locale:
    // that shows it counts as a real choice and not as "nothing chosen".
    nox::setMessageLanguage(nox::LanguageEnglish);
    setenv("LC_MESSAGES", "pl_PL.UTF-8", 1);
    EXPECT_EQ(nox::getMessageLanguage(), nox::LanguageEnglish);
}

// One set of locale variables. They are passed as plain strings, so these cases neither read nor
// change the environment of the process.
struct LocaleCase {
    // Becomes part of the test's name, so it must be unique and may hold only letters, digits and
    // underscores.
    const char* name;
    // Null stands for a variable that isn't set. An empty string counts the same, as the
    // BarePolish case shows.
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    std::uint16_t expected;
};

// GoogleTest finds this by argument lookup; without it a failing case would be printed as raw
// bytes.
void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

class LocaleLanguage : public testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleLanguage, IsPolishOnlyForAPolishMessagesLocale) {
    const LocaleCase& c = GetParam();
    EXPECT_EQ(nox::languageFromLocale(c.lcAll, c.lcMessages, c.lang), c.expected);
}

// The first variable with a value decides, in the order LC_ALL, LC_MESSAGES, LANG, even when its
// value is not Polish: "C" in LC_ALL beats two Polish ones. The language part must be exactly
// "pl", followed by nothing or by an underscore, a dot or an @, so "plx_XX" is not Polish.
INSTANTIATE_TEST_SUITE_P(
    Locales, LocaleLanguage,
    testing::Values(LocaleCase{"PolishLang", nullptr, nullptr, "pl_PL.UTF-8", nox::LanguagePolish},
                    LocaleCase{"BarePolish", "", "", "pl", nox::LanguagePolish},
                    LocaleCase{"PolishWithModifier", nullptr, nullptr, "pl@euro", nox::LanguagePolish},
                    LocaleCase{"PolishWithCodeset", nullptr, nullptr, "pl.ISO-8859-2", nox::LanguagePolish},
                    LocaleCase{"English", nullptr, nullptr, "en_GB.UTF-8", nox::LanguageEnglish},
                    LocaleCase{"German", nullptr, nullptr, "de_DE.UTF-8", nox::LanguageEnglish},
                    LocaleCase{"Slovak", nullptr, nullptr, "sk_SK.UTF-8", nox::LanguageEnglish},
                    LocaleCase{"NotPolishThoughItStartsSo", nullptr, nullptr, "plx_XX", nox::LanguageEnglish},
                    LocaleCase{"PosixLocale", nullptr, nullptr, "C", nox::LanguageEnglish},
                    LocaleCase{"NothingSet", nullptr, nullptr, nullptr, nox::LanguageEnglish},
                    LocaleCase{"MessagesBeatLang", nullptr, "pl_PL.UTF-8", "en_US.UTF-8", nox::LanguagePolish},
                    LocaleCase{"MessagesEnglishBeatsPolishLang", nullptr, "en_US", "pl_PL", nox::LanguageEnglish},
                    LocaleCase{"AllBeatsEverything", "C", "pl_PL", "pl_PL", nox::LanguageEnglish},
                    LocaleCase{"PolishAll", "pl_PL.UTF-8", "en_US", "en_US", nox::LanguagePolish}),
    [](const testing::TestParamInfo<LocaleCase>& info) { return std::string(info.param.name); });

TEST(MessageTable, EveryIdHasEnglishAndPolishWithTheSamePlaceholders) {
    for (const MessageId id : allIds()) {
        const std::string_view english = nox::messageText(id, nox::LanguageEnglish);
        const std::string_view polish = nox::messageText(id, nox::LanguagePolish);
        SCOPED_TRACE(static_cast<int>(id));
        EXPECT_FALSE(english.empty());
        EXPECT_FALSE(polish.empty());
        // Equal texts would mean that the Polish entry is missing and the English one was returned
        // in its place, or that it was never translated.
        EXPECT_NE(english, polish);
        // Arguments are filled in by position, so a translation may not drop, add or reorder
        // placeholders.
        EXPECT_EQ(placeholders(english), placeholders(polish));
    }
}

// hasMessageTexts tells whether a language has texts of its own, while messageText answers for any
// language number and falls back to English.
TEST(MessageTable, LanguagesWithoutTextsGetTheEnglishOnes) {
    EXPECT_TRUE(nox::hasMessageTexts(nox::LanguageEnglish));
    EXPECT_TRUE(nox::hasMessageTexts(nox::LanguagePolish));
    for (const std::uint16_t language : {nox::LanguageSlovak, std::uint16_t{0}, std::uint16_t{1031}}) {
        EXPECT_FALSE(nox::hasMessageTexts(language));
        for (const MessageId id : allIds()) {
            EXPECT_EQ(nox::messageText(id, language), nox::messageText(id, nox::LanguageEnglish))
                << "language " << language << ", id " << static_cast<int>(id);
        }
    }
}

// Takes the numbers just outside both ends of the range, 180 and 202, where an index that is off
// by one would show.
TEST(MessageTable, UnknownIdsHaveNoText) {
    EXPECT_TRUE(nox::messageText(static_cast<MessageId>(180), nox::LanguageEnglish).empty());
    EXPECT_TRUE(nox::messageText(static_cast<MessageId>(LastId + 1), nox::LanguagePolish).empty());
}

// Library names such as GStreamer must appear unchanged in both languages, so a translation has to
// leave them as they are.
TEST(MessageTable, NamesWhatTheLinuxBuildNeeds) {
    for (const std::uint16_t language : {nox::LanguageEnglish, nox::LanguagePolish}) {
        for (const MessageId id : allIds()) {
            const std::string_view text = nox::messageText(id, language);
            for (const char* windowsOnly : {"register.bat", ".dll", "DirectShow"}) {
                EXPECT_EQ(text.find(windowsOnly), std::string_view::npos) << text;
            }
        }
        EXPECT_NE(nox::messageText(MessageId::SslLibrariesMissing, language).find("OpenSSL 3 (libssl3)"),
                  std::string_view::npos);
        for (const MessageId graph : {MessageId::ReceiverGraphFailed, MessageId::SenderGraphFailed}) {
            EXPECT_NE(nox::messageText(graph, language).find("GStreamer"), std::string_view::npos);
        }
    }
}

TEST(MessageTable, VersionMessagesEndWithTheProductAddress) {
    for (const std::uint16_t language : {nox::LanguageEnglish, nox::LanguagePolish}) {
        for (const MessageId id : {MessageId::ConsoleVersionTooOld, MessageId::FirmwareVersionTooOld}) {
            // The space and the macro are joined into one literal, so NOX_PRODUCT_URL has to be a
            // string literal. Nothing may follow the address, not even a full stop.
            EXPECT_TRUE(nox::messageText(id, language).ends_with(" " NOX_PRODUCT_URL))
                << nox::messageText(id, language);
        }
    }
}

// A pattern, its arguments and the exact result. One argument list can mix whole numbers and text.
struct FormatCase {
    const char* name;
    const char* pattern;
    std::vector<nox::MessageArgument> arguments;
    const char* expected;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class MessageFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(MessageFormat, FillsPlaceholdersInOrderAndNothingElse) {
    EXPECT_EQ(nox::formatMessage(GetParam().pattern, GetParam().arguments), GetParam().expected);
}

// A placeholder without an argument stays as written, so "%d.%d" with only 7 gives "7.%d".
// Inserted text is not scanned again: "%s%d%n" given as a user name stays as it is, and the 4 goes
// to the %d of the pattern. The value 1 << 40 shows that numbers are kept in 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Formats, MessageFormat,
    testing::Values(
        FormatCase{"NumbersAndText", "%d.%d as %s", {1, 2, "jan"}, "1.2 as jan"},
        FormatCase{"NegativeAndWide", "%d %d", {-5, std::int64_t{1} << 40}, "-5 1099511627776"},
        FormatCase{"MissingArgumentStays", "%d.%d", {7}, "7.%d"},
        FormatCase{"ExtraArgumentsIgnored", "port %d", {1, 2, 3}, "port 1"},
        FormatCase{"PercentEscape", "100%% of %d", {3}, "100% of 3"},
        FormatCase{"OtherPercentKept", "%x %", {1}, "%x %"},
        FormatCase{"ArgumentIsNotReadAsAPattern", "user %s: %d", {"%s%d%n", 4}, "user %s%d%n: 4"},
        FormatCase{"UnicodeFileName", "Nie udało się utworzyć pliku %s!", {"/tmp/nagranie_łódź.wav"},
                   "Nie udało się utworzyć pliku /tmp/nagranie_łódź.wav!"}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST(ComposeMessage, LoginFailureInPolish) {
    // The six arguments all go into the caption: four parts of the address, the port and the user
    // name. The text has no placeholders and gets no arguments.
    const nox::LibraryMessage message =
        nox::composeMessage(nox::LanguagePolish, MessageId::LogonError, {192, 168, 1, 20, 5555, "dyspozytor"},
                            MessageId::IncorrectPassword);
    EXPECT_EQ(message.captionId, MessageId::LogonError);
    EXPECT_EQ(message.textId, MessageId::IncorrectPassword);
    EXPECT_EQ(message.caption, "Błąd logowania do IP: 192.168.1.20 port: 5555 jako dyspozytor");
    EXPECT_EQ(message.text, "Nieprawidłowe hasło.");
}

TEST(ComposeMessage, FirmwareTooOldShowsBothVersions) {
    // Slovak has no texts of its own, so both parts come out in English. The second list belongs
    // to the text: 1, 2 fill the current version and 1, 3 the required one.
    const nox::LibraryMessage message = nox::composeMessage(
        nox::LanguageSlovak, MessageId::LogonError, {10, 0, 0, 1, 5556, "op"}, MessageId::FirmwareVersionTooOld,
        {1, 2, 1, 3});
    EXPECT_EQ(message.caption, "Logon error to IP: 10.0.0.1 port: 5556 as op");
    EXPECT_EQ(message.text,
              "HUX-5 firmware version is too old.\nThe current version of the transmission protocol is 1.2 and "
              "required is 1.3.\nYou can find the required upgrade on the website " NOX_PRODUCT_URL);
}

// Keeps what it is shown, and may be called from another thread than the one that reads the
// results.
struct RecordingSink final : nox::MessageSink {
    std::mutex mutex;
    std::vector<nox::LibraryMessage> messages;
    // Atomic so that the test can read the count while a worker may still be calling, without
    // taking the mutex.
    std::atomic<int> calls{0};
    void showMessage(const nox::LibraryMessage& message) override {
        const std::lock_guard lock(mutex);
        messages.push_back(message);
        ++calls;
    }
};

struct ThrowingSink final : nox::MessageSink {
    void showMessage(const nox::LibraryMessage&) override { throw std::runtime_error("window gone"); }
};

class MessageSinkTest : public testing::Test {
protected:
    // The tests register sinks that live on their own stack. Clearing here, also after a failed
    // ASSERT, keeps the next test from calling a sink that no longer exists.
    void TearDown() override { nox::setMessageSink(nullptr); }
    const nox::LibraryMessage upgradeDone =
        nox::composeMessage(nox::LanguageEnglish, MessageId::UpgradeFinished, {}, MessageId::UpgradeSucceeded);
};

// Four messages are shown but only two arrive, one at each sink: the first and the last find no
// sink, and registering the second replaces the first.
TEST_F(MessageSinkTest, DeliversToTheRegisteredSinkOnly) {
    nox::showMessage(upgradeDone);  // no sink: dropped
    RecordingSink first;
    RecordingSink second;
    nox::setMessageSink(&first);
    nox::showMessage(upgradeDone);
    nox::setMessageSink(&second);
    nox::showMessage(upgradeDone);
    nox::setMessageSink(nullptr);
    nox::showMessage(upgradeDone);

    ASSERT_EQ(first.messages.size(), 1u);
    EXPECT_EQ(first.messages[0].caption, "Software upgrade has been finished.");
    EXPECT_EQ(first.messages[0].text, "Software upgrade has succeeded.");
    EXPECT_EQ(second.messages.size(), 1u);
}

// showMessage has to stop the exception itself, because its callers are not expected to handle a
// fault in the window that displays the message.
TEST_F(MessageSinkTest, AFailingSinkDoesNotFailTheCaller) {
    ThrowingSink sink;
    nox::setMessageSink(&sink);
    EXPECT_NO_THROW(nox::showMessage(upgradeDone));
}

// The console clears its sink before the sink goes away: no message may reach it
// after that, whatever thread is showing one at the time.
TEST_F(MessageSinkTest, ReplacedSinkIsNeverCalledAgain) {
    std::atomic<bool> stop{false};
    // Shows messages without a pause, so that clearing the sink often meets a call already in
    // progress.
    std::thread worker([&] {
        while (!stop.load()) {
            nox::showMessage(upgradeDone);
        }
    });
    // A single round could pass by luck; many rounds give the two threads different timings.
    for (int round = 0; round < 200; ++round) {
        RecordingSink sink;
        nox::setMessageSink(&sink);
        std::this_thread::yield();
        // Must not return while a call into the sink is still running. The sink is destroyed at
        // the end of the round, and a late call would use a dead object.
        nox::setMessageSink(nullptr);
        const int seen = sink.calls.load();
        std::this_thread::yield();
        // An EXPECT and not an ASSERT: returning from here would destroy a thread that was not
        // joined, which ends the whole process.
        EXPECT_EQ(sink.calls.load(), seen) << "round " << round;
    }
    // Has to come before join, as the worker loops until it sees the flag.
    stop.store(true);
    worker.join();
}

}  // namespace
