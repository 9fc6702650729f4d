/*
 * Checks that CString holds, appends and compares bytes, and that assigning nullptr leaves an
 * empty, still readable string.
 */
#include "Mfc.h"

#include <gtest/gtest.h>


namespace {

TEST(CString, HoldsBytesAndCompares)
{
    CString text("300");
    EXPECT_EQ(text.GetLength(), 3);
    EXPECT_TRUE(text == "300");
    text += CString(" Hz");
    EXPECT_STREQ(static_cast<LPCTSTR>(text), "300 Hz");
    text = nullptr;
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_STREQ(static_cast<LPCTSTR>(text), "");
}

}  // namespace
