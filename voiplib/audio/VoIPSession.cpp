#include "nox/VoIPSession.h"

#include "nox/VoIPPackage.h"

namespace nox {

VoIPPackage::~VoIPPackage() = default;

// Out of line, so that a package is always freed by the library's own code.
void VoIPPackage::destroy() { delete this; }

VoIPSession::~VoIPSession() = default;

void VoIPSession::setDataType(const VoIPDataType& type) { dataType_ = type; }

const VoIPDataType& VoIPSession::getDataType() const { return dataType_; }

}  // namespace nox
