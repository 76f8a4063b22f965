/*
 * Fills a whole buffer by repeating the stream's bounded read until the last byte lands or a read
 * ends with another status.
 */
#include "link/ByteStream.h"

#include <algorithm>

#include "link/SocketWait.h"

namespace nox {

ReadResult ByteStream::readExactly(std::span<std::byte> buffer, std::chrono::milliseconds timeout) {
    const auto deadline = SteadyClock::now() + timeout;
    std::size_t done = 0;
    while (done < buffer.size()) {
        // Rounded up, so 0.4 ms left still waits 1 ms.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
        const ReadResult part = read(buffer.subspan(done), std::max(left, std::chrono::milliseconds{0}));
        done += part.bytes;
        if (part.status != IoStatus::Ok) return {part.status, done};
    }
    return {IoStatus::Ok, done};
}

}  // namespace nox
