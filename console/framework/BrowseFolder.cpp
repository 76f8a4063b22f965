/*
 * Sets up a folders-only dialog once and, on each DoModal, runs it and keeps the chosen path.
 */
#include "BrowseFolder.h"

#include <QFileInfo>

CBrowseFolder::CBrowseFolder(QWidget* parent, const QString& title, int options) : dialog_(parent, title) {
    // The desktop's dialog cannot be driven offscreen, and ours looks the same everywhere.
    dialog_.setOption(QFileDialog::DontUseNativeDialog);
    dialog_.setFileMode(QFileDialog::Directory);
    dialog_.setOption(QFileDialog::ShowDirsOnly);
    dialog_.setOption(QFileDialog::ReadOnly, options & kNoNewFolder);
}

int CBrowseFolder::DoModal() {
    // A cancelled run must not leave the path of an earlier one.
    path_.clear();
    if (dialog_.exec() != QDialog::Accepted) return kCancel;
    const QStringList chosen = dialog_.selectedFiles();
    // Accepting something that is not an existing folder counts as cancelling.
    if (chosen.isEmpty() || !QFileInfo(chosen.front()).isDir()) return kCancel;
    path_ = chosen.front();
    return kOk;
}
