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

TEST(PropertyDialogThreads, WorkerMarkReturnsAtOnceAndApplyFollowsOnTheUiThread) {
    WindowResources resources;
    TwoPageDialog dialog;
    ASSERT_TRUE(dialog.Create());
    CNoxPropertyPage* page = dialog.Page(kFirstPage + 1);
    ASSERT_NE(page, nullptr);
    {
        std::jthread worker([page] {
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

}  // namespace
