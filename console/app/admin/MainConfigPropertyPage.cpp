/*
 * Lets the administrator load, edit and save the gateway's main configuration, with m_record as
 * the copy behind the controls. Download starts a worker whose posted onLoadEnd replaces the
 * record and fills the controls; the bind functions write later edits straight into the record and
 * mark the page modified. Apply asks first, then a worker sends a copy of the record and drops the
 * link once it is accepted. m_filling is set while code rather than the user changes the controls,
 * so that these changes are no edits. Record and controls belong to the UI thread.
 */
#include "MainConfigPropertyPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <utility>

#include "AddressValidator.h"
#include "ControlId.h"
#include "InfinityText.h"
#include "MainConfigFields.h"
#include "NoxModule.h"
#include "Prompt.h"
#include "ServerConnection.h"
#include "UpDownControl.h"

namespace orca::admin {

namespace {

constexpr int kButtonIconId = 164;
// The slider's top is 16 x 8 = 128, one above the largest level, so bindSlider caps it to 127.
constexpr int kSliderSteps = 16;
constexpr int kSliderScale = 8;
constexpr std::int64_t kMaxLevel = 127;

struct Range {
    std::int64_t lower;
    std::int64_t upper;
};
constexpr Range kPortRange{1024, 32768};
constexpr Range kBufferRange{2, 250};
constexpr Range kUnlimitedRange{0, 2147483646};

/// The model combo's items in template order: producer id x 65536 + model id.
constexpr std::array<int, 5> kModelValues{0, 3, 2, 4, 65537};
/// The codec combo's items in template order: the payload type.
constexpr std::array<int, 3> kCodecValues{1, 2, 3};

// A number as typed: whole, in 64 bits, digits too many for them as the largest;
// nothing for any other text.
std::optional<std::int64_t> readTyped(const QString& text) {
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (ok)
        return value;
    // Makes an overlong number such as 99999999999999999999 count as too large, so that bindNumber
    // brings it to the upper limit instead of ignoring it as no number.
    if (!text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
        return std::numeric_limits<std::int64_t>::max();
    return std::nullopt;
}

// Four octets of 0 to 255 and nothing else: only a whole address is written.
bool isCompleteAddress(const QString& text) {
    const QStringList octets = text.split(u'.');
    if (octets.size() != 4)
        return false;
    return std::all_of(octets.begin(), octets.end(), [](const QString& octet) {
        if (octet.isEmpty() || octet.size() > 3)
            return false;
        bool ok = false;
        const int value = octet.toInt(&ok);
        // toInt also takes a sign, so +12 would pass as 12 without the digit test.
        return ok && value >= 0 && value <= 255 &&
               std::all_of(octet.begin(), octet.end(), [](QChar c) { return c.isDigit(); });
    });
}

// Index of the first item whose masked data equals the value, or -1, which leaves the combo
// without a selection. With mask 0xFFFF the item 65537 is found by model id 1 alone; with mask -1
// all bits count.
int selectByValue(QComboBox& combo, int mask, int value) {
    for (int i = 0; i < combo.count(); ++i)
        if ((combo.itemData(i).toInt() & mask) == value)
            return i;
    return -1;
}

}  // namespace

CMainConfigPropertyPage::CMainConfigPropertyPage(CServerConnection& connection)
    : CAdminPropertyPage(connection, kTemplateId, kListIconId, kCaptionId) {}

template <class T>
T* CMainConfigPropertyPage::item(int id) const {
    return qobject_cast<T*>(GetDlgItem(id));
}

void CMainConfigPropertyPage::OnInitialUpdate() {
    const Anchor stretch[] = {ANCHOR_TOP_LEFT, ANCHOR_TOP_RIGHT};
    for (const int id : {1077, 1078, 1082, 1085, 1092, int(kIdModel), int(kIdCodec), int(kIdDeviceName),
                         int(kIdMaxSendingTime), int(kIdTcpPort), int(kIdMaxConnections), int(kIdVoipPort),
                         int(kIdBufferSize), int(kIdOutputLevel), int(kIdInputLevel)})
        AddControl(id, stretch[0], stretch[1]);
    for (const int id : {int(kIdMaxSendingTimeSpin), int(kIdTcpPortSpin), int(kIdMaxConnectionsSpin),
                         int(kIdVoipPortSpin), int(kIdBufferSizeSpin)})
        AddControl(id, ANCHOR_TOP_RIGHT, ANCHOR_NONE);
    AddControl(kIdDownload, ANCHOR_BOTTOM_LEFT, ANCHOR_BOTTOM_LEFT);
    CAdminPropertyPage::OnInitialUpdate();
    RegisterControls();

    if (auto* download = item<QPushButton>(kIdDownload)) {
        download->setIcon(GetNoxModule().LoadLangIcon(kButtonIconId, 16, 16));
        connect(download, &QPushButton::clicked, this, &CMainConfigPropertyPage::onDownload);
    }
    // Setting the controls up writes their first texts: no edit either.
    m_filling = true;
    bindCombos();
    if (auto* name = item<QLineEdit>(kIdDeviceName)) {
        connect(name, &QLineEdit::textEdited, this, [this](const QString& text) {
            writeText(m_record, field::DeviceName, text);
            edited();
        });
    }
    bindAddress(kIdIpAddress, field::IpAddress);
    bindAddress(kIdNetworkMask, field::NetworkMask);
    bindAddress(kIdDefaultGateway, field::DefaultGateway);
    bindNumber(kIdTcpPort, kIdTcpPortSpin, field::TcpPort, kPortRange.lower, kPortRange.upper);
    bindNumber(kIdVoipPort, kIdVoipPortSpin, field::VoipPort, kPortRange.lower, kPortRange.upper);
    bindNumber(kIdBufferSize, kIdBufferSizeSpin, field::BufferSize, kBufferRange.lower, kBufferRange.upper);
    bindUnlimited(kIdMaxConnections, kIdMaxConnectionsSpin, field::MaxConnections);
    bindUnlimited(kIdMaxSendingTime, kIdMaxSendingTimeSpin, field::MaxSendingTime);
    bindSlider(kIdOutputLevel, field::OutputLevel);
    bindSlider(kIdInputLevel, field::InputLevel);
    if (auto* boost = item<QCheckBox>(kIdInputBoost)) {
        connect(boost, &QCheckBox::clicked, this, [this](bool checked) {
            writeNumber(m_record, field::InputBoost, checked ? 1 : 0);
            edited();
        });
    }
    m_filling = false;
    // Nothing is loaded by itself: the controls wait for Download.
    enableDataControls(false);
}

void CMainConfigPropertyPage::edited() {
    if (!m_filling)
        SetModified(true);
}

void CMainConfigPropertyPage::bindCombos() {
    if (auto* model = item<QComboBox>(kIdModel)) {
        for (int i = 0; i < model->count() && i < int(kModelValues.size()); ++i)
            model->setItemData(i, kModelValues[size_t(i)]);
        model->setCurrentIndex(-1);
        connect(model, &QComboBox::activated, this, [this, model](int index) {
            if (index < 0)
                return;
            const int value = model->itemData(index).toInt();
            if ((value & 0xFFFF) == readNumber(m_record, field::ModelId))
                return;
            // 65537 is split into model 1 (65537 & 0xFFFF) and producer 1 (65537 >> 16); the first
            // four items give producer 0.
            writeNumber(m_record, field::ModelId, value & 0xFFFF);
            writeNumber(m_record, field::ProducerId, (value >> 16) & 0xFFFF);
            edited();
        });
    }
    if (auto* codec = item<QComboBox>(kIdCodec)) {
        for (int i = 0; i < codec->count() && i < int(kCodecValues.size()); ++i)
            codec->setItemData(i, kCodecValues[size_t(i)]);
        // Sorting carries each item's data with its text, so the values must be attached before,
        // while the items still stand in template order.
        codec->model()->sort(0);  // a sorted list, in every language
        codec->setCurrentIndex(-1);
        connect(codec, &QComboBox::activated, this, [this, codec](int index) {
            if (index < 0)
                return;
            const int value = codec->itemData(index).toInt();
            if (value == readNumber(m_record, field::Codec))
                return;
            writeNumber(m_record, field::Codec, value);
            edited();
        });
    }
}

// Ties an edit and its spin to a numeric field through one store function. The lambdas keep a
// reference to the field descriptor, so it must outlive the page; the constants of namespace field
// do.
void CMainConfigPropertyPage::bindNumber(int editId, int spinId, const MainConfigField& field, int lower,
                                         int upper) {
    auto* edit = item<QLineEdit>(editId);
    if (!edit)
        return;
    // Out of range is not stored: the gateway would restart on a value its field
    // cannot hold.
    auto store = [this, &field, lower, upper](std::int64_t value) {
        // Also skips the steps of typing: on the way to 8080 in a port field, 8, 80 and 808 are
        // below 1024 and the record keeps its old port.
        if (value < lower || value > upper)
            return;
        writeNumber(m_record, field, value);
        edited();
    };
    connect(edit, &QLineEdit::textEdited, this, [store](const QString& text) {
        if (const auto value = readTyped(text))
            store(*value);
    });
    // A number left outside the range is brought into it, as the spin would step it.
    connect(edit, &QLineEdit::editingFinished, this, [edit, store, lower, upper] {
        // setText clears the modified mark, so a number that fill showed outside the range stays
        // as the gateway sent it, and the corrected text below is not handled twice.
        if (!edit->isModified())
            return;
        const auto value = readTyped(edit->text());
        if (!value || (*value >= lower && *value <= upper))
            return;
        const std::int64_t clamped = std::clamp<std::int64_t>(*value, lower, upper);
        edit->setText(QString::number(clamped));
        store(clamped);
    });
    if (auto* spin = item<CUpDownControl>(spinId)) {
        spin->SetRange(lower, upper);
        connect(spin, &CUpDownControl::positionChanged, this, [store](int pos) { store(pos); });
    }
    edit->clear();  // the range's first number is no value of the gateway's
}

// Stores each value the infinity rule reports outside filling, but marks the page only when the
// rule passes it as modified. The spin needs no connection of its own, since its steps change the
// edit.
void CMainConfigPropertyPage::bindUnlimited(int editId, int spinId, const MainConfigField& field) {
    auto* edit = item<QLineEdit>(editId);
    if (!edit)
        return;
    // The rule runs on every change, set or typed, the spin's own included; while
    // filling it only shows.
    orca::bindInfinityRule(*edit, [this, &field](int value, bool modified) {
        if (m_filling)
            return;
        writeNumber(m_record, field, value);
        if (modified)
            edited();
    });
    if (auto* spin = item<CUpDownControl>(spinId))
        spin->SetRange(int(kUnlimitedRange.lower), int(kUnlimitedRange.upper));
}

void CMainConfigPropertyPage::bindAddress(int editId, const MainConfigField& field) {
    auto* edit = item<QLineEdit>(editId);
    if (!edit)
        return;
    connect(edit, &QLineEdit::textEdited, this, [this, &field](const QString& text) {
        if (!isCompleteAddress(text))
            return;
        if (writeText(m_record, field, text, 15))
            edited();
    });
}

// Ties a slider of 17 positions to a level field. A drag is stored once, on release, because
// valueChanged is ignored while the handle is held down.
void CMainConfigPropertyPage::bindSlider(int sliderId, const MainConfigField& field) {
    auto* slider = item<QSlider>(sliderId);
    if (!slider)
        return;
    slider->setRange(0, kSliderSteps);
    auto commit = [this, slider, &field] {
        if (m_filling)
            return;
        const std::int64_t value = std::int64_t(slider->value()) * kSliderScale;
        const std::int64_t stored = readNumber(m_record, field);
        // fill shows a level v at (v + 1) / 8, so 63 and 64 both stand at 8, which reads back as
        // 64. Either counts as unchanged, and a 63 is not rewritten just because the slider was
        // touched.
        if (value == stored || value == stored + 1)
            return;
        writeNumber(m_record, field, std::min(value, kMaxLevel));
        edited();
    };
    connect(slider, &QSlider::sliderReleased, this, commit);
    // A move by keyboard or wheel has no release: it counts as one.
    connect(slider, &QSlider::valueChanged, this, [slider, commit](int) {
        if (!slider->isSliderDown())
            commit();
    });
}

// Switches the direct children that carry a control id. Download is left out because it must stay
// usable while nothing is loaded; beginWork and the end handlers switch it.
void CMainConfigPropertyPage::enableDataControls(bool enable) {
    for (QObject* child : children()) {
        auto* control = qobject_cast<QWidget*>(child);
        const int id = control ? GetControlId(control) : 0;
        if (id == 0 || id == kIdDownload || id == kIdAudioGroup)
            continue;
        control->setEnabled(enable);
    }
}

// Shows the record in the controls. Without m_filling the setters' change signals would reach the
// slider and infinity rules, which would write into the record and mark the page.
void CMainConfigPropertyPage::fill() {
    m_filling = true;
    const std::pair<int, const MainConfigField*> addresses[] = {
        {kIdIpAddress, &field::IpAddress}, {kIdNetworkMask, &field::NetworkMask},
        {kIdDefaultGateway, &field::DefaultGateway}};
    for (const auto& [id, f] : addresses)
        if (auto* edit = item<QLineEdit>(id))
            edit->setText(readText(m_record, *f, 15));
    // Numbers show as read, also outside what the spins would step to.
    const std::pair<int, const MainConfigField*> numbers[] = {
        {kIdTcpPort, &field::TcpPort},         {kIdMaxConnections, &field::MaxConnections},
        {kIdVoipPort, &field::VoipPort},       {kIdMaxSendingTime, &field::MaxSendingTime},
        {kIdBufferSize, &field::BufferSize}};
    for (const auto& [id, f] : numbers)
        if (auto* edit = item<QLineEdit>(id))
            edit->setText(QString::number(readNumber(m_record, *f)));
    if (auto* boost = item<QCheckBox>(kIdInputBoost))
        boost->setChecked(readNumber(m_record, field::InputBoost) == 1);
    const std::pair<int, const MainConfigField*> sliders[] = {{kIdInputLevel, &field::InputLevel},
                                                              {kIdOutputLevel, &field::OutputLevel}};
    // The + 1 puts the top level on the top step: 127 gives 128 / 8 = 16, where 127 / 8 would stop
    // at 15. The clamp holds levels outside 0 to 127 at the ends, so 200 shows as 16.
    for (const auto& [id, f] : sliders)
        if (auto* slider = item<QSlider>(id))
            slider->setValue(int(std::clamp<std::int64_t>((readNumber(m_record, *f) + 1) / kSliderScale, 0,
                                                          kSliderSteps)));
    if (auto* name = item<QLineEdit>(kIdDeviceName))
        name->setText(readText(m_record, field::DeviceName));
    if (auto* model = item<QComboBox>(kIdModel))
        model->setCurrentIndex(selectByValue(*model, 0xFFFF, int(readNumber(m_record, field::ModelId))));
    if (auto* codec = item<QComboBox>(kIdCodec))
        codec->setCurrentIndex(selectByValue(*codec, -1, int(readNumber(m_record, field::Codec))));
    m_filling = false;
}

void CMainConfigPropertyPage::onDownload() {
    // The button is disabled only when the posted onLoadBegin runs; until then this test turns a
    // second click away.
    if (IsWorking())
        return;
    if (IsModified() && !AskToLoseChanges(kLoseChangesText))
        return;
    startLoad();
}

void CMainConfigPropertyPage::startLoad() {
    CServerConnection* connection = &Connection();
    // The casts in the posted calls hold because the handle passed to the work is that of this
    // page, which is of this class.
    StartWorker([connection](std::uint64_t handle, std::stop_token stop) {
        Post(handle, [](CAdminPropertyPage& page) { static_cast<CMainConfigPropertyPage&>(page).onLoadBegin(); });
        const auto result = connection->getMainConfig();
        // False after a refusal, after the wait of 30000 ms by default, or when a stop is
        // requested; onLoadEnd then ignores the record it is given.
        const bool loaded = awaitCommand(*result, stop);
        Post(handle, [loaded, record = result->data()](CAdminPropertyPage& page) {
            static_cast<CMainConfigPropertyPage&>(page).onLoadEnd(loaded, record);
        });
    });
}

// Starts a save without blocking the dialog: the question comes from a timer, after Apply has
// returned. A page on show asks at once, a hidden one after a pause of 600 ms by default.
void CMainConfigPropertyPage::Apply() {
    if (IsWorking())
        return;
    if (IsActive()) {
        QTimer::singleShot(0, this, &CMainConfigPropertyPage::askAndSave);
        return;
    }
    // Apply ran on another page, whose own work may take the link first.
    QTimer::singleShot(AdminTimings::hiddenSavePauseMs.load(), this, [this] {
        if (IsRetired())
            return;
        // A link in use means that this save is given up; the modified mark is set so that Apply
        // can be tried again.
        if (Connection().isBusy()) {
            SetModified(true);
            Tell(kSaveFailed, QMessageBox::Critical);
            return;
        }
        askAndSave();
    });
}

void CMainConfigPropertyPage::askAndSave() {
    // Tested again because both can have changed since Apply set the timer.
    if (IsWorking() || IsRetired())
        return;
    Prompt::Message question;
    question.text = GetNoxModule().LoadLangString(kRestartQuestion);
    question.caption = GetNoxModule().LoadLangString(kAppTitle);
    question.icon = QMessageBox::Question;
    question.buttons = QMessageBox::Yes | QMessageBox::No;
    if (GetPrompt().ShowMessage(this, question) != QMessageBox::Yes) {
        // Any answer but Yes keeps the edits in the record and the page marked, so that they can
        // still be saved.
        SetModified(true);
        return;
    }
    startSave();
}

void CMainConfigPropertyPage::startSave() {
    CServerConnection* connection = &Connection();
    // The record is copied here, on the UI thread, so the worker sends one fixed state and shares
    // nothing with later edits.
    StartWorker([connection, record = m_record](std::uint64_t handle, std::stop_token stop) {
        Post(handle, [](CAdminPropertyPage& page) { static_cast<CMainConfigPropertyPage&>(page).onSaveBegin(); });
        const auto result = connection->saveMainConfig(record);
        const bool saved = awaitCommand(*result, stop);
        Post(handle, [saved](CAdminPropertyPage& page) {
            static_cast<CMainConfigPropertyPage&>(page).onSaveEnd(saved);
        });
        // The gateway restarts on the new configuration; after a refusal or a failure
        // the link stays, so that Apply can send it again.
        if (saved)
            connection->disconnect();
    });
}

void CMainConfigPropertyPage::onLoadBegin() { beginWork(WM_PAGE_LOAD_BEGIN); }

// Runs after onLoadBegin, since the worker queued them in that order. A failed load keeps the old
// record and the shown texts but leaves the data controls disabled.
void CMainConfigPropertyPage::onLoadEnd(bool loaded, const nox::MainConfig& record) {
    if (auto* download = GetDlgItem(kIdDownload))
        download->setEnabled(true);
    PostToDialog(WM_PAGE_LOAD_END);
    m_valid = loaded;
    if (loaded) {
        m_record = record;
        fill();
    }
    enableDataControls(loaded);
    SetModified(false);
}

void CMainConfigPropertyPage::onSaveBegin() { beginWork(WM_PAGE_SAVE_BEGIN); }

// Common start of loading and saving: locks Download and the fields, so that neither a second
// download nor an edit comes between until the end handler runs.
void CMainConfigPropertyPage::beginWork(PageMessage message) {
    if (auto* download = GetDlgItem(kIdDownload))
        download->setEnabled(false);
    PostToDialog(message);
    enableDataControls(false);
}

// The fields open again after a failure too, since the record still holds the edits; the page
// stays marked so that Apply can send them again.
void CMainConfigPropertyPage::onSaveEnd(bool saved) {
    if (auto* download = GetDlgItem(kIdDownload))
        download->setEnabled(true);
    PostToDialog(WM_PAGE_SAVE_END, saved ? 1 : 0);
    enableDataControls(true);
    m_valid = saved;
    if (saved) {
        SetModified(false);
        return;
    }
    SetModified(true);
    Tell(kSaveFailed, QMessageBox::Critical);
}

}  // namespace orca::admin
