/*
 * Puts the version into the placeholder of the label's own text, keeps the window on top and
 * centres it on the primary screen, leaving its position alone if there is none.
 */
#include "AboutDialog.h"

#include "NoxModule.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

bool CAboutDialog::OnInitDialog() {
    if (auto* version = qobject_cast<QLabel*>(GetDlgItem(kVersionText)))
        version->setText(version->text().arg(CNoxModule::GetVersionString()));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->geometry().center());
        move(frame.topLeft());
    }
    return true;
}
