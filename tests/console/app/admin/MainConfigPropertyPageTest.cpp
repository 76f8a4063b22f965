// The main configuration page against the emulator's record: what Download shows,
// what an edit writes, what Apply sends, and the link going down after a save.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

#include <cstring>
#include <string>

#include "AdminTestSupport.h"
#include "FakeRadioLink.h"
#include "UpDownControl.h"
#include "admin/MainConfigPropertyPage.h"
#include "admin/ServerUsersPropertyPage.h"
#include "radios/RadioManager.h"
#include "radios/RadioManagerFactory.h"

namespace orca::admin::test {
namespace {

using Page = CMainConfigPropertyPage;
// Drives the page through real key presses, clicks and signals, and checks the bytes of the
// configuration record behind it. putLe, getLe, putText and getText address the record by byte
// offset, independently of the page's own code. gatewayRecord is the known starting point, which
// the fixture gives the emulator before the login. A test then calls open and download in that
// order, because the controls stay disabled until a record has arrived. Edits show first in the
// page's own copy, Record(), and reach the emulator's copy, saved(), only once a save has gone
// through.
constexpr int kConfig = Page::kTemplateId;
const QString kInfinity(QChar(u'\u221E'));

// Writes the low byte first: 5000 is 0x1388, so offset 114 gets 0x88 and 115 gets 0x13. The cast
// to unsigned keeps the shift well defined for negative values. Nothing checks the range, so
// offset plus width must lie within the record.
void putLe(nox::MainConfig& c, int offset, int width, std::int64_t value) {
    for (int i = 0; i < width; ++i) c.bytes[size_t(offset + i)] = std::uint8_t((std::uint64_t(value) >> (8 * i)) & 0xFF);
}
std::int64_t getLe(const nox::MainConfig& c, int offset, int width) {
    std::uint64_t v = 0;
    // Starts at the highest byte and shifts it up as the lower ones follow: 0x13, then 0x1388,
    // which is 5000.
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | c.bytes[size_t(offset + i)];
    // Four-byte fields are signed, so FF FF FF FF reads as -1. Two-byte fields stay unsigned,
    // which lets a port of 32768 read as 32768 and not as a negative number.
    return width == 4 ? std::int64_t(std::int32_t(std::uint32_t(v))) : std::int64_t(v);
}
// Copies the characters without a terminator, so the field has to be zeroed beforehand and the
// text has to fit into it.
void putText(nox::MainConfig& c, int offset, const std::string& text) {
    std::memcpy(c.bytes.data() + offset, text.data(), text.size());
}
// The length is limited to the field's width, so a text that fills its field and has no terminator
// does not run on into the next one.
std::string getText(const nox::MainConfig& c, int offset, int width) {
    const char* p = reinterpret_cast<const char*>(c.bytes.data() + offset);
    return std::string(p, strnlen(p, size_t(width)));
}

/// A record whose bytes the console does not own carry patterns of their own.
nox::MainConfig gatewayRecord() {
    nox::MainConfig c;
    // The values run from 0x40 to 0x71 and are never zero, so a byte the console clears or shifts
    // by mistake differs from what was there.
    for (size_t i = 0; i < c.bytes.size(); ++i) c.bytes[i] = std::uint8_t(0x40 + i % 50);
    // Three text fields of 16 bytes, then one of 64 that ends at byte 113. They are cleared so
    // that each text is followed by zeros and not by the pattern.
    for (int offset : {2, 18, 34}) std::memset(c.bytes.data() + offset, 0, 16);
    std::memset(c.bytes.data() + 50, 0, 64);
    putText(c, 2, "192.168.1.20");
    putText(c, 18, "255.255.255.0");
    putText(c, 34, "192.168.1.1");
    putText(c, 50, "North gateway");
    putLe(c, 114, 2, 5000);
    // Zero stands for no limit here and at offset 150; the page shows both as the infinity sign.
    putLe(c, 116, 4, 0);
    putLe(c, 120, 2, 6000);
    putLe(c, 122, 4, 2);
    // The numbers skip bytes 126 to 149, which keep the pattern. So do bytes 0 and 1 and
    // everything from 174 on.
    putLe(c, 150, 4, 0);
    putLe(c, 154, 4, 20);
    putLe(c, 158, 4, 127);
    putLe(c, 162, 4, 60);
    putLe(c, 166, 4, 1);
    putLe(c, 170, 2, 0);
    // A model the combo box does not list, so loading it must leave the box without a selection
    // and the value unchanged.
    putLe(c, 172, 2, 5);
    return c;
}

class MainConfigPageTest : public AdminDialogFixture {
protected:
    // Called by the fixture's SetUp before the login, so the record is in place before the console
    // can ask for it.
    void configureGateway(nox::gateway::GatewayEmulator& emulator) override {
        emulator.updateConfig([](nox::gateway::GatewayConfig& c) { c.mainConfig = gatewayRecord(); });
    }
    // The reference belongs to the open dialog and is no longer valid after reopen, which creates
    // a new one.
    Page& page() { return *static_cast<Page*>(dialog->Page(kConfig)); }
    // Returns only when the page's worker has ended and the dialog is unlocked, so edits can
    // follow directly. A failed assertion leaves just this helper, not the test that called it.
    void download() {
        click(kConfig, Page::kIdDownload);
        ASSERT_TRUE(settled(kConfig));
    }
    QLineEdit* edit(int id) { return control<QLineEdit>(kConfig, id); }
    /// Types into an edit as the administrator does, replacing its text.
    void type(int id, const QString& text) {
        QLineEdit* e = edit(id);
        e->setFocus();
        e->selectAll();
        // With an empty text keyClicks would send no key and the old text would stay, so the
        // selection is deleted instead. Real keys are used because setText would bypass a
        // validator.
        if (text.isEmpty())
            QTest::keyClick(e, Qt::Key_Delete);
        else
            QTest::keyClicks(e, text);
    }
    // Returns a copy of what the gateway holds now, so a test has to wait for the save to finish
    // before calling it.
    nox::MainConfig saved() { return rig->emulator().config().mainConfig; }
};

TEST_F(MainConfigPageTest, ControlsWaitForDownloadThenShowTheRecordFieldByField) {
    open();
    for (const int id : {Page::kIdModel, Page::kIdDeviceName, Page::kIdIpAddress, Page::kIdTcpPort, Page::kIdCodec,
                         Page::kIdOutputLevel, Page::kIdInputBoost, Page::kIdMaxSendingTimeSpin})
        EXPECT_FALSE(control(kConfig, id)->isEnabled()) << id;
    EXPECT_TRUE(control(kConfig, Page::kIdDownload)->isEnabled());
    rig->emulator().clearReceived();
    // Lets the event loop run for a moment, so that a request queued by opening the page would
    // have been sent.
    QTest::qWait(50);
    const std::vector<std::string> received = rig->received();
    EXPECT_EQ(std::count(received.begin(), received.end(), std::to_string(nox::RecordType::MainConfigReq)), 0)
        << "nothing loads by itself";

    download();
    struct Shown {
        int id;
        QString text;
    };
    const Shown texts[] = {
        {Page::kIdIpAddress, "192.168.1.20"},  {Page::kIdNetworkMask, "255.255.255.0"},
        {Page::kIdDefaultGateway, "192.168.1.1"}, {Page::kIdDeviceName, "North gateway"},
        {Page::kIdTcpPort, "5000"},             {Page::kIdMaxConnections, kInfinity},
        {Page::kIdVoipPort, "6000"},            {Page::kIdMaxSendingTime, kInfinity},
        {Page::kIdBufferSize, "20"},
    };
    for (const Shown& s : texts) {
        EXPECT_EQ(edit(s.id)->text(), s.text) << s.id;
        EXPECT_TRUE(edit(s.id)->isEnabled()) << s.id;
    }
    // 127 divided by 8 is 15.875 and shows as 16; the input level of 60 gives 7.5 and shows as 7.
    EXPECT_EQ(control<QSlider>(kConfig, Page::kIdOutputLevel)->value(), 16);
    EXPECT_EQ(control<QSlider>(kConfig, Page::kIdInputLevel)->value(), 7);
    EXPECT_TRUE(control<QCheckBox>(kConfig, Page::kIdInputBoost)->isChecked());
    EXPECT_EQ(control<QComboBox>(kConfig, Page::kIdModel)->currentIndex(), -1) << "model 5 has no item";
    EXPECT_EQ(control<QComboBox>(kConfig, Page::kIdCodec)->currentText(), "GSM");
    EXPECT_FALSE(page().IsModified()) << "filling is no edit";
    // Compares the whole record. A slider at 16 would amount to 128 and the infinity sign is no
    // number, so writing the controls back while filling them could show up here.
    EXPECT_EQ(page().Record(), gatewayRecord());
    grabAs(QStringLiteral("server-settings-loaded-1033"));
}

TEST_F(MainConfigPageTest, AnAppliedSaveHoldsTheEditsKeepsTheRestAndTakesTheLinkDown) {
    open();
    download();
    type(Page::kIdDeviceName, "South");
    type(Page::kIdTcpPort, "7000");
    auto* model = control<QComboBox>(kConfig, Page::kIdModel);
    const int kenwood = model->findText("Kenwood TK-7180");
    ASSERT_GE(kenwood, 0);
    model->setCurrentIndex(kenwood);
    // setCurrentIndex does not emit activated, which Qt reserves for a choice by the user, so the
    // test emits it to make the page take the choice over.
    emit model->activated(kenwood);
    EXPECT_TRUE(page().IsModified());

    QTest::mouseClick(dialog->GetDlgItem(CNoxPropertyDialog::kIdApplyButton), Qt::LeftButton);
    // No answer is scripted, so the prompt replies Yes and the save goes ahead.
    ASSERT_TRUE(waitUntil([&] { return prompt.showed(Page::kRestartQuestion); }));
    ASSERT_TRUE(waitForDisconnect()) << "the gateway restarts on its new configuration";
    const nox::MainConfig before = gatewayRecord();
    const nox::MainConfig after = saved();
    EXPECT_EQ(getText(after, 50, 64), "South");
    // The last byte of the name field, 50 + 64 - 1, must stay zero so that the name is always
    // terminated.
    EXPECT_EQ(after.bytes[113], 0);
    EXPECT_EQ(getLe(after, 114, 2), 7000);
    EXPECT_EQ(getLe(after, 172, 2), 1);
    // Choosing the model changes two fields: its number at 172 and this one at 170, which was 0 in
    // the loaded record.
    EXPECT_EQ(getLe(after, 170, 2), 1);
    EXPECT_TRUE(std::equal(after.bytes.begin(), after.bytes.begin() + 2, before.bytes.begin()));
    EXPECT_TRUE(std::equal(after.bytes.begin() + 174, after.bytes.end(), before.bytes.begin() + 174));
    // Bytes 126 to 149 are the TK-7180's block, as its adapter gives it.
    nox::test::FakeRadioLink link;
    // The 1 is the number just found at offset 172, so the expected block comes from the adapter
    // of the chosen model.
    const auto adapter = nox::createRadioManager(1, link);
    ASSERT_TRUE(adapter);
    // Starts from the loaded record, so a byte the adapter does not write is expected to keep its
    // old pattern.
    nox::MainConfig block = before;
    adapter->getRadioConfig().writeTo(block);
    EXPECT_TRUE(std::equal(after.bytes.begin() + 126, after.bytes.begin() + 150, block.bytes.begin() + 126));
    // Everything else the console did not touch went back as it came.
    for (const int offset : {2, 18, 34}) EXPECT_EQ(getText(after, offset, 16), getText(before, offset, 16));
    for (const int offset : {116, 122, 150, 154, 158, 162, 166})
        EXPECT_EQ(getLe(after, offset, 4), getLe(before, offset, 4)) << offset;

    CNoxModule::SetUiLanguage(1045);
    // The save took the link down, so a new login is needed, and with it a new dialog. Pointers to
    // the old controls, such as model, must not be used after this.
    reopen();
    download();
    grabAs(QStringLiteral("server-settings-saved-1045"));
    EXPECT_EQ(edit(Page::kIdDeviceName)->text(), "South");
    EXPECT_EQ(edit(Page::kIdTcpPort)->text(), "7000");
    EXPECT_EQ(control<QComboBox>(kConfig, Page::kIdModel)->currentText(), "Kenwood TK-7180");
}

TEST_F(MainConfigPageTest, NoToTheRestartQuestionSendsNothingAndKeepsApply) {
    open();
    download();
    type(Page::kIdDeviceName, "South");
    // Only the next question gets No; any later one would be answered with Yes again.
    prompt.answers = {QMessageBox::No};
    rig->emulator().clearReceived();
    QTest::mouseClick(dialog->GetDlgItem(CNoxPropertyDialog::kIdApplyButton), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return prompt.showed(Page::kRestartQuestion); }));
    // Leaves time for a save sent in spite of the answer to reach the emulator before its records
    // are counted.
    QTest::qWait(100);
    EXPECT_TRUE(page().IsModified());
    // Awaited, not read at once, because the button may be locked until Apply has finished.
    EXPECT_TRUE(waitUntil([&] { return enabled(CNoxPropertyDialog::kIdApplyButton); }));
    const std::vector<std::string> received = rig->received();
    EXPECT_EQ(std::count(received.begin(), received.end(), std::to_string(nox::RecordType::MainConfigSave)), 0);
    EXPECT_EQ(saved(), gatewayRecord());
    EXPECT_TRUE(rig->connection().isConnected());
}

