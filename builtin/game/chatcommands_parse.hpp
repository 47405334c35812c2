#pragma once
// Pieces of command parameters, as the built-in commands read them. A blank is the space
// character only.
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/vector.hpp"

namespace builtin::game {

struct NameRest {
  std::string name, rest;
};

// The whole parameter: a run of non-blanks, one or more blanks, and a rest of at least one
// character.
std::optional<NameRest> name_blanks_rest(std::string_view param);
// The first run of non-blanks followed by one blank and at least one more character: the run
// and everything after that blank.
std::optional<NameRest> first_name_rest(std::string_view param);
// The first run of non-blanks, or nothing for a parameter of blanks only.
std::optional<std::string> first_run(std::string_view param);
// The whole text: three runs of digits, points and minus signs, the first two each followed by
// one comma or one blank and then any blanks, each run a number ("1,2,3", "1 2 3", "1, 2, 3").
std::optional<kel::Vec3> three_numbers(std::string_view text);
// A run of decimal digits as a number (a run too long for a number reads as the largest).
std::optional<double> digits_value(std::string_view digits);

}  // namespace builtin::game
