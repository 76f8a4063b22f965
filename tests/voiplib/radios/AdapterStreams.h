#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "FakeRadioLink.h"
#include "nox/RadioProperties.h"
#include "radios/RadioManager.h"

namespace nox::test {

inline RadioProperties makeProperties(std::initializer_list<std::pair<RadioProperty, RadioPropertyValue>> entries) {
    RadioProperties set;
    for (const auto& [key, value] : entries) {
        set.setValue(key, value);
    }
    return set;
}

/// What a serial decode gives: the string properties, and DisplayUpdated when any.
inline RadioProperties decoded(std::initializer_list<std::pair<RadioProperty, std::string>> strings) {
    RadioProperties set;
    for (const auto& [key, value] : strings) {
        set.setValue(key, value);
    }
    if (strings.size() > 0) {
        set.setValue(RadioProperty::DisplayUpdated, true);
    }
    return set;
}

/// A notice of serial bytes and the accumulated properties after it.
struct Step {
    Bytes bytes;
    RadioProperties after;
};

/// Hands the adapter one serial notice a step and checks the link's set after each.
inline void feedSteps(RadioManager& adapter, const FakeRadioLink& link, const std::vector<Step>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "notice " << i);
        EXPECT_TRUE(adapter.processPacket(serialNotice(steps[i].bytes)));
        EXPECT_EQ(link.properties, steps[i].after);
    }
}

}  // namespace nox::test