TEST_F(MainConfigPageTest, ARefusedSaveShowsTheFailureKeepsTheLinkAndApplyRetries) {
    open();
    download();
    type(Page::kIdDeviceName, "South");
    // Only the save is refused. The login and the download work as before, so the link itself
    // stays healthy.
    rig->emulator().setAnswer(nox::RecordType::MainConfigSave, nox::gateway::Answer::deny(1));
    QTest::mouseClick(dialog->GetDlgItem(CNoxPropertyDialog::kIdApplyButton), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return prompt.showed(Page::kSaveFailed); }));
    ASSERT_TRUE(settled(kConfig));
    EXPECT_TRUE(page().IsModified());
    // The page is both modified and not valid after the refusal: the edit is kept and the failure
    // is remembered.
    EXPECT_FALSE(page().IsValid());
    EXPECT_TRUE(enabled(CNoxPropertyDialog::kIdApplyButton));
    // A link closed late, as after a successful save, would be noticed within this time.
    QTest::qWait(100);
    EXPECT_TRUE(rig->connection().isConnected());
    EXPECT_TRUE(dialog->isVisible());

    // The name is not typed again, so the second Apply must send the edit kept from the first.
    rig->emulator().clearAnswer(nox::RecordType::MainConfigSave);
    QTest::mouseClick(dialog->GetDlgItem(CNoxPropertyDialog::kIdApplyButton), Qt::LeftButton);
    ASSERT_TRUE(waitForDisconnect());
    EXPECT_EQ(getText(saved(), 50, 64), "South");
}

