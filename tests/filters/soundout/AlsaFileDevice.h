#pragma once

// ALSA devices that write what they play to a file, for tests that check the
// sound output sample by sample without a sound card.

#include <filesystem>
#include <string>

namespace nox::test {

/// A temporary folder with an ALSA configuration that adds the device
/// "noxtestfile" on top of ALSA's own list (so "null" stays known). Made before
/// ALSA first reads its configuration in the process; the folder goes with it.
class AlsaFileDevices {
public:
    explicit AlsaFileDevices(const std::string& prefix);
    ~AlsaFileDevices();
    AlsaFileDevices(const AlsaFileDevices&) = delete;
    AlsaFileDevices& operator=(const AlsaFileDevices&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    /// The device name that plays into `file`, raw samples as they come.
    static std::string device(const std::filesystem::path& file);

private:
    std::filesystem::path dir_;
};

}  // namespace nox::test
