// Recording file names: the cleaner, the normalised settings, the default folder and
// the next free name, with the home folder moved to a temporary one.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "RecordingFileNames.h"
#include "ServerConnection.h"
#include "TestCertificates.h"

namespace {

namespace fs = std::filesystem;

QString q(const char* text) { return QString::fromUtf8(text); }

// A fixed time makes the names predictable. Its one-digit month, minute and second also show the
// padding: 2009-06-25_14h05m09s.
const QDateTime RecordingTime(QDate(2009, 6, 25), QTime(14, 5, 9));

struct CleanCase {
    const char* text;
    const char* asFile;
    const char* asPath;
};

class CleanName : public testing::TestWithParam<CleanCase> {};

TEST_P(CleanName, ReplacesOnlyTheForbiddenCharacters) {
    // The cleaner changes its argument in place, so each mode starts from a fresh copy of the
    // text.
    QString file = q(GetParam().text);
    MakeValidFileName(file, false);
    EXPECT_EQ(file, q(GetParam().asFile));
    QString path = q(GetParam().text);
    MakeValidFileName(path, true);
    EXPECT_EQ(path, q(GetParam().asPath));
}

// Each forbidden character becomes one underscore, so the length stays the same: the nine in the
// fifth case give nine characters. Path mode differs only in keeping "/"; a backslash is replaced
// in both modes.
INSTANTIATE_TEST_SUITE_P(
    Texts, CleanName,
    testing::Values(CleanCase{"a:b/c", "a_b_c", "a_b/c"}, CleanCase{"a:b\\c", "a_b_c", "a_b_c"},
                    CleanCase{"/rec:1/x?y", "_rec_1_x_y", "/rec_1/x_y"},
                    CleanCase{"C:\\rec", "C__rec", "C__rec"},
                    CleanCase{"\\:/*?\"<>|", "_________", "__/______"},
                    CleanCase{"GM380 Garage", "GM380 Garage", "GM380 Garage"},
                    CleanCase{"Łódź-ś ñ.~#%&", "Łódź-ś ñ.~#%&", "Łódź-ś ñ.~#%&"}, CleanCase{"", "", ""}));

TEST(RecordingSettings, FolderLosesBlanksATrailingSlashAndAFileNameAndIsCleanedAsAPath) {
    // A last part with a dot is taken for a file name and dropped, so "/rec/file.wav" gives
    // "/rec", while the dot in "/rec.old/sub" belongs to an earlier folder and stays. A lone "/"
    // ends up empty, and an empty folder later means the default one.
    const std::pair<const char*, const char*> cases[] = {
        {"  /rec/file.wav  ", "/rec"}, {"/rec/", "/rec"},       {"/rec.old/sub", "/rec.old/sub"},
        {"/tmp/a:b", "/tmp/a_b"},      {"rec", "rec"},          {"", ""},
        {"/", ""},                     {"/home/u/x?y/", "/home/u/x_y"}};
    for (const auto& [text, folder] : cases) {
        EXPECT_EQ(NormalizeFolder(q(text)), q(folder)) << text;
    }
}

TEST(RecordingSettings, BaseNameLosesItsExtensionAndIsCleanedAsAFileName) {
    // Only the part from the last dot on is cut, so "station.1.wav" keeps its ".1". In "../up"
    // that dot is the second one, which takes the slash away with it and leaves ".".
    const std::pair<const char*, const char*> cases[] = {
        {"station.1.wav", "station.1"}, {"north", "north"}, {"a/b.wav", "a_b"}, {"../up", "."}, {".wav", ""}};
    for (const auto& [text, name] : cases) {
        EXPECT_EQ(NormalizeFileName(q(text)), q(name)) << text;
    }
}

TEST(RecordingFileName, CarriesTheBaseAndTheTimeAndNeverLeavesItsFolder) {
    EXPECT_EQ(MakeRecordingFileName(q("Depot 1"), RecordingTime), q("Depot 1_2009-06-25_14h05m09s.wav"));
    EXPECT_EQ(MakeRecordingFileName(q("a/b"), RecordingTime), q("a_b_2009-06-25_14h05m09s.wav"));
    // With its slashes turned into underscores the base is a single path component, so the dots
    // left in it no longer lead to a parent folder.
    EXPECT_EQ(MakeRecordingFileName(q("../../etc/x"), RecordingTime), q(".._.._etc_x_2009-06-25_14h05m09s.wav"));
    // A name with Qt's markers in it stays as it is typed.
    EXPECT_EQ(MakeRecordingFileName(q("Depot %1 %2"), RecordingTime), q("Depot %1 %2_2009-06-25_14h05m09s.wav"));
}

/// The home folder moved to a fresh temporary one for one test, and put back after it.
class TemporaryHome : public testing::Test {
protected:
    void SetUp() override {
        // Both variables matter, because Qt looks up the Music folder in a file below
        // XDG_CONFIG_HOME before it falls back to the home folder. A setting of the user running
        // the tests would otherwise decide the result.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
            const char* value = std::getenv(name);
            // The value is copied because the pointer from getenv may not survive the setenv calls
            // that follow. An empty optional records that the variable was not set at all.
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        useHome(home_.path());
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            // A variable that was not set before is removed again and not left behind empty.
            value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
        }
    }
    // A test may call this again to move the home elsewhere. TearDown still puts back the values
    // from before the test, as only SetUp saves them.
    void useHome(const fs::path& home) {
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    }
    fs::path music() const { return home_.path() / "Music"; }
    static QString pathText(const fs::path& path) { return QString::fromStdString(path.string()); }

