#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

namespace orca::test {

/// A resource tree of a test's own, written file by file under a temporary folder.
class ResourceTree {
public:
    ResourceTree() { EXPECT_TRUE(dir_.isValid()); }
    QString root() const { return dir_.path(); }

    /// Writes `bytes` to <root>/<relative>, making the folders on the way.
    void write(const QString& relative, const QByteArray& bytes) const {
        const QString path = dir_.filePath(relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

private:
    QTemporaryDir dir_;
};

/// The widget as it looks: rendered offscreen into an image at device pixel ratio 1.
inline QImage grab(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

/// Saves a grab for a person to look at when NOX_GRAB_DIR is set.
inline void keepGrab(const QImage& image, const QString& name) {
    const QString dir = qEnvironmentVariable("NOX_GRAB_DIR");
    if (!dir.isEmpty()) image.save(dir + u'/' + name + QStringLiteral(".png"));
}

/// Runs `drive` on the modal window once the event loop of the modal run is up, so a
/// test can answer a dialog that its code under test runs with exec().
inline void whenModal(std::function<void(QWidget*)> drive) {
    QTimer::singleShot(0, [drive = std::move(drive)] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        drive(modal);
    });
}

}  // namespace orca::test
