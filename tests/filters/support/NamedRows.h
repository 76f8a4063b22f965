#pragma once

// Table rows print as their names in gtest's messages. The tests bring it into
// the namespace of their rows (`using nox::test::PrintTo;`), where gtest looks.

#include <ostream>

namespace nox::test {

template <typename Row>
    requires requires(const Row& row) { row.name; }
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

}  // namespace nox::test
