/*
 * Tests the locale table. One case checks that each known locale id has data whose day and month
 * names, date and time formats and eras are all filled in. The other checks sample lookups, the
 * fallback for an unknown id, and picking an era by year.
 */
#include "platform/core/locale_table.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(LocaleTable, EveryLocaleIsComplete) {
    const std::vector<uint32_t> ids = ListLocaleIds();
    // The listing must begin with en-US, the same locale GetLocaleData returns for an unknown id.
    ASSERT_EQ(ids.front(), kLocaleEnUs);
    for (uint32_t id : {kLocaleEnUs, kLocaleEnGb, kLocaleZhCn, kLocaleZhTw, kLocaleDeDe, kLocaleFrFr,
                        kLocaleItIt, kLocaleEsEs, kLocaleRuRu, kLocaleJaJp}) {
        ASSERT_TRUE(HasLocaleData(id)) << std::hex << id;
        const LocaleData& l = GetLocaleData(id);
        EXPECT_EQ(l.lcid, id);
        for (const auto& n : l.shortDayNames) EXPECT_FALSE(n.empty()) << l.name;
        for (const auto& n : l.longDayNames) EXPECT_FALSE(n.empty()) << l.name;
        for (const auto& n : l.shortMonthNames) EXPECT_FALSE(n.empty()) << l.name;
        for (const auto& n : l.longMonthNames) EXPECT_FALSE(n.empty()) << l.name;
        EXPECT_FALSE(l.shortDateFormat.empty()) << l.name;
        EXPECT_FALSE(l.longDateFormat.empty()) << l.name;
        EXPECT_FALSE(l.shortTimeFormat.empty()) << l.name;
        EXPECT_FALSE(l.longTimeFormat.empty()) << l.name;
        EXPECT_FALSE(l.eras.empty()) << l.name;
    }
}

TEST(LocaleTable, LookupAndFallback) {
    EXPECT_EQ(GetLocaleData(kLocaleDeDe).longMonthNames[2], "März");
    EXPECT_EQ(GetLocaleData(kLocaleDeDe).dateSeparator, ".");
    EXPECT_EQ(GetLocaleData(kLocaleEnUs).timeAmString, "AM");
    EXPECT_EQ(GetLocaleData(kLocaleZhCn).timePmString, "下午");
    // This id is not in the table, so HasLocaleData is false, yet GetLocaleData still returns
    // en-US data.
    EXPECT_FALSE(HasLocaleData(0x1234));
    EXPECT_EQ(GetLocaleData(0x1234).name, "en-US");

    // A local copy, so replacing its eras leaves the table untouched.
    LocaleData l = GetLocaleData(kLocaleJaJp);
    l.eras = {{1, "A", "AA"}, {2019, "R", "RR"}};
    EXPECT_EQ(l.EraOfYear(1990).shortName, "A");
    // An era's start year is inclusive: 2019 picks the era starting in 2019.
    EXPECT_EQ(l.EraOfYear(2019).longName, "RR");
    // A year before the first era's start (-5 < 1) still maps to the first era.
    EXPECT_EQ(l.EraOfYear(-5).shortName, "A");
}
