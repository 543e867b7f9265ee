/*
 * Runs a table of inputs through the three trimming routines, each of which edits its std::string
 * argument in place, and checks the edited text. The cases pin down which characters each routine
 * erases: only spaces and never tabs or newlines, plus signs only before the first other
 * character, and empty or fully erased input ending as an empty string.
 */
#include "velk/stringTrim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(StringTrimTest, EachRoutineErasesOnlyItsOwnCharacters) {
    struct Case {
        std::string name;
        // Each routine is called through this pointer, so all three must keep the signature
        // void(std::string&).
        void (*f)(std::string&);
        std::string input;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"allSpacesBetween",   &velk::removeAllSpaces,                " a b ",    "ab"    },
        {"allSpacesKeepsTabs", &velk::removeAllSpaces,                " a\tb\n",  "a\tb\n"},
        {"allSpacesEmpty",     &velk::removeAllSpaces,                "",         ""      },
        {"plusTwo",            &velk::removeLeadingPlusSign,          "++0.5",    "0.5"   },
        {"plusOnlyLeading",    &velk::removeLeadingPlusSign,          "+1+2+",    "1+2+"  },
        {"plusOnly",           &velk::removeLeadingPlusSign,          "+++",      ""      },
        {"plusNone",           &velk::removeLeadingPlusSign,          " +1",      " +1"   },
        {"trimKeepsInner",     &velk::removeLeadingAndTrailingSpaces, "  12 3  ", "12 3"  },
        {"trimBlanksOnly",     &velk::removeLeadingAndTrailingSpaces, "    ",     ""      },
        {"trimKeepsTabs",      &velk::removeLeadingAndTrailingSpaces, " \tx\t ",  "\tx\t" },
        {"trimNothing",        &velk::removeLeadingAndTrailingSpaces, "x",        "x"     },
        {"trimEmpty",          &velk::removeLeadingAndTrailingSpaces, "",         ""      },
    };
    for (const Case& c : cases) {
        // Names the failing row in the output, since every case runs inside one test.
        SCOPED_TRACE(c.name);
        // The routines change their argument, so each case works on a copy of its const input.
        std::string text = c.input;
        c.f(text);
        EXPECT_EQ(text, c.expected);
    }
}

}  // namespace
