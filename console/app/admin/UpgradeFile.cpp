/*
 * Decodes and checks an upgrade file in two steps that share one device position: readUpgradeHead
 * consumes the first 36 bytes, and readUpgradeImage goes on from there. The image read must
 * therefore follow the head read on the same open device, with the size taken from the decoded
 * head. Both report failure by return value, and isValidUpgrade ties the section sizes to the
 * file's length before an image is read.
 */
#include "UpgradeFile.h"

#include <QIODevice>

#include <algorithm>
#include <new>

namespace orca::admin {

namespace {

// The caller guarantees that at + 3 is inside the span, as nothing is checked here. The low byte
// comes first: 02 01 00 00 gives 258.
std::uint32_t readU32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
           std::uint32_t(bytes[at + 3]) << 24;
}

std::uint16_t readU16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint16_t(bytes[at] | bytes[at + 1] << 8);
}

std::int32_t readI32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::int32_t>(readU32(bytes, at));
}

}  // namespace

std::uint64_t UpgradeFileHead::imageSize() const {
    nox::FlashUpgradeData data;
    data.sectionSize = sectionSize;
    return nox::imageSize(data);
}

// Sizes of 4096, -1, 0 and 512 come out as 4096, 0, 0 and 512.
std::array<std::int32_t, 4> UpgradeFileHead::upgradeSizes() const {
    std::array<std::int32_t, 4> sizes{};
    std::transform(sectionSize.begin(), sectionSize.end(), sizes.begin(),
                   [](std::int32_t size) { return std::max(size, 0); });
    return sizes;
}

std::optional<UpgradeFileHead> decodeUpgradeHead(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < UpgradeFileFormat::kHeadBytes)
        return std::nullopt;
    UpgradeFileHead head;
    std::copy_n(bytes.begin(), head.header.magic.size(), head.header.magic.begin());
    head.header.formatVersion = readI32(bytes, 8);
    head.header.firmwareMinor = readU16(bytes, 12);
    head.header.firmwareMajor = readU16(bytes, 14);
    head.header.buildNumber = readU32(bytes, 16);
    // The four sizes lie at offsets 20, 24, 28 and 32, so the last ends at byte 36, the length
    // checked above.
    for (std::size_t i = 0; i < head.sectionSize.size(); ++i)
        head.sectionSize[i] = readI32(bytes, UpgradeFileFormat::kHeaderBytes + 4 * i);
    return head;
}

// With section sizes adding up to 4608, only a file of exactly 4644 bytes passes; trailing bytes
// fail as surely as missing ones.
bool isValidUpgrade(const UpgradeFileHead& head, std::uint64_t fileLength) {
    return head.header.magic == UpgradeFileFormat::kMagic &&
           head.header.formatVersion >= UpgradeFileFormat::kMinimumVersion &&
           fileLength < UpgradeFileFormat::kLengthLimit &&
           fileLength == UpgradeFileFormat::kHeadBytes + head.imageSize();
}

// Leaves `head` untouched when Unreadable, but fills it when Corrupted.
UpgradeHeadStatus readUpgradeHead(QIODevice& file, std::uint64_t fileLength, UpgradeFileHead& head) {
    std::array<std::uint8_t, UpgradeFileFormat::kHeadBytes> bytes{};
    const qint64 got = file.read(reinterpret_cast<char*>(bytes.data()), qint64(bytes.size()));
    const std::optional<UpgradeFileHead> decoded =
        got < 0 ? std::nullopt : decodeUpgradeHead(std::span(bytes).first(std::size_t(got)));
    if (!decoded)
        return UpgradeHeadStatus::Unreadable;
    head = *decoded;
    return isValidUpgrade(head, fileLength) ? UpgradeHeadStatus::Valid : UpgradeHeadStatus::Corrupted;
}

std::optional<std::vector<std::uint8_t>> readUpgradeImage(QIODevice& file, std::uint64_t size) {
    if (size >= UpgradeFileFormat::kLengthLimit)
        return std::nullopt;
    std::vector<std::uint8_t> image;
    try {
        image.resize(std::size_t(size));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
    std::uint64_t done = 0;
    while (done < size) {
        const qint64 got = file.read(reinterpret_cast<char*>(image.data() + done), qint64(size - done));
        // A read may deliver less than asked, hence the loop; 0 here means the file ended before
        // `size` bytes arrived. A size of 0 skips the loop and gives an empty image, not nullopt.
        if (got <= 0)
            return std::nullopt;
        done += std::uint64_t(got);
    }
    return image;
}

}  // namespace orca::admin
