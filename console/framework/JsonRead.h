#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QStringList>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace orca::json {

/// A whole number within [lo, hi]; a fraction, a string or anything out of range is
/// no number.
inline std::optional<int> toInt(const QJsonValue& v, int lo = std::numeric_limits<int>::min(),
                                int hi = std::numeric_limits<int>::max()) {
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d) || std::floor(d) != d || d < lo || d > hi) return std::nullopt;
    return static_cast<int>(d);
}

/// An array of exactly n whole numbers within [lo, hi].
inline std::optional<std::vector<int>> toInts(const QJsonValue& v, qsizetype n, int lo, int hi) {
    if (!v.isArray() || v.toArray().size() != n) return std::nullopt;
    std::vector<int> out;
    for (const QJsonValue& e : v.toArray()) {
        const auto i = toInt(e, lo, hi);
        if (!i) return std::nullopt;
        out.push_back(*i);
    }
    return out;
}

/// An array of strings; anything else is no list.
inline std::optional<QStringList> toStrings(const QJsonValue& v) {
    if (!v.isArray()) return std::nullopt;
    QStringList out;
    for (const QJsonValue& e : v.toArray()) {
        if (!e.isString()) return std::nullopt;
        out << e.toString();
    }
    return out;
}

/// A decimal key of a JSON table ("141"), as the tables write ids: digits only.
inline std::optional<int> keyToInt(const QString& key) {
    if (key.isEmpty() || key.size() > 10) return std::nullopt;
    long long n = 0;
    for (QChar c : key) {
        if (c < u'0' || c > u'9') return std::nullopt;
        n = n * 10 + (c.unicode() - u'0');
    }
    if (n > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(n);
}

}  // namespace orca::json
