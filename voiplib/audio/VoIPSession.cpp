#include "nox/VoIPSession.h"

#include "nox/VoIPPackage.h"

namespace nox {

VoIPPackage::~VoIPPackage() = default;

// Out of line, so that a package is always freed by the library's own code.
void VoIPPackage::destroy() { delete this; }

VoIPSession::~VoIPSession() = default;

void VoIPSession::setDataType(const VoIPDataType& type) { dataType_ = type; }

const VoIPDataType& VoIPSession::getDataType() const { return dataType_; }

void VoIPSession::setArrivalNotice(ArrivalNotice notice, void* context) {
    std::lock_guard lock(noticeMutex_);
    if (!notice && context != noticeContext_) return;
    notice_ = notice;
    noticeContext_ = notice ? context : nullptr;
}

void VoIPSession::noticeArrival() {
    std::lock_guard lock(noticeMutex_);
    if (notice_) notice_(noticeContext_);
}

}  // namespace nox
