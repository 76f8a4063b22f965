/*
 * Passes lock, unlock and try_lock straight on to the object's mutex.
 */
#include "nox/CriticalSection.h"

void CriticalSection::lock() { mutex_.lock(); }

void CriticalSection::unlock() { mutex_.unlock(); }

bool CriticalSection::try_lock() { return mutex_.try_lock(); }

void CriticalSection::release() {}
