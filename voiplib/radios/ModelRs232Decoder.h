#pragma once

#include "nox/RadioType.h"
#include "radios/Rs232Decoder.h"

namespace nox {

/// The serial decoder of one radio model: its pattern table, built once per decoder.
template <RadioType Type, Rs232Decoder::Patterns (*PatternsInit)()>
class ModelRs232Decoder final : public Rs232Decoder {
public:
    ModelRs232Decoder() : Rs232Decoder(PatternsInit()) {}

    static constexpr RadioType getRadioType() noexcept { return Type; }
};

}  // namespace nox
