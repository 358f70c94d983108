#pragma once
// Numbers in the parameters of level entities. A map file's parameter text is outside input: a value
// that is not a number leaves the entity's default in place and says so in the log.

#include <cstdint>
#include <string>

/// The whole value (blanks around it allowed) read as a finite decimal number into out. Otherwise
/// out is left alone, "<owner>: parameter "<key>" is not a number: "<value>"" is logged and the
/// answer is false.
bool ParseParamFloat(const char* owner, const std::string& key, const std::string& value, float& out);

/// The same for a whole decimal number within the 32-bit range.
bool ParseParamInt(const char* owner, const std::string& key, const std::string& value, int32_t& out);

/// Copies at most 31 bytes of text into a 32-byte field and zeroes the rest of it.
void CopyName32(char (&field)[32], const std::string& text);
