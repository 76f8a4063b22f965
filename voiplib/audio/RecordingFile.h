#pragma once

// Recording files as the library creates them: never over a file or a link that is
// already there. A name that is taken gives way to the next numbered one.

#include <cstddef>
#include <cstdint>
#include <string>

namespace nox::audio {

/// Names tried after a taken one before the recording gives up.
inline constexpr int kMaxNumberedNames = 1000;

/// `name` with `number` before its extension: "rec.wav", 2 → "rec-2.wav"; number 0
/// is the name itself.
inline std::string numberedName(const std::string& name, int number) {
    if (number <= 0) return name;
    const std::size_t slash = name.find_last_of('/');
    const std::size_t dot = name.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const std::size_t cut = hasExtension ? dot : name.size();
    return name.substr(0, cut) + "-" + std::to_string(number) + name.substr(cut);
}

struct CreatedFile {
    int fd = -1;  ///< open for writing; -1 when no file could be created
    std::string name;
};

/// Creates the first free name of `name` numbered from `number` upward (a file or a
/// link at a name counts as taken), and leaves `number` at the one it used.
CreatedFile createRecordingFile(const std::string& name, int& number);

/// Sets the RIFF and data sizes of the WAV file open (read and write) on `fd` from its
/// length, so that a recording whose writer could not finish its header still reads
/// whole. The bytes of audio in it; -1 when the file does not begin as a WAV file
/// with a data chunk.
std::int64_t completeWavSizes(int fd);

/// Closes a file made by createRecordingFile, its WAV sizes set first; removes it
/// when it holds nothing (no bytes, or a WAV header without audio) and the name
/// still holds that very file.
void closeRecordingFile(const CreatedFile& file);

}  // namespace nox::audio
