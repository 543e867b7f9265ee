/*
 * Tests body naming in the SPK reader: bodyCode turns a name or a signed integer into a NAIF code,
 * ignoring case and runs of blanks; bodyName gives the usual name of a code, or the code in
 * decimal if it has no name; foldName is the normal form under which names are compared.
 */
#include "spk/bodies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One input to bodyCode, whether it resolves, and the code expected when it does.
struct NameCase {
    std::string name;
    bool known;
    int code;
};

// The failing cases show that blanks inside a number ("3 99"), a bare sign, a value beyond int
// ("99999999999"), an empty or blank string and a name without its inner blank ("EARTHBARYCENTER")
// are all refused.
TEST(BodiesTest, NamesAndCodesResolveIgnoringCaseAndBlanks) {
    const std::vector<NameCase> cases = {
        {"SSB",                           true,  0  },
        {"solar system barycenter",       true,  0  },
        {"  Solar   System  Barycenter ", true,  0  },
        {"MERCURY BARYCENTER",            true,  1  },
        {"VENUS BARYCENTER",              true,  2  },
        {"EARTH BARYCENTER",              true,  3  },
        {"emb",                           true,  3  },
        {"EARTH-MOON BARYCENTER",         true,  3  },
        {"MARS BARYCENTER",               true,  4  },
        {"JUPITER BARYCENTER",            true,  5  },
        {"SATURN BARYCENTER",             true,  6  },
        {"URANUS BARYCENTER",             true,  7  },
        {"NEPTUNE BARYCENTER",            true,  8  },
        {"PLUTO BARYCENTER",              true,  9  },
        {"Sun",                           true,  10 },
        {"MERCURY",                       true,  199},
        {"venus",                         true,  299},
        {"EARTH",                         true,  399},
        {" moon",                         true,  301},
        {"MARS",                          true,  499},
        {"399",                           true,  399},
        {"-5",                            true,  -5 },
        {"+301",                          true,  301},
        {"EARTHBARYCENTER",               false, 0  },
        {"PLANET X",                      false, 0  },
        {"",                              false, 0  },
        {"   ",                           false, 0  },
        {"3 99",                          false, 0  },
        {"99999999999",                   false, 0  },
        {"-",                             false, 0  },
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE("\"" + c.name + "\"");
        // The sentinel shows that a failed lookup leaves the output untouched and that a
        // successful one overwrites it.
        int code = -12345;
        EXPECT_EQ(velkSPK::bodyCode(c.name, code), c.known);
        if (c.known) {
            EXPECT_EQ(code, c.code);
        } else {
            EXPECT_EQ(code, -12345);
        }
    }
}

// Each named code must survive the round trip through its usual name; 1234567 has no name, so its
// decimal string comes back, which bodyCode would read as the same code.
TEST(BodiesTest, UsualNameOfEveryNamedCodeResolvesBackToTheCode) {
    for (const int code : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 199, 299, 301, 399, 499}) {
        int back = -1;
        ASSERT_TRUE(velkSPK::bodyCode(velkSPK::bodyName(code), back)) << code;
        EXPECT_EQ(back, code);
    }
    EXPECT_EQ(velkSPK::bodyName(399), "EARTH");
    EXPECT_EQ(velkSPK::bodyName(1234567), "1234567");
}

// Tabs count as blanks: leading and trailing runs are dropped and inner runs become one space.
TEST(BodiesTest, FoldNameUppercasesAndCollapsesBlanks) {
    EXPECT_EQ(velkSPK::foldName("  earth \t  barycenter  "), "EARTH BARYCENTER");
    EXPECT_EQ(velkSPK::foldName(""), "");
}

}  // namespace
