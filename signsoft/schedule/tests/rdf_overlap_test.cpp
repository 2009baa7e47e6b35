#include <gtest/gtest.h>

#include "signsoft/schedule/rdf_schedule.h"

namespace {

TRdfTask Daily(int startHour, int startMinute, int endHour, int endMinute) {
    TRdfTask t;
    t.ScheduleKind = skEveryDay;
    t.StartTime.Hour = static_cast<uint8_t>(startHour);
    t.StartTime.Minute = static_cast<uint8_t>(startMinute);
    t.EndTime.Hour = static_cast<uint8_t>(endHour);
    t.EndTime.Minute = static_cast<uint8_t>(endMinute);
    t.EndTime.Second = 0;
    return t;
}

TRdfTask Span(TRdfDate from, int fromHour, TRdfDate to, int toHour) {
    TRdfTask t;
    t.ScheduleKind = skDateTime;
    t.StartDate = from;
    t.EndDate = to;
    t.StartTime.Hour = static_cast<uint8_t>(fromHour);
    t.EndTime = TRdfTime{0, 0, static_cast<uint8_t>(toHour), 0};
    return t;
}

}  // namespace

TEST(RdfOverlap, RunWindows) {
    struct Case {
        const char* what;
        TRdfTask a, b;
        bool meet;
    };
    TRdfTask always;
    TRdfTask weekend;
    weekend.Weekdays = 0b1000001;
    TRdfTask weekdays;
    weekdays.Weekdays = 0b0111110;
    TRdfTask june2020 = Span({1, 6, 2020}, 8, {30, 6, 2020}, 20);
    june2020.ScheduleKind = skTimeInDays;
    TRdfTask july2020 = june2020;
    july2020.StartDate = {1, 7, 2020};
    july2020.EndDate = {31, 7, 2020};
    const Case cases[] = {
        {"always, shared day", always, weekend, true},
        {"always, disjoint days", weekend, weekdays, false},
        {"overnight meets early window", Daily(22, 0, 2, 0), Daily(1, 0, 3, 0), true},
        {"overnight misses later window", Daily(22, 0, 2, 0), Daily(2, 30, 3, 0), false},
        {"two overnight windows", Daily(22, 0, 2, 0), Daily(23, 0, 1, 0), true},
        {"ordinary windows apart", Daily(8, 0, 9, 0), Daily(10, 0, 11, 0), false},
        {"ordinary windows touching", Daily(8, 0, 10, 0), Daily(10, 0, 11, 0), true},
        {"date ranges apart", june2020, july2020, false},
        {"spans one day apart in time",
         Span({5, 5, 2021}, 8, {5, 5, 2021}, 10), Span({5, 5, 2021}, 11, {6, 5, 2021}, 12), false},
        {"spans sharing several dates", Span({1, 5, 2021}, 8, {9, 5, 2021}, 10),
         Span({3, 5, 2021}, 22, {5, 5, 2021}, 1), true},
        {"long span against overnight", Span({1, 5, 2021}, 12, {3, 5, 2021}, 13), Daily(22, 0, 2, 0), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RdfRunWindowsMeet(c.a, c.b), c.meet);
        EXPECT_EQ(RdfRunWindowsMeet(c.b, c.a), c.meet);
    }
}

TEST(RdfOverlap, FirstConflictingPairOfTopLevelTasks) {
    TRdfSchedule s;
    auto add = [&](const char* name, int left, int width, uint8_t weekdays) {
        auto t = std::make_unique<TRdfTask>();
        t->Left = left;
        t->Width = width;
        t->Weekdays = weekdays;
        return s.Root().Add(std::make_unique<TRdfNode>(name, std::move(t)));
    };
    add("A", 0, 64, 127);
    add("B", 64, 64, 127);  // touches A only
    TRdfNode* first = nullptr;
    TRdfNode* second = nullptr;
    EXPECT_FALSE(s.FindOverlap(first, second));
    add("C", 63, 2, 0b0000001);  // one pixel into A and B, Sundays
    ASSERT_TRUE(s.FindOverlap(first, second));
    EXPECT_EQ(first->Name, "A");
    EXPECT_EQ(second->Name, "C");
    first->As<TRdfTask>()->Weekdays = 0b0000010;
    ASSERT_TRUE(s.FindOverlap(first, second));
    EXPECT_EQ(first->Name, "B");
}
