/*
 * Moves numbers and texts between the raw bytes of the configuration record and the types the
 * console works with. The field descriptor gives position, width and sign. A caller must pair
 * numeric descriptors with the number functions and text ones with the text functions, as neither
 * pair checks this.
 */
#include "MainConfigFields.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "nox/Cp1250.h"

namespace orca::admin {

namespace {

std::uint8_t* at(nox::MainConfig& config, const MainConfigField& field) { return config.bytes.data() + field.offset; }
const std::uint8_t* at(const nox::MainConfig& config, const MainConfigField& field) {
    return config.bytes.data() + field.offset;
}

int textLimit(const MainConfigField& field, int limit) {
    return limit > 0 ? std::min(limit, field.width - 1) : field.width - 1;
}

}  // namespace

static_assert(sizeof(nox::MainConfig{}.bytes) == 202);
static_assert(field::ModelId.offset + field::ModelId.width == 174, "bytes 174 to 201 are not the console's");

std::int64_t readNumber(const nox::MainConfig& config, const MainConfigField& field) {
    const std::uint8_t* p = at(config, field);
    std::uint32_t raw = 0;
    // From the highest byte down: the stored bytes 0x90, 0x1F give 0x1F, then 0x1F90, which is
    // 8080.
    for (int i = field.width - 1; i >= 0; --i) raw = (raw << 8) | p[i];
    if (field.type == FieldType::Signed32) return static_cast<std::int32_t>(raw);
    return raw;
}

void writeNumber(nox::MainConfig& config, const MainConfigField& field, std::int64_t value) {
    auto raw = static_cast<std::uint32_t>(value);
    std::uint8_t* p = at(config, field);
    // Bytes beyond the width are dropped: 65537 in two bytes would be stored as 1.
    for (int i = 0; i < field.width; ++i, raw >>= 8) p[i] = static_cast<std::uint8_t>(raw & 0xFF);
}

QString readText(const nox::MainConfig& config, const MainConfigField& field, int limit) {
    const auto* p = reinterpret_cast<const char*>(at(config, field));
    const int max = textLimit(field, limit);
    // Without a zero the text ends at max, 15 bytes in a field of 16.
    const auto length = static_cast<std::size_t>(std::find(p, p + max, '\0') - p);
    return QString::fromStdString(nox::cp1250ToUtf8(std::string_view(p, length)));
}

bool writeText(nox::MainConfig& config, const MainConfigField& field, const QString& text, int limit) {
    std::string bytes = nox::utf8ToCp1250(text.toStdString());
    bytes.resize(std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(textLimit(field, limit))));
    std::string stored(static_cast<std::size_t>(field.width), '\0');
    std::copy(bytes.begin(), bytes.end(), stored.begin());
    std::uint8_t* p = at(config, field);
    // Compares the whole width, so stale bytes behind the terminator count as a change.
    if (std::memcmp(p, stored.data(), stored.size()) == 0) return false;
    std::memcpy(p, stored.data(), stored.size());
    return true;
}

}  // namespace orca::admin