// Each row types a number, leaves the field and compares both the text and the stored bytes, so
// the two cannot drift apart.
TEST_F(MainConfigPageTest, TypedNumbersOutsideTheirFieldNeverReachTheRecord) {
    struct Case {
        int id;
        int offset;
        int width;
        QString typed;
        QString shown;  ///< once the field is left
        std::int64_t stored;
    };
    // The ports are held between 1024 and 32768 and the buffer size to at most 250. The
    // twenty-digit number is too large even for 64 bits and must still end at the upper limit, not
    // wrap round.
    const Case cases[] = {
        {Page::kIdTcpPort, 114, 2, "70000", "32768", 32768},
        {Page::kIdTcpPort, 114, 2, "1023", "1024", 1024},
        {Page::kIdTcpPort, 114, 2, "5001", "5001", 5001},
        {Page::kIdVoipPort, 120, 2, "99999999999999999999", "32768", 32768},
        {Page::kIdVoipPort, 120, 2, "1024", "1024", 1024},
        {Page::kIdBufferSize, 154, 4, "251", "250", 250},
        {Page::kIdBufferSize, 154, 4, "2", "2", 2},
    };
    open();
    download();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        type(c.id, c.typed);
        // Leaving the field is what corrects its text; until then the number stays as it was
        // typed.
        QTest::keyClick(edit(c.id), Qt::Key_Tab);
        EXPECT_EQ(edit(c.id)->text(), c.shown);
        EXPECT_EQ(getLe(page().Record(), c.offset, c.width), c.stored);
    }
    type(Page::kIdTcpPort, "70000");
    // On the way to 70000 the field passes through 7000, which is in range and is stored. The last
    // zero takes it out of range, so the record stays as it was.
    EXPECT_EQ(getLe(page().Record(), 114, 2), 7000) << "the whole number typed so far";
    // No Tab this time: the number is still uncorrected when Apply is clicked, and has to be
    // brought into range before it is sent.
    QTest::mouseClick(dialog->GetDlgItem(CNoxPropertyDialog::kIdApplyButton), Qt::LeftButton);
    ASSERT_TRUE(waitForDisconnect());
    EXPECT_EQ(getLe(saved(), 114, 2), 32768) << "brought into the range, not 70000 cut to 4464";
}

