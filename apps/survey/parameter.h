#ifndef SURVEY_PARAMETER_H
#define SURVEY_PARAMETER_H

#include "survey/inputText.h"
#include "velk/cache.h"
#include "velk/double.h"

#include <osg/Referenced>
#include <string>

// The ten survey-wide parameters of a run, read by position from "param.conf".
//
// File format: a text file read line by line, each line at most 1023 characters. A line whose
// first byte is "#" is a comment; every other line, an empty one included, is a value line.
// The first ten value lines give, in the order of the members below, one value each: the first
// word of the line, a decimal number (an integer for cacheNEOVector); words after it are
// ignored, and so are the lines after the tenth value line.
//
// A parameter that the file does not supply stays unset, and each later read of it reports
// "returning unset value". No value is range-checked here (see checkParameters, startup.h).
class ParameterFile : public osg::Referenced {
public:
    // Number of parameters, and their names in the order of the file.
    static constexpr int kCount = 10;
    static const char* const kNames[kCount];

    // Ten unset parameters (each holding 0).
    ParameterFile();

    // Fills the parameters from a file, in the order of the members.
    // Given:     fileName  std::string  physical name of the parameter file
    // Returned:  bool      true when the file gave all ten values
    // Notes:     each fault is reported at error level, naming the file and, for a line, the
    //            line and the parameter: a file that cannot be opened, is not a regular file or
    //            holds more than 1 MB (openInput, inputFile.h); a line
    //            with a NUL byte or longer than 1023 characters; a value line whose first word
    //            is not a number of its parameter's kind (an empty line is a value line); fewer
    //            than ten value lines ("%s holds %i of its 10 values: ..."). A parameter whose
    //            line is faulty, or missing, stays unset.
    bool read(const std::string& fileName);

    // Writes the ten values to standard error, one labelled line each; every unset parameter is
    // reported ("returning unset value") before the table is written.
    void print() const;

    // Where a parameter's value came from, for reports: "<file> line <n>, <name>", or the name
    // alone when the value was not read from a file.
    // Given:     parameter  one of kNames
    std::string origin(const char* parameter) const;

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

    // The file read last, and the line of each parameter's value in it (0: not read from it),
    // in the order of kNames.
    std::string sourceName;
    int sourceLines[kCount] = {};

protected:
    ~ParameterFile() override;
};

// How a line reader of the parameter file ended.
enum class ValueLine {
    Read,       // the parameter holds the value of the next value line
    NotAValue,  // the next value line does not give a value of the parameter's kind (reported)
    EndOfFile,  // no value line is left ("problems..." at debug level)
};

// Line readers of the parameter file: each fills one parameter from the next value line.
// Given:     value       the parameter to fill
//            parameter   its name, for reports
//            file        the open file, positioned after the lines already consumed
// Returned:  ValueLine   Read (the parameter set to the line's first word), NotAValue or
//                        EndOfFile (the parameter unchanged)
//            lineNumber  the line of the value line consumed (unchanged at the end of the file)
// Notes:     NotAValue is reported at error level as "<file> line <n>, <parameter>: [text] is
//            not ...": a first word that is not a decimal number (read_D), not an integer or
//            outside the range of int (read_I), no word at all (read_S); also a line with a NUL
//            byte or longer than 1023 characters.
ValueLine read_D(velk::Cache<velk::Double>& value, const char* parameter, InputTextFile& file,
                 int& lineNumber);
ValueLine read_I(velk::Cache<int>& value, const char* parameter, InputTextFile& file,
                 int& lineNumber);
ValueLine read_S(velk::Cache<std::string>& value, const char* parameter, InputTextFile& file,
                 int& lineNumber);

#endif
