/*
 * Checks Time, a signed count of microseconds built either from days, hours, minutes, seconds and
 * microseconds or directly from a count, together with a tag recording whether it was built from a
 * value. A parameterised table checks the counts that getZ returns. The other tests cover the tag,
 * conversion to the current time unit through get_d under the shared unit singleton and GMP
 * default precision, sums and differences, comparison, use as a map key, sorting and printing.
 */
#include "velk/time.h"

#include "velk/unit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using velk::Double;
using velk::Time;
using velk::Z;

// One row of the count table: a Time built by one constructor call and the exact count it must
// hold.
struct CountCase {
    std::string name;
    Time time;
    Z want;
};

// Lets gtest print a row by its name rather than by its bytes.
std::ostream& operator<<(std::ostream& out, const CountCase& c) {
    return out << c.name;
}

class TimeCountTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(TimeCountTest, CountsMicroseconds) {
    EXPECT_EQ(GetParam().time.getZ(), GetParam().want);
}

// Each part is scaled to microseconds and the parts are added with their signs. AllParts is
// 2·86400 + 3·3600 + 4·60 + 5 = 183845 s, then ·10^6 + 6 = 183845000006. MixedSigns is 86400 −
// 24·3600 = 0 s plus 5 µs. Larger counts are written as strings to Z.
const std::vector<CountCase> kCounts = {
    {"Default",        Time(),               Z(0)                              },
    {"OneDay",         Time(1,               0,                                  0, 0, 0), Z("86400000000")},
    {"ThirtySixHours",               Time(0,                                 36,                                                   0, 0, 0), Z("129600000000")},
    {"MinusOneSecond", Time(0, 0, 0, -1, 0), Z(-1000000)},
    {"OneMinute",               Time(0,                                 0,                                                  1, 0, 0), Z(60000000)},
    {"OneMicrosecond", Time(0,               0,                                                0, 0, 1), Z(1)},
    {"MixedSigns",              Time(1,                                -24,                                                       0, 0, 5), Z(5)},
    {"AllParts",      Time(2,      3,       4, 5, 6), Z("183845000006")},
 // 10^7 days: beyond 64-bit doubles' exact microseconds (2^53 us is about 104 days)
  // but exact here.
    {"TenMillionDays",               Time(Z("10000000"),                                 0,                                                        0, 0, 1), Z("864000000000000001")},
    {"FromMicroseconds", Time::fromMicroseconds(Z("-123456789")),               Z("-123456789")                                 },
};

// The generator turns each row name into the test's suffix, so names must stay unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, TimeCountTest, ::testing::ValuesIn(kCounts),
                         [](const auto& i) { return i.param.name; });

TEST(TimeTest, TagIsOneWhenBuiltFromAValueAndZeroByDefault) {
    // A default Time has tag 0; a value constructor sets tag 1, even when all its parts are zero.
    EXPECT_EQ(Time().getTag(), 0);
    EXPECT_EQ(Time(0, 0, 0, 0, 0).getTag(), 1);
    EXPECT_EQ(Time::fromMicroseconds(5).getTag(), 1);
}

TEST(TimeTest, GetDGivesSecondsInDefaultUnits) {
    // 1.5 s is exact in binary; 1e-6 is not, so allow one 64-bit rounding of the product.
    const Double seconds = Time(0, 0, 0, 1, 500000).get_d();
    EXPECT_LE(velk::abs(Double(seconds - Double("1.5"))), Double("1e-18"));
    // get_d returns a Double at the current default precision.
    EXPECT_EQ(seconds.get_prec(), Double().get_prec());
    const Double day = Time(1, 0, 0, 0, 0).get_d();
    // A day of 86400 s divided back by 86400 must give 1 within the same bound.
    EXPECT_LE(velk::abs(Double(day / 86400 - 1)), Double("1e-18"));
}

// get_d keeps its unit ratio between calls; after a change of the time unit or of the default
// precision it must give what converting the count from microseconds gives, bit for bit, and
// again after the change is undone.
TEST(TimeTest, GetDFollowsTheTimeUnitAndTheDefaultPrecision) {
    struct Setting {
        std::string name;
        velk::Unit::TimeUnit unit;
        mp_bitcnt_t precision;
    };
    const std::vector<Setting> settings = {
        {"seconds at 64 bits", velk::Unit::SECOND, 64 },
        {"days at 64 bits",    velk::Unit::DAY,    64 },
        {"days at 256 bits",   velk::Unit::DAY,    256},
        {"years at 256 bits",  velk::Unit::YEAR,   256},
        {"minutes at 64 bits", velk::Unit::MINUTE, 64 },
        {"seconds again",      velk::Unit::SECOND, 64 },
    };
    // The unit singleton and the GMP default precision are process-wide, so both are saved here
    // and put back after the loop. A failing EXPECT does not leave the loop, so the restore still
    // runs.
    velk::Unit* const units = velk::Unit::obj();
    const velk::Unit::TimeUnit savedUnit = units->timeUnit;
    const mp_bitcnt_t savedPrecision = mpf_get_default_prec();
    // The microsecond part makes the value non-integral in every unit of the table.
    const Time t(3, 5, 7, 11, 130017);
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.name);
        units->timeUnit = setting.unit;
        mpf_set_default_prec(setting.precision);
        const Double got = t.get_d();
        // The reference converts the microsecond count into the current unit through FromUnits;
        // get_d must match it in both value and precision.
        const Double want = velk::FromUnits(Double(t.getZ()), velk::Unit::MICROSECOND);
        EXPECT_EQ(got, want);
        EXPECT_EQ(got.get_prec(), want.get_prec());
        // A second call must agree with the first, so any ratio kept between calls has to follow
        // the change made above.
        EXPECT_EQ(t.get_d(), got);
    }
    mpf_set_default_prec(savedPrecision);
    units->timeUnit = savedUnit;
}

