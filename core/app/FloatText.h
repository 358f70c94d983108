#pragma once
// Floats as the short decimal text that "config.cfg", parameter maps and editor files store.

#include <string>

/// The value as "%f" text: six decimals, '.' as the decimal point whatever the user's locale (8.0
/// gives "8.000000"). Any magnitude fits.
std::string FloatToString(float value);

/// The value as "%f" text (six decimals, '.' as the decimal point whatever the user's locale) with
/// the trailing zeros of the fraction removed, and without the point when no fraction is left:
/// 1.0 gives "1", 0.05 gives "0.05", 1e-7 gives "0". Any magnitude fits (1e30 gives all its digits).
std::string FloatToTrimmedString(float value);

/// The same text as a wide string.
std::wstring FloatToTrimmedWString(float value);
