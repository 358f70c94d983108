#include "platform/MessageBox.h"

#include <gtest/gtest.h>

TEST(MessageBox, HookCapturesAndAnswers)
{
    plat::MessageBoxRequest seen;
    plat::SetMessageBoxHook(
        [&](const plat::MessageBoxRequest& request)
        {
            seen = request;
            return plat::MessageAnswer::No;
        });
    const auto answer = plat::ShowMessageBox(L"Sound type not recognized", L"Critical error", plat::MessageIcon::Error,
                                             plat::MessageButtons::YesNo);
    plat::SetMessageBoxHook({});
    EXPECT_EQ(answer, plat::MessageAnswer::No);
    EXPECT_EQ(seen.text, L"Sound type not recognized");
    EXPECT_EQ(seen.caption, L"Critical error");
    EXPECT_EQ(seen.icon, plat::MessageIcon::Error);
}

TEST(MessageBox, WithoutDisplayAnswersDefault)
{
    EXPECT_EQ(plat::ShowMessageBox(L"text", L"caption"), plat::MessageAnswer::Ok);
}
