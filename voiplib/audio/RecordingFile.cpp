#include "audio/RecordingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace nox::audio {

CreatedFile createRecordingFile(const std::string& name, int& number) {
    if (name.empty()) return {};
    for (int tries = 0; tries < kMaxNumberedNames; ++tries, ++number) {
        const std::string candidate = numberedName(name, number);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) return {fd, candidate};
        // A file or a link at the name is not ours to touch; anything else (no
        // folder, no right to write there) holds for every name.
        if (errno != EEXIST && errno != ELOOP) return {};
    }
    return {};
}

void closeRecordingFile(const CreatedFile& file) {
    if (file.fd < 0) return;
    struct stat written {};
    const bool empty = ::fstat(file.fd, &written) == 0 && written.st_size == 0;
    struct stat now {};
    if (empty && ::lstat(file.name.c_str(), &now) == 0 && now.st_dev == written.st_dev &&
        now.st_ino == written.st_ino) {
        ::unlink(file.name.c_str());
    }
    ::close(file.fd);
}

}  // namespace nox::audio
