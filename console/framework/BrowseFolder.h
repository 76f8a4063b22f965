#pragma once

#include <QFileDialog>
#include <QString>

/// A folder picker: Qt's own (not the desktop's) file dialog, folders only.
class CBrowseFolder {
public:
    /// Option bit: the operator cannot make new folders.
    static constexpr int kNoNewFolder = 1;
    static constexpr int kOk = 1;
    static constexpr int kCancel = 2;

    CBrowseFolder(QWidget* parent, const QString& title, int options = 0);

    /// kOk when the operator chose an existing folder, kCancel otherwise.
    int DoModal();
    QString GetFolderPath() const { return path_; }
    QFileDialog& Dialog() { return dialog_; }

private:
    QFileDialog dialog_;
    QString path_;
};
