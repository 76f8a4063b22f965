#include "audio/RecordingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace nox::audio {

CreatedFile createRecordingFile(const std::string& name, int& number) {
    if (name.empty()) return {};
    for (int tries = 0; tries < kMaxNumberedNames; ++tries, ++number) {
        const std::string candidate = numberedName(name, number);
        // Read as well as written: the sizes of an unfinished header are set from
        // what the file holds.
        const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) return {fd, candidate};
        // A file or a link at the name is not ours to touch; anything else (no
        // folder, no right to write there) holds for every name.
        if (errno != EEXIST && errno != ELOOP) return {};
    }
    return {};
}

namespace {

constexpr std::size_t kChunkHead = 8;
/// Chunks looked at before the data chunk; a WAV writer puts a few at most.
constexpr int kMaxChunks = 16;

std::uint32_t readLe32(const unsigned char* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

bool writeLe32(int fd, std::uint64_t value, off_t at) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    return ::pwrite(fd, bytes, sizeof(bytes), at) == static_cast<ssize_t>(sizeof(bytes));
}

}  // namespace

std::int64_t completeWavSizes(int fd) {
    struct stat file {};
    if (::fstat(fd, &file) != 0) return -1;
    const std::uint64_t length = static_cast<std::uint64_t>(file.st_size);
    unsigned char head[12];
    if (length < sizeof(head) + kChunkHead || length > 0xFFFFFFFFull ||
        ::pread(fd, head, sizeof(head), 0) != static_cast<ssize_t>(sizeof(head)) ||
        std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) {
        return -1;
    }
    std::uint64_t at = sizeof(head);
    for (int chunk = 0; chunk < kMaxChunks && at + kChunkHead <= length; ++chunk) {
        unsigned char chunkHead[kChunkHead];
        if (::pread(fd, chunkHead, sizeof(chunkHead), static_cast<off_t>(at)) != static_cast<ssize_t>(kChunkHead)) {
            return -1;
        }
        if (std::memcmp(chunkHead, "data", 4) == 0) {
            const std::uint64_t audio = length - at - kChunkHead;
            const bool set = writeLe32(fd, length - 8, 4) && writeLe32(fd, audio, static_cast<off_t>(at + 4));
            return set ? static_cast<std::int64_t>(audio) : -1;
        }
        const std::uint64_t size = readLe32(chunkHead + 4);
        at += kChunkHead + size + (size & 1);
    }
    return -1;
}

void closeRecordingFile(const CreatedFile& file) {
    if (file.fd < 0) return;
    // A recording that never got audio is only a header, and one without a format
    // when its writer never saw a stream: nothing to keep.
    const std::int64_t audio = completeWavSizes(file.fd);
    struct stat written {};
    const bool empty = ::fstat(file.fd, &written) == 0 && (written.st_size == 0 || audio == 0);
    struct stat now {};
    if (empty && ::lstat(file.name.c_str(), &now) == 0 && now.st_dev == written.st_dev &&
        now.st_ino == written.st_ino) {
        ::unlink(file.name.c_str());
    }
    ::close(file.fd);
}

}  // namespace nox::audio
