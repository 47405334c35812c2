#pragma once
// Privilege sets, definitions and the account record the authentication handlers keep.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/core/value.hpp"

namespace kel {

using PrivSet = std::set<std::string>;

struct PrivilegeDef {
  std::optional<std::string> description;
  std::optional<bool> give_to_singleplayer;
  Value extra = Value::object();  // fields a mod put into the record that nobody here reads
};

struct AuthEntry {
  std::string password;  // the stored hash; empty means no password
  PrivSet privileges;
  std::optional<int64_t> last_login;
  bool operator==(const AuthEntry&) const = default;
};

// The six operations of an authentication handler; an add-on handler may leave some empty.
struct AuthHandler {
  std::function<std::optional<AuthEntry>(const std::string& name)> get_auth;
  std::function<void(const std::string& name, const std::string& password_hash)> create_auth;
  std::function<bool(const std::string& name, const std::string& password_hash)> set_password;
  std::function<void(const std::string& name, const PrivSet& privileges)> set_privileges;
  std::function<bool()> reload;
  std::function<void(const std::string& name)> record_login;
  std::string mod_origin;
};

}  // namespace kel
