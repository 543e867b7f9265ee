// The survey program: runs one survey simulation in the working directory (standalone) or in
// the slot directory of a BOINC client, from its input files to its final observation tables.
// It takes no command-line arguments.

#include "survey/Tarvic.h"

int main() {
    return runSurvey();
}
