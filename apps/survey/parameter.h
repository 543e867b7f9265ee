#ifndef SURVEY_PARAMETER_H
#define SURVEY_PARAMETER_H

#include "velk/cache.h"
#include "velk/double.h"

#include <cstdio>
#include <osg/Referenced>
#include <string>

// The ten survey-wide parameters of a run, read by position from "param.conf".
//
// File format: a text file read line by line into a 1024-byte buffer (a longer line is read in
// pieces, each piece counting as a line). A line whose first byte is "#" is a comment; every
// other line, an empty one included, is a value line. The first ten value lines give, in the
// order of the members below, one value each, read from the start of the line (leading blanks
// skipped, anything after the number ignored); later lines are never read.
//
// A parameter that the file does not supply stays unset, and each later read of it reports
// "returning unset value". No value is range-checked here.
class ParameterFile : public osg::Referenced {
public:
    // Ten unset parameters (each holding 0).
    ParameterFile();

    // Fills the parameters from a file, in the order of the members.
    // Given:     fileName  std::string  physical name of the parameter file
    // Returned:  bool      false only when the file cannot be opened (no report, no change)
    // Notes:     a short file leaves the remaining parameters unset, each with one debug report
    //            "problems..."; a value line that does not convert stores 0 (flagged as set) and
    //            is reported at error level with its line number.
    bool read(const std::string& fileName);

    // Writes the ten values to standard error, one labelled line each; every unset parameter is
    // reported ("returning unset value") before the table is written.
    void print() const;

    velk::Cache<velk::Double> orbit_a_AU_min;   // lower bound of sampled semi-major axes, AU
    velk::Cache<velk::Double> orbit_a_AU_max;   // upper bound of sampled semi-major axes, AU
    velk::Cache<velk::Double> orbit_e_min;      // lower bound of the eccentricity
    velk::Cache<velk::Double> orbit_e_max;      // upper bound of the eccentricity
    velk::Cache<velk::Double> orbit_i_DEG_min;  // lower bound of the inclination, degrees
    velk::Cache<velk::Double> orbit_i_DEG_max;  // upper bound of the inclination, degrees
    velk::Cache<velk::Double> Hmax;             // largest absolute magnitude of a real NEO, mag
    velk::Cache<velk::Double> Ha;  // width of the Laplace deviate subtracted from Hmax, mag
    velk::Cache<velk::Double> detectionProbabilityThreshold;  // survey's detection threshold
    velk::Cache<int> cacheNEOVector;  // nonzero switches the NEO position cache on

protected:
    ~ParameterFile() override;
};

// Line readers of the parameter file: each fills one parameter from the next value line.
// Given:     value       the parameter to fill
//            file        the open stream, positioned after the lines already consumed
//            lineNumber  number of lines consumed so far; advanced by every line read
// Returned:  bool        true when a value line was consumed, false at the end of the file
// Notes:     at the end of the file (or on a read error) reports "problems..." at debug level
//            and leaves the parameter as it was. A value line that does not convert stores
//            the fallback (0, or an empty word for read_S), flags the parameter as set and is
//            reported at error level with its line number.
bool read_D(velk::Cache<velk::Double>& value, FILE* file, int& lineNumber);  // "%Ff"
bool read_I(velk::Cache<int>& value, FILE* file, int& lineNumber);           // "%d"
bool read_S(velk::Cache<std::string>& value, FILE* file, int& lineNumber);   // "%s"

#endif
