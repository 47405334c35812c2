/*
 * Converts server entries between JSON and structs and reads whole list files. Reading is
 * tolerant: an element that is unfit is skipped while the rest of the list stays usable. The
 * original JSON array is kept beside the entries with the index of each, so a caller can edit the
 * file without losing the skipped elements.
 */
#include "platform/menu/server_entry.hpp"

#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/core/text.hpp"

namespace kel::menu {

namespace {

// Texts stay texts; numbers become their shortest text; anything else is absent.
std::optional<std::string> text_of(const Value& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number()) return fmt_num(it->get<double>());
  return std::nullopt;
}

// Missing, null and false are off; any other value is on, even 0 or an empty text.
bool flag_of(const Value& j, const char* key) {
  const auto it = j.find(key);
  return it != j.end() && !it->is_null() && !(it->is_boolean() && !it->get<bool>());
}

bool has_control(std::string_view text) {
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return true;
  }
  return false;
}

// Takes one to five ASCII digits: "30000" passes, while "", "+80" and "123456" do not.
bool port_ok(std::string_view port) {
  if (port.empty() || port.size() > 5) return false;
  for (const char c : port)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::optional<ServerEntry> server_entry_from_json(const Value& json, bool keep_playername) {
  if (!json.is_object()) return std::nullopt;
  ServerEntry e;
  e.name = text_of(json, "name");
  e.address = text_of(json, "address");
  e.port = text_of(json, "port");
  e.clients = text_of(json, "clients");
  e.clients_max = text_of(json, "clients_max");
  e.description = text_of(json, "description");
  // Without keep_playername a name in the file is ignored.
  if (keep_playername) e.playername = text_of(json, "playername");
  e.password = flag_of(json, "password");
  e.creative = flag_of(json, "creative");
  e.damage = flag_of(json, "damage");
  e.pvp = flag_of(json, "pvp");
  // A bad address or port rejects the whole entry, but a missing one is accepted and stays empty.
  if (e.address && has_control(*e.address)) return std::nullopt;
  if (e.port && !port_ok(*e.port)) return std::nullopt;
  return e;
}

Value server_entry_to_json(const ServerEntry& e) {
  Value j = Value::object();
  // An absent text leaves its key out instead of writing null, so it reads back as absent.
  const auto put = [&j](const char* key, const std::optional<std::string>& v) {
    if (v) j[key] = *v;
  };
  put("name", e.name);
  put("address", e.address);
  put("port", e.port);
  put("clients", e.clients);
  put("clients_max", e.clients_max);
  put("description", e.description);
  put("playername", e.playername);
  for (const auto& [key, on] : {std::pair{"password", e.password},
                                {"creative", e.creative},
                                {"damage", e.damage},
                                {"pvp", e.pvp}})
    if (on) j[key] = true;
  return j;
}

ServerList read_server_list(const std::filesystem::path& file, bool keep_playername) {
  ServerList list;
  std::ifstream in(file, std::ios::binary);
  if (!in) return list;  // no file: no servers
  std::ostringstream text;
  text << in.rdbuf();
  // The false turns parse exceptions off; broken JSON gives a discarded value instead.
  Value json = Value::parse(text.str(), nullptr, false);
  if (json.is_discarded() || !json.is_array()) {
    // Tells a damaged file from an empty list, so delete_favorite can refuse to rewrite it.
    list.readable = false;
    return list;
  }
  for (size_t i = 0; i < json.size(); ++i) {
    if (auto e = server_entry_from_json(json[i], keep_playername)) {
      list.entries.push_back(std::move(*e));
      // For an array of good, bad, good, this gives two entries with positions {0, 2}.
      list.positions.push_back(i);
    }
  }
  // Moved only after the loop, which still reads its elements from json.
  list.json = std::move(json);
  return list;
}

}  // namespace kel::menu
