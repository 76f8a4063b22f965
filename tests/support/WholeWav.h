#pragma once

// Whether a recording is a whole WAV file: its RIFF header was completed when the file
// was closed, so every player reads all of it.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace nox::test {

/// Empty for a whole WAV file of more than `minDataBytes` bytes of audio, else what is wrong.
inline std::string wholeWavProblem(const std::filesystem::path& file, std::size_t minDataBytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return "cannot be read";
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 44 + minDataBytes) return "only " + std::to_string(bytes.size()) + " bytes";
    if (std::string(bytes.data(), 4) != "RIFF" || std::string(bytes.data() + 8, 4) != "WAVE") return "no RIFF WAVE header";
    std::uint32_t riffSize = 0;
    std::memcpy(&riffSize, bytes.data() + 4, 4);
    if (riffSize + 8u != bytes.size()) return "the header was not completed";
    return {};
}

}  // namespace nox::test
