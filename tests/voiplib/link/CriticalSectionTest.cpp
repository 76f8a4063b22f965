/*
 * Checks that one thread can take the lock twice, probing from a second thread because a probe on
 * the holding thread would succeed anyway.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "nox/CriticalSection.h"

namespace {

bool lockableFromAnotherThread(CriticalSection& section) {
    return std::async(std::launch::async, [&] {
               if (!section.try_lock()) return false;
               section.unlock();
               return true;
           }).get();
}

TEST(CriticalSection, NestedScopedLocksOnOneThreadDoNotBlock) {
    CriticalSection section;
    {
        ScopedLock outer(section);
        ScopedLock inner(section);
        EXPECT_FALSE(lockableFromAnotherThread(section));
    }
    EXPECT_TRUE(lockableFromAnotherThread(section));
}

TEST(CriticalSection, ReleaseOnAFreeSectionLeavesItUsable) {
    CriticalSection section;
    // Nothing holds the section here, so this release has no matching lock.
    section.release();
    EXPECT_TRUE(lockableFromAnotherThread(section));
    ScopedLock lock(section);
}

}  // namespace
