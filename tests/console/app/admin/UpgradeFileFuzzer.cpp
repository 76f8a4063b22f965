// libFuzzer target of the firmware upgrade files the upgrade page reads.
//
// Input: the bytes of a file. A head that reads is checked against the file's length;
// a valid one promises exactly the bytes that follow it, each size below 1 counted as
// 0 and none sent negative, and its image then reads whole, never more or less.
#include "admin/UpgradeFile.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orca::admin;
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    UpgradeFileHead head;
    const UpgradeHeadStatus status = readUpgradeHead(file, size, head);
    if (status == UpgradeHeadStatus::Unreadable) {
        if (size >= UpgradeFileFormat::kHeadBytes) std::abort();
        return 0;
    }
    if (status != UpgradeHeadStatus::Valid) return 0;
    if (UpgradeFileFormat::kHeadBytes + head.imageSize() != size) std::abort();
    std::uint64_t sum = 0;
    for (const std::int32_t s : head.upgradeSizes()) {
        if (s < 0) std::abort();
        sum += std::uint64_t(s);
    }
    if (sum != head.imageSize()) std::abort();
    const auto image = readUpgradeImage(file, head.imageSize());
    if (!image || image->size() != head.imageSize()) std::abort();
    if (readUpgradeImage(file, 1)) std::abort();
    return 0;
}
