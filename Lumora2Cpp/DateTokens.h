#pragma once

// Shared by the date, duration and date-range writers of DateUtils.

#include <cstdint>
#include <string>
#include <string_view>

namespace DudizezAzevoz::DateTokens {

// A token below 256 is a literal character; above, (run length << 8) | letter
// or one of the special tokens.
constexpr uint32_t EndToken = 256;
constexpr uint32_t AmPmToken = 257;
constexpr uint32_t Hour12Token = 258;
constexpr uint32_t Hour12TwoDigitToken = 259;

constexpr uint32_t Run(uint32_t length, char letter) { return (length << 8) | static_cast<unsigned char>(letter); }
constexpr bool IsLiteral(uint32_t token) { return token < 256; }

// The whole text for a date that the writers cannot show (a year outside the calendar).
inline constexpr std::string_view UnableToDisplayDateText = "<Unable to display date>";

// w y m d h n s z [ ] { }, in that order.
bool IsFormatLetter(char lowerCaseLetter);
char LowerAscii(char c);

// The letter repeated run-length times, as error messages show a token.
std::string TokenText(uint32_t token);

// "0".."99" and "00".."99"; a value outside 0..99 throws lu::parse_error
// "not a 'valid' date".
const std::string& PlainNumberText(int64_t value);
const std::string& TwoDigitNumberText(int64_t value);

}  // namespace DudizezAzevoz::DateTokens