TEST_F(MainConfigPageTest, UnlimitedEditsShowTheInfinitySignForNoLimit) {
    struct Step {
        const char* what;
        std::function<void(QLineEdit&, CUpDownControl&)> act;
        QString shown;
        std::int64_t stored;
    };
    // The steps build on each other: 5 becomes 512 by typing on, and each clearing brings the sign
    // back. In the last step 2147483645 goes up by one to 2147483646, which is the top and means
    // no limit, so 0 is stored.
    const Step steps[] = {
        {"a digit replaces the sign", [](QLineEdit& e, CUpDownControl&) { e.setFocus(); e.setCursorPosition(1); QTest::keyClicks(&e, "5"); }, "5", 5},
        {"more digits", [](QLineEdit& e, CUpDownControl&) { QTest::keyClicks(&e, "12"); }, "512", 512},
        {"cleared", [](QLineEdit& e, CUpDownControl&) { e.selectAll(); QTest::keyClick(&e, Qt::Key_Delete); }, kInfinity, 0},
        {"a zero", [](QLineEdit& e, CUpDownControl&) { e.selectAll(); QTest::keyClicks(&e, "0"); }, kInfinity, 0},
        {"spun up to the top", [](QLineEdit& e, CUpDownControl& s) { e.setText("2147483645"); s.Step(1); }, kInfinity, 0},
    };
    open();
    download();
    // Both fields were loaded as 0, so each run starts with the sign in place, as the first step
    // needs.
    for (const auto& [editId, spinId, offset] :
         {std::tuple{int(Page::kIdMaxSendingTime), int(Page::kIdMaxSendingTimeSpin), 150},
          std::tuple{int(Page::kIdMaxConnections), int(Page::kIdMaxConnectionsSpin), 116}}) {
        QLineEdit& e = *edit(editId);
        CUpDownControl& spin = *control<CUpDownControl>(kConfig, spinId);
        for (const Step& s : steps) {
            SCOPED_TRACE(std::string(s.what) + " in " + std::to_string(editId));
            s.act(e, spin);
            EXPECT_EQ(e.text(), s.shown);
            EXPECT_EQ(getLe(page().Record(), offset, 4), s.stored);
        }
        EXPECT_EQ(QString(e.text()), kInfinity);
    }
    // The caret sits after a digit that replaced the sign.
    QLineEdit& e = *edit(Page::kIdMaxSendingTime);
    // The last step left the sign in the field, and the caret is put behind it.
    e.setCursorPosition(1);
    QTest::keyClicks(&e, "7");
    EXPECT_EQ(e.text(), "7");
    // The caret must not jump to the front, or the next digit would land before this one.
    EXPECT_EQ(e.cursorPosition(), 1);
}