// The result takes the left operand's tag: untagged plus tagged gives 0, tagged minus untagged
// gives 1, and += keeps the target's 0.
TEST(TimeTest, SumsAndDifferencesKeepTheLeftTag) {
    const Time withTag(0, 0, 0, 10, 0);
    const Time withoutTag;
    EXPECT_EQ((withoutTag + withTag).getTag(), 0);
    EXPECT_EQ((withTag - withoutTag).getTag(), 1);
    EXPECT_EQ((withTag - Time(0, 0, 0, 4, 0)).getZ(), Z(6000000));
    EXPECT_EQ((withTag + Time(0, 0, 0, 4, 0)).getZ(), Z(14000000));
    Time t = withoutTag;
    t += withTag;
    EXPECT_EQ(t.getZ(), Z(10000000));
    EXPECT_EQ(t.getTag(), 0);
    t -= Time(0, 0, 0, 0, 1);
    EXPECT_EQ(t.getZ(), Z(9999999));
}

// Tags play no part here: a tagged zero and an untagged zero compare equal under every operator.
TEST(TimeTest, ComparisonsUseTheCountOnly) {
    const Time zeroTagged(0, 0, 0, 0, 0);
    const Time zeroUntagged;
    EXPECT_TRUE(zeroTagged == zeroUntagged);
    EXPECT_FALSE(zeroTagged != zeroUntagged);
    EXPECT_FALSE(zeroTagged < zeroUntagged);
    EXPECT_TRUE(zeroTagged <= zeroUntagged);
    EXPECT_TRUE(zeroTagged >= zeroUntagged);

    const Time earlier(0, 0, 0, 0, -1);
    const Time later(0, 0, 0, 0, 1);
    EXPECT_TRUE(earlier < later);
    EXPECT_TRUE(earlier <= later);
    EXPECT_TRUE(later > earlier);
    EXPECT_TRUE(later >= earlier);
    EXPECT_TRUE(earlier != later);
    EXPECT_FALSE(earlier > later);
}

TEST(TimeTest, IsAKeyOfOrderedAndHashedMaps) {
    // std::map orders its keys with operator<, so the keys sort by count as 1 s, 2 s, 3 s and
    // yield 10, 2, 3. The second write to 1 s replaces the first.
    std::map<Time, int> ordered;
    ordered[Time(0, 0, 0, 3, 0)] = 3;
    ordered[Time(0, 0, 0, 1, 0)] = 1;
    ordered[Time::fromMicroseconds(Z(2000000))] = 2;
    ordered[Time(0, 0, 0, 1, 0)] = 10;  // same count: same key
    ASSERT_EQ(ordered.size(), 3u);
    std::vector<int> values;
    for (const auto& entry : ordered) {
        values.push_back(entry.second);
    }
    EXPECT_EQ(values, (std::vector<int>{10, 2, 3}));

    // std::unordered_map needs std::hash<Time> and operator==. Equal counts with different tags
    // fall on one key, so the second write replaces the first and two keys remain.
    std::unordered_map<Time, int> hashed;
    hashed[Time()] = 1;
    hashed[Time(0, 0, 0, 0, 0)] = 2;  // equal count, other tag: same key
    hashed[Time(1, 0, 0, 0, 0)] = 3;
    EXPECT_EQ(hashed.size(), 2u);
    EXPECT_EQ(hashed[Time()], 2);
}

TEST(TimeTest, SortsInLists) {
    std::vector<Time> times = {Time(0, 0, 0, 5, 0), Time(0, 0, 0, -5, 0), Time(),
                               Time(0, 0, 0, 0, 7)};
    std::sort(times.begin(), times.end());
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    // The sorted order is −5 s, 0, 7 µs, 5 s.
    EXPECT_EQ(times.front().getZ(), Z(-5000000));
    EXPECT_EQ(times.back().getZ(), Z(5000000));
}

TEST(TimeTest, PrintsItsCount) {
    std::ostringstream out;
    out << Time(0, 0, 0, -2, 0);
    // The stream form is the signed count followed by "us".
    EXPECT_EQ(out.str(), "-2000000us");
}

}  // namespace
