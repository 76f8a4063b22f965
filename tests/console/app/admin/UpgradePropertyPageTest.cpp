// The firmware upgrade page: files chosen, checked and logged, and the upgrade handed
// to the gateway emulator after the confirmation; damaged and hostile files refused.

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstring>
#include <filesystem>

#include "AdminTestSupport.h"
#include "admin/UpgradeFile.h"
#include "admin/UpgradePropertyPage.h"

namespace orca::admin::test {
namespace {

using Page = CUpgradePropertyPage;
// Builds upgrade files byte by byte from a recipe, chooses them with the page's browse button and
// applies them against the emulated gateway. A file is checked when it is chosen and again on
// Apply, since it may change on disk in between. The tests follow the outcome through the page's
// log, the message boxes, the modified mark and the records and image the emulator received. The
// last two tests call the head's decoding and validation directly, without a dialog.
constexpr int kUpgrade = Page::kTemplateId;

/// An upgrade file's bytes: the head, the sizes, and `imageBytes` bytes of image
/// (counting up), or exactly as many as the sizes ask when negative.
struct UpgradeFileRecipe {
    // The defaults make a valid file, so a test changes just the part it wants to be wrong.
    std::array<char, 8> magic = UpgradeFileFormat::kMagic;
    std::int32_t version = 2;
    std::uint16_t minor = 3;
    std::uint16_t major = 1;
    std::uint32_t build = 4711;
    // The sizes ask for 300 bytes of image. With the head of 8 + 4 + 2 + 2 + 4 + 16 = 36 bytes the
    // default file is 336 bytes long.
    std::array<std::int32_t, 4> sizes{100, 200, 0, 0};
    std::int64_t imageBytes = -1;
    /// Cut the file to this many bytes (negative: whole).
    std::int64_t cutAt = -1;
};

// Writes the lowest byte first on any host: 0x01020304 becomes 04 03 02 01.
void put32(QByteArray& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.append(char(value >> (8 * i)));
}

QByteArray upgradeBytes(const UpgradeFileRecipe& recipe) {
    QByteArray bytes(recipe.magic.data(), 8);
    put32(bytes, std::uint32_t(recipe.version));
    // The minor number comes before the major one in the file, each with its low byte first.
    bytes.append(char(recipe.minor)).append(char(recipe.minor >> 8));
    bytes.append(char(recipe.major)).append(char(recipe.major >> 8));
    put32(bytes, recipe.build);
    for (const std::int32_t size : recipe.sizes) put32(bytes, std::uint32_t(size));
    std::int64_t image = recipe.imageBytes;
    if (image < 0) {
        image = 0;
        // A negative size adds nothing, so {0, -5, 0, 0} gives an image of 0 bytes. Recipes with
        // huge sizes have to set imageBytes themselves, or the loop below would really build
        // gigabytes.
        for (const std::int32_t size : recipe.sizes) image += std::max(size, 0);
    }
    // The counting pattern makes a lost, doubled or shifted byte show up when the received image
    // is compared.
    for (std::int64_t i = 0; i < image; ++i) bytes.append(char(i & 0xFF));
    // The cut comes last and works on the finished file, so it can fall inside the head.
    if (recipe.cutAt >= 0) bytes.truncate(qsizetype(recipe.cutAt));
    return bytes;
}

class UpgradePageTest : public AdminDialogFixture {
protected:
    Page& page() { return *static_cast<Page*>(dialog->Page(kUpgrade)); }
    // Truncating lets a test replace a file under the same name. The file is closed when this
    // returns, so the page reads the complete bytes.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = QString::fromStdString((rig->dir.path() / name.toStdString()).string());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }
    /// Chooses `path` with the browse button.
    void choose(const QString& path) {
        prompt.openFile = path;
        click(kUpgrade, Page::kIdBrowse);
    }
    // Collects both kinds of upgrade record, so an empty result means that no upgrade was started
    // in either form.
    std::vector<nox::Packet> upgradeHeads() const {
        std::vector<nox::Packet> heads;
        for (const nox::Packet& p : rig->emulator().received())
            if (p.header.type == nox::RecordType::FlashUpgrade || p.header.type == nox::RecordType::FlashUpgradeBefore12)
                heads.push_back(p);
        return heads;
    }
    std::array<std::int32_t, 4> sizesOf(const nox::Packet& head) const {
        std::array<std::int32_t, 4> sizes{};
        // The four sizes are the first 16 bytes of the record's body, which therefore has to be at
        // least that long.
        for (int i = 0; i < 4; ++i) std::memcpy(&sizes[size_t(i)], head.body.data() + 4 * i, 4);
        return sizes;
    }
    QString line(int id, const QString& name = {}) const {
        const QString text = GetNoxModule().LoadLangString(id);
        // Without a name the text comes back with its place markers still in it, so a caller can
        // fill them with arg() itself.
        return name.isNull() ? text : text.arg(name);
    }
    /// The upgrade has ended and the page has shown it.
    bool finished() { return waitUntil([this] { return !page().IsWorking() && !page().IsModified(); }); }
};

TEST_F(UpgradePageTest, AValidFileIsLoggedAndAfterYesItsImageReachesTheGatewayInBothLanguages) {
    for (const int language : {1033, 1045}) {
        CNoxModule::SetUiLanguage(language);
        prompt.shown.clear();
        open().ShowPage(kUpgrade);
        const QString path = write(QStringLiteral("firmware.upg"), upgradeBytes({}));
        choose(path);
        // The list of file questions is not emptied between the languages, so it holds one entry
        // in the first pass and two in the second.
        ASSERT_EQ(prompt.openQuestions.size(), size_t(language == 1033 ? 1 : 2));
        EXPECT_TRUE(prompt.openQuestions.back().filter.contains(QStringLiteral("*.upg")));
        EXPECT_EQ(page().Path(), path);
        // The log is compared whole. The 336 bytes are shown as 0.00, and the version line takes
        // the format version, then major before minor, the reverse of their order in the file.
        const QString expectedLog = line(Page::kLogOpening, QStringLiteral("firmware.upg")) +
                                    line(Page::kLogSize).arg(QStringLiteral("0.00")) +
                                    line(Page::kLogVersions).arg(2).arg(1).arg(3).arg(4711);
        EXPECT_EQ(page().LogText(), expectedLog);
        EXPECT_TRUE(page().LogText().contains(QStringLiteral("1.3")));
        EXPECT_TRUE(page().IsModified());
        EXPECT_TRUE(dialog->ApplyButton()->isEnabled());
        // Choosing a file reads and checks it but starts nothing on the connection. The transfer
        // waits for Apply and its confirmation.
        EXPECT_FALSE(rig->connection().isBusy());
        EXPECT_TRUE(prompt.shown.empty());
        grabAs(QStringLiteral("upgrade-chosen-%1").arg(language));

        rig->emulator().clearReceived();
        dialog->ApplyChanges();
        ASSERT_EQ(prompt.shown.size(), 1U);
        EXPECT_EQ(prompt.shown[0].text, line(Page::kConfirmText));
        EXPECT_EQ(prompt.shown[0].caption, line(Page::kConfirmCaption));
        // Waits until the page has stopped working and has dropped its modified mark. An upgrade
        // that failed satisfies this too, so the outcome has to be read from the log.
        ASSERT_TRUE(finished());
        const QByteArray file = upgradeBytes({});
        // The image starts after the 36 bytes of the head, and the gateway must end up with
        // exactly the 300 bytes that follow.
        EXPECT_EQ(rig->emulator().receivedImage(), std::vector<std::uint8_t>(file.begin() + 36, file.end()));
        ASSERT_EQ(upgradeHeads().size(), 1U);
        EXPECT_EQ(sizesOf(upgradeHeads()[0]), (std::array<std::int32_t, 4>{100, 200, 0, 0}));
        EXPECT_TRUE(page().LogText().endsWith(line(Page::kLogTransferStarted) + line(Page::kLogFinished)));
        EXPECT_TRUE(control(kUpgrade, Page::kIdBrowse)->isEnabled());
        // The dialog takes the page's end from its own queue, after the page has settled.
        EXPECT_TRUE(waitUntil([&] { return dialog->GetDlgItem(CNoxPropertyDialog::kIdOkButton)->isEnabled(); }));
        grabAs(QStringLiteral("upgrade-finished-%1").arg(language));
        rig->emulator().clearReceived();
        // Destroying the dialog logs off, so the connection is made again for the pass in the next
        // language.
        dialog.reset();
        ASSERT_TRUE(waitForDisconnect());
        rig->connection().connect();
        rig->drain();
    }
}

TEST_F(UpgradePageTest, SizesBelowOneGoAsZeroAndAnEmptyImageIsAnswered) {
    open().ShowPage(kUpgrade);
    UpgradeFileRecipe recipe;
    // The recipe gives a file of the head alone. The -5 must go out as 0, and an upgrade without
    // image bytes must still reach its normal end.
    recipe.sizes = {0, -5, 0, 0};
    const QByteArray bytes = upgradeBytes(recipe);
    ASSERT_EQ(bytes.size(), 36);
    choose(write(QStringLiteral("empty.upg"), bytes));
    EXPECT_TRUE(page().LogText().contains(line(Page::kLogSize).arg(QStringLiteral("0.00"))));
    ASSERT_TRUE(page().IsModified());
    rig->emulator().clearReceived();
    dialog->ApplyChanges();
    ASSERT_TRUE(finished());
    ASSERT_EQ(upgradeHeads().size(), 1U);
    EXPECT_EQ(sizesOf(upgradeHeads()[0]), (std::array<std::int32_t, 4>{0, 0, 0, 0}));
    EXPECT_TRUE(rig->emulator().receivedImage().empty());
    EXPECT_TRUE(page().LogText().endsWith(line(Page::kLogFinished)));
}

struct DamagedCase {
    const char* name;
    UpgradeFileRecipe recipe;
    bool unreadable;  ///< refused as a file that cannot be read, without a box
};

// Cuts at 19 and 28 both fall inside the head: the first ends before its first 20 bytes are
// complete, the second leaves 8 of the 16 bytes of sizes.
UpgradeFileRecipe cut(std::int64_t at) {
    UpgradeFileRecipe recipe;
    recipe.cutAt = at;
    return recipe;
}
// Changes just the last of the eight magic bytes, so a comparison that stopped earlier would let
// the file through.
UpgradeFileRecipe withMagicByte7(char value) {
    UpgradeFileRecipe recipe;
    recipe.magic[7] = value;
    return recipe;
}
UpgradeFileRecipe withVersion(std::int32_t version) {
    UpgradeFileRecipe recipe;
    recipe.version = version;
    return recipe;
}
// Sets the sizes and the real image length apart from each other, so that the file's length
// contradicts its head.
UpgradeFileRecipe withImage(std::array<std::int32_t, 4> sizes, std::int64_t imageBytes) {
    UpgradeFileRecipe recipe;
    recipe.sizes = sizes;
    recipe.imageBytes = imageBytes;
    return recipe;
}

// The length cases miss the right 336 bytes by one on either side. In the wrapping case 0x7FFFFFFF
// + 0x7FFFFFFF + 2 is 0x100000000, which 32 bits hold as 0. Adding 100 then gives 100, just the
// image present, so only a wider sum refuses the file.
const DamagedCase kDamaged[] = {
    {"under 20 bytes", cut(19), true},
    {"a short size block", cut(28), true},
    {"the magic wrong in its eighth byte", withMagicByte7('!'), false},
    {"format version 1", withVersion(1), false},
    {"335 bytes for 100 and 200", withImage({100, 200, 0, 0}, 299), false},
    {"337 bytes for 100 and 200", withImage({100, 200, 0, 0}, 301), false},
    {"sizes whose 32-bit sum wraps to 100", withImage({0x7FFFFFFF, 0x7FFFFFFF, 2, 100}, 100), false},
    {"four sizes of 2 GiB", withImage({0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}, 100), false},
};

TEST_F(UpgradePageTest, DamagedAndHostileFilesAreRefusedWhenChosen) {
    open().ShowPage(kUpgrade);
    for (const DamagedCase& c : kDamaged) {
        SCOPED_TRACE(c.name);
        prompt.shown.clear();
        const QString before = page().LogText();
        rig->emulator().clearReceived();
        choose(write(QStringLiteral("damaged.upg"), upgradeBytes(c.recipe)));
        // The log keeps growing through the loop, so only the part added by this choice is
        // compared.
        const QString logged = page().LogText().mid(before.size());
        EXPECT_EQ(logged, line(Page::kLogOpening, QStringLiteral("damaged.upg")) +
                              line(c.unreadable ? Page::kLogOpenFailed : Page::kLogCorrupted, QStringLiteral("damaged.upg")));
        // A file too short for its head is reported in the log alone when it is chosen. One that
        // reads but fails the check also gets a box.
        if (c.unreadable) {
            EXPECT_TRUE(prompt.shown.empty());
        } else {
            ASSERT_EQ(prompt.shown.size(), 1U);
            EXPECT_EQ(prompt.shown[0].text, line(Page::kCorruptedText));
            EXPECT_EQ(prompt.shown[0].caption, line(Page::kCorruptedCaption));
            EXPECT_EQ(prompt.shown[0].icon, QMessageBox::Critical);
        }
        EXPECT_FALSE(page().IsModified()) << "a refused choice is no change";
        EXPECT_FALSE(rig->connection().isBusy());
        // An Apply after the refused choice must not start an upgrade with that file.
        dialog->ApplyChanges();
        rig->drain();
        EXPECT_TRUE(upgradeHeads().empty());
    }
    grabAs(QStringLiteral("upgrade-refused"));
}

TEST_F(UpgradePageTest, AFileDamagedBetweenTheChoiceAndApplyIsRefusedThere) {
    open().ShowPage(kUpgrade);
    for (const DamagedCase& c : kDamaged) {
        SCOPED_TRACE(c.name);
        // Each pass starts from a valid file, so the choice succeeds and sets the mark. The
        // damaged bytes then replace it under the same path.
        const QString path = write(QStringLiteral("swapped.upg"), upgradeBytes({}));
        choose(path);
        ASSERT_TRUE(page().IsModified());
        write(QStringLiteral("swapped.upg"), upgradeBytes(c.recipe));
        prompt.shown.clear();
        rig->emulator().clearReceived();
        const QString before = page().LogText();
        dialog->ApplyChanges();
        ASSERT_EQ(prompt.shown.size(), 1U);
        // Unlike at the choice, Apply shows a box for an unreadable file as well, with a text of
        // its own.
        EXPECT_EQ(prompt.shown[0].text, line(c.unreadable ? Page::kOpenFailedText : Page::kCorruptedText));
        EXPECT_EQ(prompt.shown[0].caption, line(c.unreadable ? Page::kOpenFailedCaption : Page::kCorruptedCaption));
        // Apply adds just the line that says what failed, without the opening line that a choice
        // logs first.
        EXPECT_EQ(page().LogText().mid(before.size()),
                  line(c.unreadable ? Page::kLogOpenFailed : Page::kLogCorrupted, QStringLiteral("swapped.upg")));
        EXPECT_FALSE(rig->connection().isBusy());
        rig->drain();
        EXPECT_TRUE(upgradeHeads().empty());
    }
}

TEST_F(UpgradePageTest, AFileGoneBeforeApplyIsReportedAsNotOpened) {
    open().ShowPage(kUpgrade);
    const QString path = write(QStringLiteral("gone.upg"), upgradeBytes({}));
    choose(path);
    ASSERT_TRUE(QFile::remove(path));
    prompt.shown.clear();
    dialog->ApplyChanges();
    ASSERT_EQ(prompt.shown.size(), 1U);
    EXPECT_EQ(prompt.shown[0].caption, line(Page::kOpenFailedCaption));
    EXPECT_TRUE(page().LogText().endsWith(line(Page::kLogOpenFailed, QStringLiteral("gone.upg"))));
    EXPECT_FALSE(rig->connection().isBusy());
}

TEST_F(UpgradePageTest, AFileNameIsPutInAsTextNeverAsAFormat) {
    open().ShowPage(kUpgrade);
    // The markers in the name would be filled by a later arg() if the name were put in first and
    // treated as part of the format. Cutting the file to 10 bytes also sends the name through the
    // line for a failed opening.
    choose(write(QStringLiteral("%1%2 %s.upg"), upgradeBytes(cut(10))));
    EXPECT_TRUE(page().LogText().contains(QStringLiteral("\"%1%2 %s.upg\"")));
}

TEST_F(UpgradePageTest, CancellingTheChoiceKeepsThePathAndTheMark) {
    open().ShowPage(kUpgrade);
    const QString path = write(QStringLiteral("kept.upg"), upgradeBytes({}));
    choose(path);
    // No file set means that the user cancelled the question. The path and the mark from the first
    // choice must survive that.
    prompt.openFile.reset();
    click(kUpgrade, Page::kIdBrowse);
    EXPECT_EQ(page().Path(), path);
    EXPECT_TRUE(page().IsModified());
    EXPECT_FALSE(rig->connection().isBusy());
}

TEST_F(UpgradePageTest, DecliningTheConfirmationSendsNothingAndEmptiesThePath) {
    open().ShowPage(kUpgrade);
    choose(write(QStringLiteral("declined.upg"), upgradeBytes({})));
    rig->emulator().clearReceived();
    prompt.answers = {QMessageBox::No};
    dialog->ApplyChanges();
    // The No drops the chosen path, so the file has to be chosen again before it can be applied.
    EXPECT_TRUE(page().Path().isEmpty());
    EXPECT_FALSE(rig->connection().isBusy());
    rig->drain();
    EXPECT_TRUE(upgradeHeads().empty());
}

TEST_F(UpgradePageTest, ARefusalByTheGatewayIsLoggedAsFailedAndClearsBusy) {
    rig->emulator().setAnswer(nox::RecordType::FlashUpgrade, nox::gateway::Answer::deny(1));
    open().ShowPage(kUpgrade);
    choose(write(QStringLiteral("refused.upg"), upgradeBytes({})));
    dialog->ApplyChanges();
    ASSERT_TRUE(finished());
    // The start of the transfer is logged before the gateway's answer is known, so a refusal
    // leaves both lines, the failure last.
    EXPECT_TRUE(page().LogText().endsWith(line(Page::kLogTransferStarted) + line(Page::kLogFailed)));
    EXPECT_FALSE(rig->connection().isBusy());
    EXPECT_TRUE(rig->emulator().receivedImage().empty());
}

TEST_F(UpgradePageTest, AnUpgradeSkippedOnABrokenLinkClearsBusy) {
    open().ShowPage(kUpgrade);
    choose(write(QStringLiteral("broken.upg"), upgradeBytes({})));
    // The link is marked broken after the file was chosen and before Apply, so the upgrade is
    // accepted by the page but cannot be carried out. The busy state must still be cleared, and
    // the mark is taken back at the end.
    rig->connection().getManager().setBroken(true);
    dialog->ApplyChanges();
    ASSERT_TRUE(finished());
    EXPECT_TRUE(page().LogText().endsWith(line(Page::kLogFailed)));
    EXPECT_FALSE(rig->connection().isBusy());
    rig->connection().getManager().setBroken(false);
}

TEST(UpgradeFileTest, TheHeadIsReadLittleEndian) {
    UpgradeFileRecipe recipe;
    // Every byte of these numbers is different, so one that is swapped or read from the wrong
    // place changes the result. Decoding accepts this version, which shows that it does not judge
    // validity.
    recipe.version = 0x01020304;
    recipe.minor = 0x0506;
    recipe.major = 0x0708;
    recipe.build = 0x090A0B0C;
    recipe.sizes = {1, -2, 0x7FFFFFFF, 0};
    // Set to 0 because the sizes would otherwise ask for about 2 GiB of image. Decoding looks at
    // the head alone.
    recipe.imageBytes = 0;
    const QByteArray bytes = upgradeBytes(recipe);
    const auto head =
        decodeUpgradeHead(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), std::size_t(bytes.size())));
    ASSERT_TRUE(head);
    EXPECT_EQ(head->header.formatVersion, 0x01020304);
    EXPECT_EQ(head->header.firmwareMinor, 0x0506);
    EXPECT_EQ(head->header.firmwareMajor, 0x0708);
    EXPECT_EQ(head->header.buildNumber, 0x090A0B0CU);
    // The sizes are kept as they stand in the file, with the -2. The two results below count it as
    // 0, and their sum 0x80000000 no longer fits a signed 32-bit number.
    EXPECT_EQ(head->sectionSize, (std::array<std::int32_t, 4>{1, -2, 0x7FFFFFFF, 0}));
    EXPECT_EQ(head->imageSize(), 1U + 0x7FFFFFFFU);
    EXPECT_EQ(head->upgradeSizes(), (std::array<std::int32_t, 4>{1, 0, 0x7FFFFFFF, 0}));
    // One byte less than the 36 of a head gives no result.
    EXPECT_FALSE(decodeUpgradeHead(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), 35)));
}

TEST(UpgradeFileTest, ALengthOfFourGibibytesIsNeverValid) {
    UpgradeFileHead head;
    // Magic and version are right, so the length alone decides. It is passed as a number, and no
    // file of that size is needed.
    head.header.magic = UpgradeFileFormat::kMagic;
    head.header.formatVersion = 2;
    // The sizes add up to 0xFFFFFFDC, and the 36 bytes of the head bring the length to
    // 0x100000000, the limit itself. With one byte less below, 0xFFFFFFFF is still valid.
    head.sectionSize = {0x7FFFFFFF, 0x7FFFFFDD, 0, 0};
    const std::uint64_t length = 36 + head.imageSize();
    EXPECT_EQ(length, UpgradeFileFormat::kLengthLimit);
    EXPECT_FALSE(isValidUpgrade(head, length));
    head.sectionSize = {0x7FFFFFFF, 0x7FFFFFDC, 0, 0};
    EXPECT_TRUE(isValidUpgrade(head, 36 + head.imageSize()));
}

}  // namespace
}  // namespace orca::admin::test