TEST_F(MainConfigPageTest, SlidersStoreEightTimesTheirPositionUpTo127) {
    open();
    download();
    auto* output = control<QSlider>(kConfig, Page::kIdOutputLevel);
    struct Case {
        int position;
        std::int64_t stored;
        bool modified;
    };
    // Stored 127: position 16 stands for it; 8 stores 64; back at 16, 127 again.
    const Case cases[] = {{16, 127, false}, {8, 64, true}, {16, 127, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        output->setFocus();
        // A move by keyboard counts as a release.
        while (output->value() != c.position)
            QTest::keyClick(output, output->value() < c.position ? Qt::Key_Right : Qt::Key_Left);
        // A press and release on the spot, so storing the same position once more must not change
        // the result.
        output->setSliderDown(true);
        output->setSliderDown(false);
        emit output->sliderReleased();
        EXPECT_EQ(getLe(page().Record(), 158, 4), c.stored);
        EXPECT_EQ(page().IsModified(), c.modified);
    }
}

TEST_F(MainConfigPageTest, OnlyAWholeAddressIsWritten) {
    open();
    download();
    struct Case {
        QString typed;
        std::string stored;
    };
    // The order matters: the two incomplete addresses must leave the downloaded one in place,
    // which can be seen only before a whole one has been stored. In the last row the refused digit
    // leaves 30, and the rest completes 30.1.1.1.
    const Case cases[] = {{"10.0", "192.168.1.20"}, {"10.0.0.", "192.168.1.20"}, {"10.0.0.7", "10.0.0.7"},
                          // The third digit of 300 is refused as it is typed.
                          {"300.1.1.1", "30.1.1.1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        type(Page::kIdIpAddress, c.typed);
        EXPECT_EQ(getText(page().Record(), 2, 16), c.stored);
        // The last byte of the field that starts at offset 2, which must stay zero to end the
        // text.
        EXPECT_EQ(page().Record().bytes[17], 0);
    }
}

TEST_F(MainConfigPageTest, ModelAndCodecChoicesStoreTheirValues) {
    open();
    download();
    auto* model = control<QComboBox>(kConfig, Page::kIdModel);
    auto* codec = control<QComboBox>(kConfig, Page::kIdCodec);
    struct Case {
        QComboBox* combo;
        QString item;
        int offset;
        int width;
        std::int64_t value;
    };
    // Each model has two rows, one for its number at 172 and one for the field at 170 that changes
    // with it. Going from the GM-660 to the TK-7180 takes the latter from 0 to 1.
    const Case cases[] = {{model, "Motorola GM-660", 172, 2, 3}, {model, "Motorola GM-660", 170, 2, 0},
                          {model, "Kenwood TK-7180", 172, 2, 1}, {model, "Kenwood TK-7180", 170, 2, 1},
                          {codec, "Speex", 122, 4, 3},           {codec, "A-Law", 122, 4, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.toStdString());
        const int index = c.combo->findText(c.item);
        ASSERT_GE(index, 0);
        c.combo->setCurrentIndex(index);
        emit c.combo->activated(index);
        EXPECT_EQ(getLe(page().Record(), c.offset, c.width), c.value);
    }
    EXPECT_TRUE(page().IsModified());
}

TEST_F(MainConfigPageTest, DownloadOverEditsAsksFirstAndNoKeepsThem) {
    open();
    download();
    type(Page::kIdDeviceName, "South");
    ASSERT_TRUE(page().IsModified()) << edit(Page::kIdDeviceName)->isEnabled();
    prompt.answers = {QMessageBox::No};
    click(kConfig, Page::kIdDownload);
    // Checked without waiting, since the question is asked while the click is still being handled.
    ASSERT_TRUE(prompt.showed(Page::kLoseChangesText));
    EXPECT_EQ(prompt.shown.back().caption, GetNoxModule().LoadLangString(Page::kLoseChangesCaption));
    EXPECT_EQ(edit(Page::kIdDeviceName)->text(), "South");
    EXPECT_TRUE(page().IsModified());
    // The scripted No is used up, so this time the prompt says Yes and the record is loaded over
    // the edit.
    click(kConfig, Page::kIdDownload);
    ASSERT_TRUE(settled(kConfig));
    EXPECT_EQ(edit(Page::kIdDeviceName)->text(), "North gateway");
    EXPECT_FALSE(page().IsModified());
}

TEST_F(MainConfigPageTest, ASaveFromAnotherPageWhileTheLinkIsBusyIsSkippedAndSaysSo) {
    open();
    download();
    type(Page::kIdDeviceName, "South");
    // Puts the configuration page in the background, so its save has to run while another page is
    // shown.
    dialog->ShowPage(CServerUsersPropertyPage::kTemplateId);
    rig->emulator().setStalled(true);
    // Another page's command holds the link.
    auto list = rig->connection().getUserList();
    // The save must not start before the other command holds the link, or it might go through.
    ASSERT_TRUE(waitUntil([&] { return rig->connection().isBusy(); }));
    dialog->ApplyChanges();
    ASSERT_TRUE(waitUntil([&] { return prompt.showed(Page::kSaveFailed); }));
    // The question is left out because with a busy link there is nothing the administrator could
    // agree to.
    EXPECT_FALSE(prompt.showed(Page::kRestartQuestion));
    EXPECT_TRUE(page().IsModified());
    // Released before the wait below, since the user list cannot finish while the gateway is
    // silent.
    rig->emulator().setStalled(false);
    list->waitFor(5s);
    EXPECT_EQ(saved(), gatewayRecord());
}

}  // namespace
}  // namespace orca::admin::test

