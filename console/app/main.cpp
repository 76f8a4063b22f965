// orca-link: the dispatcher console.

#include "program/AudioEnvironment.h"
#include "program/OrcaApp.h"

#include <QApplication>
#include <QProcessEnvironment>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Done before COrcaApp is constructed, so the audio devices derived from the environment are
    // already set when the application's own start-up begins.
    nox::setAudioDevices(orca::app::audioDevicesFromEnvironment(QProcessEnvironment::systemEnvironment(),
                                                                nox::audioDevices()));
    COrcaApp app(QApplication::arguments());
    return app.Run();
}
