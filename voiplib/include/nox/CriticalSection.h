#pragma once

#include <mutex>

#include "nox/Export.h"

/// A recursive lock: the owning thread may lock again and must unlock as often.
class NOX_EXPORT CriticalSection {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void lock();
    void unlock();
    bool try_lock();

    /// Frees a section left taken by a thread that was terminated. No thread of
    /// this system is ever terminated (they all stop cooperatively), so there is
    /// never such a section: this has nothing to do and is kept for callers.
    void release();

private:
    std::recursive_mutex mutex_;
};

/// Holds a CriticalSection from construction to destruction, on one thread.
class NOX_EXPORT ScopedLock {
public:
    explicit ScopedLock(CriticalSection& section) : section_(section) { section_.lock(); }
    ~ScopedLock() { section_.unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    CriticalSection& section_;
};
