#pragma once
// The ban list: bans by player name and network address, kept in the world folder as
// "ADDRESS|NAME" lines (ipban.txt). Every change rewrites the file through a temporary file
// renamed over the old one, so a crash never leaves half a list.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace kel {

class BanList {
 public:
  // Loads the file; a missing file is an empty list. A file with lines that do not hold a
  // valid address, "|" and a valid name, or that cannot be read, throws WorldError naming
  // each bad line, and is left as it is.
  explicit BanList(std::filesystem::path file);

  // Bans the address and, through it, the name. One ban per address: banning a banned
  // address again records the new name. False, changing nothing, when the name or the
  // address is invalid (see valid_name, valid_address) or the file could not be written.
  bool ban(std::string_view name, std::string_view address);
  // Lifts every ban whose name or address is exactly the text; the empty text matches
  // nothing. False when nothing matched or the file could not be written (nothing lifted).
  bool unban(std::string_view name_or_address);
  // True when the address is banned or the name belongs to a ban. Empty texts match nothing.
  bool is_banned(std::string_view name, std::string_view address) const;

  // The bans of a name as "ADDRESS|NAME", joined by ", "; empty when it has none.
  std::string description(std::string_view name) const;
  // Every ban as "ADDRESS|NAME", by address, joined by ", "; empty when there are none.
  std::string list_text() const;

  // A name is 1 or more characters without "|" and without control characters (so no
  // line breaks). An address is an IPv4 or IPv6 address text.
  static bool valid_name(std::string_view name);
  static bool valid_address(std::string_view address);

 private:
  bool save() const;

  std::filesystem::path file_;
  std::map<std::string, std::string, std::less<>> names_by_address_;
};

}  // namespace kel