namespace orca::admin::test {
namespace {

// A hidden page waits a moment before it saves. Closing the dialog within that pause has to cancel
// the save, question included.
TEST_F(MainConfigPageTest, ClosingBeforeAWaitingSaveAsksNothingAndSavesNothing) {
    open();
    download();
    type(Page::kIdDeviceName, "South");
    dialog->ShowPage(CServerUsersPropertyPage::kTemplateId);
    dialog->ApplyChanges();
    // Follows ApplyChanges directly, with no event loop in between, so the pause cannot have run
    // out yet.
    dialog->close();
    // Three times the pause, 300 ms with the fixture's setting, so a save that was still waiting
    // would have come forward by now.
    QTest::qWait(3 * AdminTimings::hiddenSavePauseMs.load());
    EXPECT_FALSE(prompt.showed(Page::kRestartQuestion));
    EXPECT_TRUE(waitForDisconnect());
    EXPECT_EQ(saved(), gatewayRecord());
}

}  // namespace
}  // namespace orca::admin::test

namespace orca::admin::test {
namespace {

TEST_F(MainConfigPageTest, ALoadedLevelShowsTheSliderPositionItRoundsTo) {
    struct Case {
        std::int64_t level;
        int position;
    };
    // The level is divided by 8 and rounded: 7 gives 0.875 and shows as 1, while 60 lies halfway
    // at 7.5 and goes down to 7.
    const Case cases[] = {{127, 16}, {60, 7}, {64, 8}, {0, 0}, {7, 1}};
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // The record is changed while the administrator is logged in, and the next download
        // fetches it anew, so one dialog serves all rows.
        rig->emulator().updateConfig([&](nox::gateway::GatewayConfig& config) {
            putLe(config.mainConfig, 162, 4, c.level);
        });
        download();
        EXPECT_EQ(control<QSlider>(kConfig, Page::kIdInputLevel)->value(), c.position);
        // Position 7 would store 56, so a page that wrote the slider back while loading would turn
        // 60 into 56.
        EXPECT_EQ(getLe(page().Record(), 162, 4), c.level) << "showing writes nothing";
        // Also keeps the loop going without a question, as Download asks before it replaces edits.
        EXPECT_FALSE(page().IsModified());
    }
}

}  // namespace
}  // namespace orca::admin::test
