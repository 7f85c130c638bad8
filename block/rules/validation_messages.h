// The messages of parameter validation, part of the block's interface to the letter: six
// begin with one blank and the samples-per-symbol text has no closing full stop. The ports'
// callbacks store some of them too. The texts are constants that outlive every record, as
// errorStatus requires.
#pragma once

// Parameter values.
inline constexpr const char* INPUT_TYPE_RANGE =
    "Input type parameter is outside of expected range.";
inline constexpr const char* ORDERING_RANGE =
    "Constellation ordering parameter is outside of expected range.";
inline constexpr const char* POWER_TYPE_RANGE =
    "Power type parameter is outside of expected range.";
inline constexpr const char* MOD_SCHEME_RANGE =
    "Modulation scheme parameter is outside of expected range.";
inline constexpr const char* M_ARY_BIT_INPUT =
    "In case of Bit type input M-ary number parameter must be a scalar positive real integer "
    "value which is a non-zero power of two.";
inline constexpr const char* M_ARY_INTEGER_INPUT =
    " M-ary number parameter must be a scalar positive integer value.";
inline constexpr const char* M_ARY_EVEN = "M must be an even number.";
inline constexpr const char* M_ARY_POWER_OF_TWO = "M must be an integer power of two.";
inline constexpr const char* MIN_DISTANCE_VALUE =
    " Minimum distance parameter must be a positive real valued scalar.";
inline constexpr const char* AVG_POWER_VALUE =
    " Average power parameter must be a positive real valued scalar.";
inline constexpr const char* PEAK_POWER_VALUE =
    " Peak power parameter must be a positive real valued scalar.";
inline constexpr const char* PHASE_OFFSET_VALUE =
    " Phase offset parameter must be a real valued scalar.";
inline constexpr const char* SAMPLES_PER_SYMBOL_VALUE =
    "Samples per symbol parameter must be a scalar positive real integer value";
inline constexpr const char* CONSTELLATION_DEFINED =
    " Signal Constellation parameter must be defined.";

// Combinations that the block's sizes and mapping cannot serve.
inline constexpr const char* M_ARY_OQPSK =
    "In case of OQPSK modulation M-ary number parameter must be 4.";
inline constexpr const char* CONSTELLATION_CLASS =
    " Signal Constellation parameter must be given as real valued double arrays.";
inline constexpr const char* CONSTELLATION_IMAG_COUNT =
    " Signal Constellation parameter must have one imaginary part for each real part.";
inline constexpr const char* CONSTELLATION_ONE_POINT =
    "In case of Bit type input Signal Constellation parameter must have at least two points.";

// Changes during a run that no longer fit the sizes fixed at compilation.
inline constexpr const char* SCHEME_RUNNING =
    " Modulation scheme parameter cannot be changed while the simulation is running.";
inline constexpr const char* M_ARY_RUNNING =
    " M-ary number parameter cannot be changed while the simulation is running.";
inline constexpr const char* POINTS_RUNNING =
    " Number of points in the Signal Constellation parameter cannot be changed while the "
    "simulation is running.";
inline constexpr const char* INPUT_TYPE_RUNNING =
    " Input type parameter cannot be changed while the simulation is running.";
inline constexpr const char* SAMPLES_RUNNING =
    " Samples per symbol parameter cannot be changed while the simulation is running.";
