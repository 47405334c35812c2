/*
 * Keeps structured values as JSON text in the engine's key-value store. Writing converts the value
 * first and touches the store only if that worked; reading parses the text back and treats
 * unreadable text like a missing record. Renaming moves the raw text without parsing it.
 */
#include "builtin/key_value_storage.hpp"

#include <cmath>
#include <string>

#include "platform/core/serialize.hpp"
#include "platform/core/text.hpp"

namespace builtin {

namespace {

// The JSON writer would turn NaN and infinity into null; such a value is refused instead.
bool all_numbers_finite(const kel::Value& v) {
  // Only floating-point numbers can be NaN or infinite; arrays and objects are searched to any
  // depth, and one bad number refuses the whole value.
  if (v.is_number_float()) return std::isfinite(v.get<double>());
  if (v.is_structured()) {
    for (const auto& item : v)
      if (!all_numbers_finite(item)) return false;
  }
  return true;
}

std::optional<std::string> to_json(const kel::Value& v) {
  if (v.is_discarded() || v.is_binary() || !all_numbers_finite(v)) return std::nullopt;
  try {
    return v.dump();  // strict: a text that is not UTF-8 is refused, not altered
  } catch (const kel::Value::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<bool> kv_put(kel::EngineApi& api, std::string_view key, const kel::Value& value,
                           std::string_view database) {
  const auto json = to_json(value);
  if (!json) {
    // The value has no JSON form here, so the log line shows it through kel::serialize instead.
    api.log.error("kv_put: Error in json serialize key=" + kel::escape_control(key) +
                  " serialized=" + kel::serialize(value));
    return std::nullopt;
  }
  return api.kv.put(key, *json, database);
}

std::optional<kel::Value> kv_get(kel::EngineApi& api, std::string_view key,
                                 std::string_view database) {
  const auto text = api.kv.get(key, database);
  if (!text) return std::nullopt;
  // With exceptions off, a parse failure gives a discarded value, which is tested next. A stored
  // JSON null is not a failure: it returns a present, null value.
  kel::Value v = kel::Value::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (v.is_discarded()) return std::nullopt;
  return v;
}

void kv_rename(kel::EngineApi& api, std::string_view old_key, std::string_view new_key,
               std::string_view database) {
  if (old_key == new_key) return;
  // The text is copied as it stands, so even a record that kv_get cannot parse survives the move.
  const auto text = api.kv.get(old_key, database);
  if (!text) return;
  if (api.kv.put(new_key, *text, database)) api.kv.remove(old_key, database);
}

}  // namespace builtin
