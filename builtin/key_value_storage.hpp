#pragma once
// Structured values kept as JSON text under a key in a named database of the engine's
// key-value store. An empty database name is the store's default database.
#include <optional>
#include <string_view>

#include "platform/api/engine_api.hpp"
#include "platform/core/value.hpp"

namespace builtin {

// Stores the value; gives the store's put result, or nothing when the value cannot be
// written as JSON (then the store is not touched and an "error" line is logged).
std::optional<bool> kv_put(kel::EngineApi& api, std::string_view key, const kel::Value& value,
                           std::string_view database = {});

// The value under the key, or nothing when the key holds nothing or its text is not JSON.
std::optional<kel::Value> kv_get(kel::EngineApi& api, std::string_view key,
                                 std::string_view database = {});

// Moves the stored text to another key of the same database. The new key is written first
// and the old one removed only once that succeeded, so a failed store never loses the
// record; a missing old key or the same key for both changes nothing.
void kv_rename(kel::EngineApi& api, std::string_view old_key, std::string_view new_key,
               std::string_view database = {});

}  // namespace builtin
