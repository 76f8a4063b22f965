#pragma once
// The first administration page: the gateway's main configuration (radio model,
// device name, network, TCP and VoIP settings, codec, buffer and audio levels), read
// by Download and written back by Apply, after which the gateway restarts.

#include <QPointer>

#include "AdminPropertyPage.h"
#include "nox/Records.h"

class QComboBox;
class QLineEdit;
class QSlider;
class CUpDownControl;

namespace orca::admin {

struct MainConfigField;

class CMainConfigPropertyPage : public CAdminPropertyPage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 160;
    static constexpr int kCaptionId = 152;
    static constexpr int kListIconId = 162;

    enum ControlId : int {
        kIdDownload = 1052,
        kIdModel = 1068,
        kIdDeviceName = 1066,
        kIdMaxSendingTime = 1091,
        kIdMaxSendingTimeSpin = 1060,
        kIdIpAddress = 1069,
        kIdNetworkMask = 1070,
        kIdDefaultGateway = 1071,
        kIdTcpPort = 1072,
        kIdTcpPortSpin = 1057,
        kIdMaxConnections = 1067,
        kIdMaxConnectionsSpin = 1058,
        kIdCodec = 1073,
        kIdVoipPort = 1074,
        kIdVoipPortSpin = 1056,
        kIdBufferSize = 1089,
        kIdBufferSizeSpin = 1059,
        kIdOutputLevel = 1116,
        kIdInputLevel = 1117,
        kIdInputBoost = 1118,
        kIdAudioGroup = 1092,
    };
    /// Strings of the page's questions and failure.
    static constexpr int kLoseChangesText = 2810;
    static constexpr int kRestartQuestion = 182;
    static constexpr int kSaveFailed = 183;

    explicit CMainConfigPropertyPage(CServerConnection& connection);

    void OnInitialUpdate() override;
    /// Asks the restart question (after the pause of a page that is not shown) and saves.
    void Apply() override;

    /// The record as loaded and edited.
    const nox::MainConfig& Record() const { return m_record; }
    /// Whether the last load or save succeeded.
    bool IsValid() const { return m_valid; }

private:
    void onDownload();
    void startLoad();
    void askAndSave();
    void startSave();
    /// The worker's messages, on the UI thread.
    void onLoadBegin();
    void onLoadEnd(bool loaded, const nox::MainConfig& record);
    void onSaveBegin();
    void onSaveEnd(bool saved);
    /// Download and the data controls off while the worker runs.
    void beginWork(PageMessage message);

    void enableDataControls(bool enable);
    void fill();
    void bindNumber(int editId, int spinId, const MainConfigField& field, int lower, int upper);
    void bindUnlimited(int editId, int spinId, const MainConfigField& field);
    void bindAddress(int editId, const MainConfigField& field);
    void bindSlider(int sliderId, const MainConfigField& field);
    void bindCombos();
    /// Marks the page modified for an edit of the administrator's.
    void edited();

    template <class T>
    T* item(int id) const;

    nox::MainConfig m_record{};
    bool m_valid = true;
    /// Set while the page writes its controls from the record: nothing it changes is
    /// an edit.
    bool m_filling = false;
};

}  // namespace orca::admin
