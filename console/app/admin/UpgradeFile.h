#pragma once
// Firmware upgrade files: a 20-byte head (magic, format version, firmware version and
// build), four section sizes, then the image. Read with explicit little-endian code;
// every length is checked in 64-bit arithmetic before anything is allocated or sent.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "nox/Records.h"

class QIODevice;

namespace orca::admin {

/// The head and the section sizes as the file holds them.
struct UpgradeFileHead {
    nox::FlashUpgradeFileHeader header;
    std::array<std::int32_t, 4> sectionSize{};

    /// The image's length: the sizes, each below 1 counted as 0.
    std::uint64_t imageSize() const;
    /// The sizes as the upgrade takes them: each below 1 as 0, the file's own rule.
    std::array<std::int32_t, 4> upgradeSizes() const;
};

struct UpgradeFileFormat {
    static constexpr std::array<char, 8> kMagic{'N', 'o', 'x', 'O', 'r', 'c', 'a', '\0'};
    static constexpr std::int32_t kMinimumVersion = 2;
    static constexpr std::size_t kHeaderBytes = 20;
    static constexpr std::size_t kSizesBytes = 16;
    static constexpr std::size_t kHeadBytes = kHeaderBytes + kSizesBytes;
    /// A file of this length or more is never valid.
    static constexpr std::uint64_t kLengthLimit = std::uint64_t{1} << 32;
};

/// The head from the file's first 36 bytes; nullopt for fewer.
std::optional<UpgradeFileHead> decodeUpgradeHead(std::span<const std::uint8_t> bytes);

/// Whether a file of `fileLength` bytes with this head is a valid upgrade: the magic,
/// a format version of at least 2, and a length of exactly 36 + the image's size,
/// below 4 GiB.
bool isValidUpgrade(const UpgradeFileHead& head, std::uint64_t fileLength);

/// What reading a file's head found.
enum class UpgradeHeadStatus {
    Valid,
    Unreadable,  ///< the head or the sizes are short
    Corrupted,   ///< wrong length, magic or version
};

/// Reads the head from the start of `file` and checks it against `fileLength`.
UpgradeHeadStatus readUpgradeHead(QIODevice& file, std::uint64_t fileLength, UpgradeFileHead& head);

/// Reads the image that follows the head: exactly `size` bytes, or nullopt (short, or
/// more than can be allocated).
std::optional<std::vector<std::uint8_t>> readUpgradeImage(QIODevice& file, std::uint64_t size);

}  // namespace orca::admin
