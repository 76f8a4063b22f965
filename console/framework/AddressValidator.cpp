/*
 * Judges an address while it is typed: a wrong part rejects it at once, a missing one only leaves
 * it unfinished.
 */
#include "AddressValidator.h"

#include <QStringList>

QValidator::State CDottedQuadValidator::validate(QString& input, int&) const {
    const QStringList parts = input.split(u'.');
    if (parts.size() > 4)
        return Invalid;
    bool complete = parts.size() == 4;
    for (const QString& part : parts) {
        if (part.isEmpty()) {
            // "10." splits into "10" and an empty part, so it stays Intermediate.
            complete = false;
            continue;
        }
        // Three digits at most also keeps toInt from overflowing.
        if (part.size() > 3)
            return Invalid;
        for (QChar c : part)
            if (c < u'0' || c > u'9')
                return Invalid;
        if (part.toInt() > 255)
            return Invalid;
    }
    return complete ? Acceptable : Intermediate;
}
