#pragma once
// Input of an IPv4 address in dotted-quad form: four whole numbers from 0 to
// 255. "300.1.1.1" is no address and cannot be typed; "10.0" is on its way to one.

#include <QValidator>

class CDottedQuadValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};
