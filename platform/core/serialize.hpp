#pragma once
// The stored-data text form "return {...}": written for entity static data and log labels,
// read back as data only (never evaluated), so stored worlds cannot carry code.
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/value.hpp"

namespace kel {

// "return " followed by the value: nil, true/false, numbers (the shortest text that reads
// back exactly), double-quoted strings with escapes, and tables: arrays as {a, b}, records as
// {["key"] = value, ...} (keys in sorted order). Non-finite numbers are written as 0/0 style
// markers that deserialize refuses, so a value with them never round-trips silently.
std::string serialize(const Value& v);

// Reads the form serialize writes (and the common hand-written variants: bare identifier
// keys `{a = 1}`, single-quoted strings, trailing commas, negative and exponent numbers).
// Anything else (code, calls, operators, unterminated text, trailing garbage, tables nested
// deeper than 64) gives nothing. A table whose keys are exactly 1..n reads as an array
// (positional nils kept as null); any other table reads as a record, whole-number keys as
// their decimal text ("[3] = x" gives {"3": x}), "k = nil" leaving k out. "{}" is an empty
// record. Whole numbers that fit 64 bits read as integers, other numbers as doubles.
std::optional<Value> deserialize(std::string_view text);

}  // namespace kel
