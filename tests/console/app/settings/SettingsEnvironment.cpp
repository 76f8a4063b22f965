// Settings of the installation (QSettings) in a folder of the test's own, chosen before
// anything reads one: Qt takes the folder once per process.
#include <QTemporaryDir>

#include <cstdlib>

namespace {

struct ConfigHome {
    ConfigHome() {
        if (dir.isValid()) setenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit().constData(), 1);
    }
    QTemporaryDir dir;
};

const ConfigHome configHome;

}  // namespace
