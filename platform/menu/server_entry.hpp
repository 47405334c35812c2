#pragma once
// One server of the favourites or of the public list, with its fields normalised to text
// where the files may hold numbers ("port": 30000 and "30000" both give "30000").
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/value.hpp"

namespace kel::menu {

struct ServerEntry {
  std::optional<std::string> name, address, port, clients, clients_max, description, playername;
  bool password = false, creative = false, damage = false, pvp = false;
  bool operator==(const ServerEntry&) const = default;
};

// An entry from its JSON object, or nothing when it is dropped: an address holding a control
// character or a port that is not 1 to 5 decimal digits would reach the settings. A flag is
// set when present and not false. `playername` is kept only for local favourites: a list
// from elsewhere must not choose who plays (or administers) here.
std::optional<ServerEntry> server_entry_from_json(const Value& json, bool keep_playername);
Value server_entry_to_json(const ServerEntry& entry);

// The entries of a JSON array file, with the array position of each kept entry.
struct ServerList {
  std::vector<ServerEntry> entries;
  std::vector<size_t> positions;
  Value json = Value::array();  // the file as read
  bool readable = true;         // false: the file exists but is no JSON array
};
ServerList read_server_list(const std::filesystem::path& file, bool keep_playername);

}  // namespace kel::menu
