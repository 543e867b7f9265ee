/*
 * Maps body names to integer codes and back through one fixed table, after folding case and
 * blanks. A name that is not in the table is accepted as a decimal code. bodyCode tries the table
 * first, so a table name always wins over the integer reading, and bodyName returns the first
 * table entry that has the code.
 */
#include "spk/bodies.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace velkSPK {

namespace {

struct NamedBody {
    // Stored already folded, so bodyCode can compare the folded input directly.
    const char* name;  // folded form
    int code;
};

// The first entry of a code is its usual name.
constexpr NamedBody kBodies[] = {
    {"SOLAR SYSTEM BARYCENTER", 0  },
    {"SSB",                     0  },
    {"SOLAR_SYSTEM_BARYCENTER", 0  },
    {"MERCURY BARYCENTER",      1  },
    {"VENUS BARYCENTER",        2  },
    {"EARTH BARYCENTER",        3  },
    {"EMB",                     3  },
    {"EARTH MOON BARYCENTER",   3  },
    {"EARTH-MOON BARYCENTER",   3  },
    {"MARS BARYCENTER",         4  },
    {"JUPITER BARYCENTER",      5  },
    {"SATURN BARYCENTER",       6  },
    {"URANUS BARYCENTER",       7  },
    {"NEPTUNE BARYCENTER",      8  },
    {"PLUTO BARYCENTER",        9  },
    {"SUN",                     10 },
    {"MERCURY",                 199},
    {"VENUS",                   299},
    {"EARTH",                   399},
    {"MOON",                    301},
    {"MARS",                    499},
    {"JUPITER",                 599},
    {"SATURN",                  699},
    {"URANUS",                  799},
    {"NEPTUNE",                 899},
    {"PLUTO",                   999},
};

// Accepts an optional sign followed by at least one digit and nothing else. These checks run
// before strtol, which would stop quietly at the first non-digit.
bool parseInteger(const std::string& text, int& value) {
    if (text.empty()) {
        return false;
    }
    std::size_t i = 0;
    if (text[0] == '+' || text[0] == '-') {
        i = 1;
    }
    // A sign on its own, such as "-", is rejected.
    if (i == text.size()) {
        return false;
    }
    for (std::size_t k = i; k < text.size(); ++k) {
        if (!std::isdigit(static_cast<unsigned char>(text[k]))) {
            return false;
        }
    }
    errno = 0;
    const long v = std::strtol(text.c_str(), nullptr, 10);
    // long can be wider than int: "3000000000" fits a 64-bit long without ERANGE, but it fails the
    // INT_MAX test.
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX) {
        return false;
    }
    value = static_cast<int>(v);
    return true;
}

}  // namespace

std::string foldName(const std::string& name) {
    std::string folded;
    bool pendingBlank = false;
    for (const char c : name) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            // The flag is set only after a kept character, so leading blanks are dropped. Trailing
            // blanks set it, but no later character writes the space.
            pendingBlank = !folded.empty();
            continue;
        }
        if (pendingBlank) {
            folded += ' ';
            pendingBlank = false;
        }
        folded += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return folded;
}

bool bodyCode(const std::string& name, int& code) {
    const std::string folded = foldName(name);
    for (const NamedBody& b : kBodies) {
        if (folded == b.name) {
            code = b.code;
            return true;
        }
    }
    // A name outside the table is read as a number: "399" gives 399 and "+10" gives 10. "12 A"
    // fails because it contains a space.
    return parseInteger(folded, code);
}

std::string bodyName(const int code) {
    for (const NamedBody& b : kBodies) {
        if (b.code == code) {
            return b.name;
        }
    }
    // A code with no entry is shown in decimal, e.g. 502 as "502".
    return std::to_string(code);
}

}  // namespace velkSPK
