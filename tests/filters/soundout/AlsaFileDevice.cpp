/*
 * Writes an ALSA configuration into a folder named after the process id and sets ALSA_CONFIG_PATH
 * to ALSA's own file followed by this one, so the new device adds to the standard ones.
 */
#include "AlsaFileDevice.h"

#include <alsa/asoundlib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace nox::test {

namespace {

// The file plugin writes the samples to FILE and passes them on to the null device, which needs no
// hardware.
constexpr const char* kFileDeviceConfig = R"(pcm.noxtestfile {
    @args [ FILE ]
    @args.FILE { type string }
    type file
    slave.pcm "null"
    file $FILE
    format "raw"
}
)";

}  // namespace

AlsaFileDevices::AlsaFileDevices(const std::string& prefix)
    : dir_(std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(dir_);
    const std::filesystem::path config = dir_ / "asound.conf";
    std::ofstream(config) << kFileDeviceConfig;
    const std::string path = std::string(snd_config_topdir()) + "/alsa.conf:" + config.string();
    setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
}

AlsaFileDevices::~AlsaFileDevices() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(dir_, ignored);
}

std::string AlsaFileDevices::device(const std::filesystem::path& file) {
    return "noxtestfile:FILE=\"" + file.string() + "\"";
}

}  // namespace nox::test
