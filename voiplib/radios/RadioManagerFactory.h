#pragma once

#include <cstdint>
#include <memory>

#include "nox/RadioLink.h"
#include "nox/ReturnValue.h"
#include "radios/RadioManager.h"

namespace nox {

/// The adapter of a radio model id (a RadioType number), or null for an id that
/// names no model or when the adapter could not be made.
std::unique_ptr<RadioManager> createRadioManager(std::uint16_t modelId, RadioLink& link) noexcept;

/// Replaces `adapter` by the adapter of the model id: the old one goes first, so an
/// unknown id leaves none. (Done, NoState) when an adapter now exists, else
/// (Error, NoState).
ReturnValue replaceRadioManager(std::unique_ptr<RadioManager>& adapter, std::uint16_t modelId,
                                RadioLink& link) noexcept;

}  // namespace nox
