/*
 * Tests Variant: the type picked by each constructor and the checked conversions to short, long,
 * pointer-sized integer, bool and text. Each conversion returns S_OK, DISP_E_OVERFLOW or
 * DISP_E_TYPEMISMATCH and leaves its output untouched on failure. ChangeType is also checked for a
 * failed conversion that leaves its target alone.
 */
#include "platform/com/variant.h"

#include <gtest/gtest.h>

#include <climits>

using namespace platform::com;

TEST(VariantTest, KeepsTheTypeItWasMadeWith) {
    EXPECT_EQ(Variant().Type(), VarType::Empty);
    EXPECT_EQ(Variant(int16_t(1)).Type(), VarType::Short);
    // A plain int literal makes a Long, not a Short.
    EXPECT_EQ(Variant(1).Type(), VarType::Long);
    EXPECT_EQ(Variant(intptr_t(1)).Type(), VarType::IntPtr);
    EXPECT_EQ(Variant(true).Type(), VarType::Bool);
    EXPECT_EQ(Variant("x").Type(), VarType::Text);
    int buffer[2];
    intptr_t address = 0;
    ASSERT_EQ(Variant::FromPointer(buffer).ToIntPtr(address), S_OK);
    EXPECT_EQ(reinterpret_cast<int*>(address), buffer);
}

TEST(VariantTest, ConvertsToShortOrReportsWhy) {
    struct Case {
        Variant from;
        HRESULT hr;
        int16_t value;
    } cases[] = {
        {Variant(), S_OK, 0},
        {Variant(int16_t(-5)), S_OK, -5},
        {Variant(32767), S_OK, 32767},
        {Variant(-32768), S_OK, -32768},
        {Variant(32768), DISP_E_OVERFLOW, 0},
        {Variant(intptr_t(-32769)), DISP_E_OVERFLOW, 0},
        {Variant(true), S_OK, -1},
        {Variant(false), S_OK, 0},
        {Variant(" -12 "), S_OK, -12},
        {Variant("+7"), S_OK, 7},
        {Variant("70000"), DISP_E_OVERFLOW, 0},
        {Variant("99999999999999999999999"), DISP_E_OVERFLOW, 0},
        {Variant("12a"), DISP_E_TYPEMISMATCH, 0},
        {Variant(""), DISP_E_TYPEMISMATCH, 0},
        {Variant("-"), DISP_E_TYPEMISMATCH, 0},
    };
    for (const Case& c : cases) {
        std::string shown;
        c.from.ToText(shown);
        int16_t out = 99;
        EXPECT_EQ(c.from.ToShort(out), c.hr) << shown;
        // On failure out must still hold the preset 99.
        EXPECT_EQ(out, Succeeded(c.hr) ? c.value : 99) << shown;  // untouched on failure
    }
}

TEST(VariantTest, WidensAndNarrowsBetweenIntegerSizes) {
    int32_t l = 0;
    EXPECT_EQ(Variant(intptr_t(INT32_MIN)).ToLong(l), S_OK);
    EXPECT_EQ(l, INT32_MIN);
    // One past INT32_MAX cannot narrow to a long.
    EXPECT_EQ(Variant(intptr_t(INT32_MAX) + 1).ToLong(l), DISP_E_OVERFLOW);
    intptr_t p = 0;
    EXPECT_EQ(Variant(-1).ToIntPtr(p), S_OK);  // a long sign-extends
    EXPECT_EQ(p, -1);
    // This text equals INTPTR_MIN only where intptr_t is 64 bits wide; one more than the maximum
    // overflows.
    EXPECT_EQ(Variant("-9223372036854775808").ToIntPtr(p), S_OK);
    EXPECT_EQ(p, INTPTR_MIN);
    EXPECT_EQ(Variant("9223372036854775808").ToIntPtr(p), DISP_E_OVERFLOW);
}

TEST(VariantTest, ConvertsToBoolAndText) {
    bool b = false;
    // Any nonzero number is true; text matches "true" or "false" in any case, or a number, while
    // other words fail.
    EXPECT_EQ(Variant(2).ToBool(b), S_OK);
    EXPECT_TRUE(b);
    EXPECT_EQ(Variant("FALSE").ToBool(b), S_OK);
    EXPECT_FALSE(b);
    EXPECT_EQ(Variant("true").ToBool(b), S_OK);
    EXPECT_TRUE(b);
    EXPECT_EQ(Variant("0").ToBool(b), S_OK);
    EXPECT_FALSE(b);
    EXPECT_EQ(Variant("yes").ToBool(b), DISP_E_TYPEMISMATCH);

    std::string t;
    EXPECT_EQ(Variant(int16_t(-3)).ToText(t), S_OK);
    EXPECT_EQ(t, "-3");
    EXPECT_EQ(Variant(true).ToText(t), S_OK);
    // A true bool reads as "True" and Empty as empty text.
    EXPECT_EQ(t, "True");
    EXPECT_EQ(Variant().ToText(t), S_OK);
    EXPECT_EQ(t, "");
}

TEST(VariantTest, ChangeTypeGivesTheWantedTypeOrLeavesTheTargetAlone) {
    Variant out("unchanged");
    ASSERT_EQ(Variant("42").ChangeType(VarType::Long, out), S_OK);
    EXPECT_EQ(out, Variant(42));
    ASSERT_EQ(Variant(int16_t(7)).ChangeType(VarType::IntPtr, out), S_OK);
    EXPECT_EQ(out, Variant(intptr_t(7)));
    ASSERT_EQ(Variant(5).ChangeType(VarType::Text, out), S_OK);
    EXPECT_EQ(out, Variant("5"));
    ASSERT_EQ(Variant("abc").ChangeType(VarType::Short, out), DISP_E_TYPEMISMATCH);
    // The failed conversion kept the "5" from the step before.
    EXPECT_EQ(out, Variant("5"));
    ASSERT_EQ(Variant(1).ChangeType(VarType::Empty, out), S_OK);
    EXPECT_TRUE(out.IsEmpty());
}
