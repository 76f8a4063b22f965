// A page worker marking its page modified: it must not wait for the UI thread,
// and the dialog follows once the UI thread runs its events.
#include "NoxPropertyDialog.h"
#include "WindowFixtures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include <thread>

namespace {

using namespace orca::test;

class TwoPageDialog : public CNoxPropertyDialog {
public:
    TwoPageDialog() : CNoxPropertyDialog(kPropertyDialog) {}

protected:
    bool OnInitDialog() override {
        const bool result = CNoxPropertyDialog::OnInitDialog();
        AddPage(new CNoxPropertyPage(kFirstPage, QIcon(), QStringLiteral("One")));
        AddPage(new CNoxPropertyPage(kFirstPage + 1, QIcon(), QStringLiteral("Two")));
        return result;
    }
};

// The dialog with its second page, which the tests' workers mark.
class PropertyDialogThreads : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dialog.Create());
        page = dialog.Page(kFirstPage + 1);
        ASSERT_NE(page, nullptr);
    }
    WindowResources resources;
    TwoPageDialog dialog;
    CNoxPropertyPage* page = nullptr;
};

TEST_F(PropertyDialogThreads, WorkerMarkReturnsAtOnceAndApplyFollowsOnTheUiThread) {
    {
        std::jthread worker([page = page] {
            for (int i = 0; i < 100; ++i)
                page->SetModified(i % 2 == 0);
            page->SetModified(true);
        });
    }  // joined: the worker never waited for the UI thread, which has run no events
    EXPECT_TRUE(page->IsModified());
    EXPECT_FALSE(dialog.ApplyButton()->isEnabled());
    QApplication::processEvents();
    EXPECT_TRUE(dialog.ApplyButton()->isEnabled());
    EXPECT_TRUE(dialog.IsModified());
}

TEST_F(PropertyDialogThreads, AWorkersLateNoticeDoesNotOutliveTheMarkItReported) {
    { std::jthread worker([page = page] { page->SetModified(true); }); }
    // Applied on the UI thread before the worker's notice is handled.
    page->SetModified(false);
    EXPECT_FALSE(dialog.ApplyButton()->isEnabled());
    QApplication::processEvents();
    EXPECT_FALSE(dialog.ApplyButton()->isEnabled());
    EXPECT_FALSE(dialog.IsModified());
}

}  // namespace
