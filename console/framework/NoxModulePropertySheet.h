#pragma once
// The platform-style property sheet: pages from templates in the UI language
// as the tabs of one dialog, with OK and Cancel.

#include "DialogTemplate.h"
#include "ResourceKey.h"

#include <QDialog>
#include <QWidget>

#include <optional>

class QTabWidget;

class CNoxModulePropertyPage : public QWidget {
    Q_OBJECT
public:
    /// The page of template `templateKey`; a caption string ID other than 0 names
    /// the tab, the header IDs give the header title and subtitle.
    explicit CNoxModulePropertyPage(orca::ResourceKey templateKey, int captionId = 0, int headerTitleId = 0,
                                    int headerSubtitleId = 0);

    /// Builds the controls and runs OnInitDialog; false (end code -1) when the
    /// template is in no language.
    bool Create(QWidget* parent);
    QWidget* GetDlgItem(int id) const;
    const QString& Caption() const { return m_caption; }
    const QString& HeaderTitle() const { return m_headerTitle; }
    const QString& HeaderSubtitle() const { return m_headerSubtitle; }
    int EndCode() const { return m_endCode; }

protected:
    virtual bool OnInitDialog() { return true; }

private:
    std::optional<orca::DialogTemplate> m_template;
    QString m_caption;
    QString m_headerTitle;
    QString m_headerSubtitle;
    int m_endCode = 0;
};

class CNoxModulePropertySheet : public QDialog {
    Q_OBJECT
public:
    /// A sheet titled by string `captionId`.
    explicit CNoxModulePropertySheet(int captionId, QWidget* parent = nullptr);
    CNoxModulePropertySheet(const QString& caption, QWidget* parent);

    /// Adds a page as a tab, built at once; false when its template is missing.
    bool AddPage(CNoxModulePropertyPage* page);
    QTabWidget* TabControl() const { return m_tabs; }
    /// Runs modally: 1 for OK, 2 for Cancel or Esc.
    int DoModal();
    void reject() override { done(2); }
    void accept() override { done(1); }

protected:
    /// Called once, before the first run, with the sheet's tab control.
    virtual void OnInitTabControl(QTabWidget*) {}

private:
    void setUp();

    QTabWidget* m_tabs = nullptr;
    bool m_initialised = false;
};
