#pragma once
// Structured data as the game stores it (key-value records, entity static data): texts,
// numbers, truth values, lists and records. Objects and arrays stay distinct, so an empty
// record is written back as a record.
#include <nlohmann/json.hpp>

namespace kel {
using Value = nlohmann::json;
}
