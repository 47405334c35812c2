/*
 * Turns privilege sets and account names into text and back, and routes account operations to
 * whichever authentication handler is active. install_auth_common fills the engine's handler slot
 * with a function that consults the AuthHandlers table at the time of the call; get_auth_handler
 * goes through that slot, and the password, privilege and reload functions go through
 * get_auth_handler. The slot therefore has to be filled before they are used, or they raise
 * ScriptError. effective_privileges and new_account_privileges compute a set from the current
 * settings and leave storing it to the caller.
 */
#include "builtin/game/auth.hpp"

#include "platform/core/text.hpp"

namespace builtin::game {

namespace {

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Needs a character that is_hex accepts: what is neither a digit nor a lower-case letter is taken
// as upper case, so 'B' gives 11.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
bool is_upper_hex_letter(char c) { return c >= 'A' && c <= 'F'; }
bool is_lower_hex_letter(char c) { return c >= 'a' && c <= 'f'; }

}  // namespace

kel::PrivSet string_to_privs(std::string_view text, std::string_view delim) {
  kel::PrivSet privs;
  // "fly, ,fast" splits into three pieces; the middle one trims to nothing and is dropped.
  for (const auto& piece : kel::split(text, delim)) {
    std::string name = kel::trim(piece);
    if (!name.empty()) privs.insert(std::move(name));
  }
  return privs;
}

std::string privs_to_string(const kel::PrivSet& privs, std::string_view delim) {
  std::string out;
  bool first = true;
  for (const auto& p : privs) {
    if (!first) out += delim;
    out += p;
    first = false;
  }
  return out;
}

std::string uri_encode(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // A '+' in the name is not plain and becomes "%2B", which keeps it apart from the '+' written
    // for a space.
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-';
    if (plain) {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      // Unsigned, because a negative char would shift to a negative index into digits. ':' is
      // 0x3A, so indexes 3 and 10 give "%3A".
      const auto u = static_cast<unsigned char>(c);
      out += '%';
      out += digits[u >> 4];
      out += digits[u & 15];
    }
  }
  return out;
}

std::string uri_decode(std::string_view text) {
  std::string spaced(text);
  // Must come before the percent pass: a '+' decoded from "%2B" afterwards then stays a plus.
  for (char& c : spaced)
    if (c == '+') c = ' ';
  std::string out;
  out.reserve(spaced.size());
  for (size_t i = 0; i < spaced.size(); ++i) {
    const char c = spaced[i];
    // A '%' without two hex digits behind it falls through and is copied as it stands.
    if (c == '%' && i + 2 < spaced.size() && is_hex(spaced[i + 1]) && is_hex(spaced[i + 2])) {
      const char a = spaced[i + 1], b = spaced[i + 2];
      const bool mixed = (is_upper_hex_letter(a) && is_lower_hex_letter(b)) ||
                         (is_lower_hex_letter(a) && is_upper_hex_letter(b));
      if (!mixed) {
        // "%3A" gives 3 * 16 + 10 = 58, which is ':'.
        out += static_cast<char>(hex_value(a) * 16 + hex_value(b));
        i += 2;
        continue;
      }
    }
    out += c;
  }
  return out;
}

// ---- handlers ----

void register_authentication_handler(kel::EngineApi& api, kel::AuthHandler handler) {
  auto& handlers = api.table<AuthHandlers>();
  if (handlers.registered_auth_handler)
    throw kel::ScriptError("Add-on authentication handler already registered by " +
                           handlers.registered_auth_handler->mod_origin);
  handler.mod_origin = api.mods.current_origin();
  handlers.registered_auth_handler = std::move(handler);
}

kel::AuthHandler& get_auth_handler(kel::EngineApi& api) {
  // Two things can be absent: the function in the slot, or the handler it returns.
  kel::AuthHandler* h = api.get_auth_handler ? api.get_auth_handler() : nullptr;
  if (!h) throw kel::ScriptError("No authentication handler is installed");
  return *h;
}

bool set_player_password(kel::EngineApi& api, const std::string& name,
                         const std::string& password_hash) {
  const auto& h = get_auth_handler(api);
  if (!h.set_password) return false;
  return h.set_password(name, password_hash);
}

bool set_player_privs(kel::EngineApi& api, const std::string& name, const kel::PrivSet& privs) {
  const auto& h = get_auth_handler(api);
  if (!h.set_privileges) return false;
  // This operation's result is not used, so true means the handler was called without raising.
  h.set_privileges(name, privs);
  return true;
}

bool auth_reload(kel::EngineApi& api) {
  const auto& h = get_auth_handler(api);
  if (!h.reload) return false;
  return h.reload();
}

kel::PrivSet effective_privileges(kel::EngineApi& api, const std::string& name,
                                  const kel::PrivSet& stored) {
  kel::PrivSet privs = stored;
  if (api.is_singleplayer()) {
    // A privilege that leaves give_to_singleplayer unset counts as given.
    for (const auto& [priv, def] : api.registered_privileges)
      if (def.give_to_singleplayer.value_or(true)) privs.insert(priv);
  } else if (const auto admin = api.settings.get("name"); admin && *admin == name) {
    for (const auto& [priv, def] : api.registered_privileges) privs.insert(priv);
  }
  return privs;
}

kel::PrivSet new_account_privileges(kel::EngineApi& api) {
  std::string text = api.settings.get("default_privs").value_or("");
  if (api.settings.get_bool_or("creative_mode", false)) {
    // Replaces the default list rather than adding to it; when the creative setting is absent,
    // "default_privs" stays in force.
    if (auto creative = api.settings.get("default_privs_creative")) text = std::move(*creative);
  }
  return string_to_privs(text);
}

void install_auth_common(kel::EngineApi& api) {
  api.get_auth_handler.set([&api]() -> kel::AuthHandler* {
    // Looked up at call time, so a mod that registers its handler after this install still takes
    // over.
    auto& handlers = api.table<AuthHandlers>();
    return handlers.registered_auth_handler ? &*handlers.registered_auth_handler
                                            : &handlers.builtin_auth_handler;
  });
  api.on_joinplayer.add(api.mods.current_origin(), [&api](const std::string& name) {
    // Copied: the handler may record the login by replacing itself.
    const auto record_login = get_auth_handler(api).record_login;
    if (record_login) record_login(name);
  });
}

}  // namespace builtin::game