    nox::test::TempDir home_;

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(TemporaryHome, TheDefaultFolderIsTheMusicFolderMadeWhenMissing) {
    // The home is new and empty, so a Music folder found afterwards was made by the call below.
    ASSERT_FALSE(fs::exists(music()));
    EXPECT_EQ(GetDefaultRecordingsFolder(), pathText(music()));
    EXPECT_TRUE(fs::is_directory(music()));
    EXPECT_EQ(MakeRecordingFilePath(QString(), q("Depot 1"), RecordingTime),
              pathText(music() / "Depot 1_2009-06-25_14h05m09s.wav"));
}

TEST_F(TemporaryHome, WithoutAFolderThereIsNoName) {
    const fs::path blocked = home_.path() / "not-a-folder";
    // With an ordinary file in the place of the home folder, creating any directory below it
    // fails, whatever the permissions of the user running the test.
    std::ofstream(blocked) << "x";
    useHome(blocked);  // neither Music nor Documents can be made under a file
    EXPECT_EQ(GetDefaultRecordingsFolder(), QString());
    // An empty path is how the caller learns that there is nowhere to record.
    EXPECT_EQ(MakeRecordingFilePath(QString(), q("north"), RecordingTime), QString());
}

TEST_F(TemporaryHome, AClashTakesTheNextNumberAndLeavesTheEntryAlone) {
    const fs::path folder = home_.path() / "rec";
    fs::create_directory(folder);
    const fs::path first = folder / "north_2009-06-25_14h05m09s.wav";
    std::ofstream(first) << "kept";
    // A dangling link counts as taken: following it would create its target.
    fs::create_symlink(home_.path() / "elsewhere.wav", folder / "north_2009-06-25_14h05m09s_2.wav");

    // The plain name is taken by the file and _2 by the link, so the search goes on to _3.
    // Numbering starts at 2 because the name without a number counts as the first.
    EXPECT_EQ(MakeRecordingFilePath(pathText(folder), q("north"), RecordingTime),
              pathText(folder / "north_2009-06-25_14h05m09s_3.wav"));
    std::ifstream kept(first);
    std::string text;
    kept >> text;
    // The existing recording must be neither truncated nor replaced during the search for a free
    // name.
    EXPECT_EQ(text, "kept");
    EXPECT_FALSE(fs::exists(home_.path() / "elsewhere.wav"));
}

TEST_F(TemporaryHome, TwoLinksInOneSecondGetTwoNames) {
    const QString folder = pathText(home_.path());
    const QString one = MakeRecordingFilePath(folder, q("south"), RecordingTime);
    // Nothing is written between the two calls, so the second can only get _2 if the first call
    // already claimed its name.
    const QString two = MakeRecordingFilePath(folder, q("south"), RecordingTime);
    EXPECT_EQ(one, pathText(home_.path() / "south_2009-06-25_14h05m09s.wav"));
    EXPECT_EQ(two, pathText(home_.path() / "south_2009-06-25_14h05m09s_2.wav"));
}

TEST_F(TemporaryHome, TheCallbackNamesTheServersRecordingInTheDefaultFolder) {
    std::string name = "untouched";
    // Without a connection there are no settings to build a name from, and the callback leaves the
    // string as it was.
    RecordingFileNameCallback(name, nullptr);
    EXPECT_EQ(name, "untouched");

    CServerSettings settings;
    settings.Name = q("Depot 1");
    settings.RecordingsFolder = q("  /srv/rec/ ");
    settings.RecordingsFileName = q("north.wav");
    {
        // The constructor stores the recording texts as their setters do.
        const CServerConnection normalised(nullptr, nullptr, settings);
        // The blanks and the trailing slash are gone from the folder, and the extension from the
        // file name, just as in the normalising tests above.
        EXPECT_EQ(normalised.getRecordingsFolder(), q("/srv/rec"));
        EXPECT_EQ(normalised.getRecordingsFileName(), q("north"));
    }
    // With both texts empty the callback has to fall back on the default folder and on the
    // server's name as the base.
    settings.RecordingsFolder.clear();
    settings.RecordingsFileName.clear();
    CServerConnection connection(nullptr, nullptr, settings);
    RecordingFileNameCallback(name, &connection);
    const fs::path path(name);
    EXPECT_EQ(path.parent_path(), music());
    // A result of 0 from rfind with position 0 means that the name starts with this text. Only the
    // start is compared, because the rest carries the current time.
    EXPECT_EQ(path.filename().string().rfind("Depot 1_", 0), 0u) << name;
    EXPECT_EQ(path.extension(), ".wav");

    // The setter is given the path of a file and keeps its folder, so "old.wav" does not appear in
    // the result.
    connection.setRecordingsFolder(pathText(home_.path() / "rec" / "old.wav"));
    connection.setRecordingsFileName(q("north.wav"));
    // The folder need not exist when it is set, but it is made here before the callback looks for
    // a free name in it.
    fs::create_directory(home_.path() / "rec");
    RecordingFileNameCallback(name, &connection);
    EXPECT_EQ(fs::path(name).parent_path(), home_.path() / "rec");
    EXPECT_EQ(fs::path(name).filename().string().rfind("north_", 0), 0u) << name;
}

}  // namespace
