// Games and worlds of the home folder.
#include <algorithm>
#include <charconv>

#include "platform/api/engine_api.hpp"
#include "platform/core/text.hpp"
#include "platform/menu/menu_host.hpp"
#include "platform/world/world_meta.hpp"

namespace kel::menu {

namespace {

// The map generators a world can be made with; the first is the default.
const std::vector<std::string>& mapgen_names() { return mapgen::generator_names(); }

// Lists the folders directly inside dir, sorted by path because directory iteration has no fixed
// order and callers number the results. symlink_status does not follow links, so a link to a
// folder is left out. A dir that cannot be opened gives an empty list.
std::vector<std::filesystem::path> real_folders(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    // A separate error code keeps one unreadable entry from ending the loop, which stops on ec.
    std::error_code sec;
    if (std::filesystem::is_directory(it->symlink_status(sec))) out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A typed seed: a whole number as it stands, other text through a fixed hash, so the same
// text always makes the same world.
uint64_t seed_of(std::string_view text, Random& random) {
  const std::string t = trim(text);
  if (t.empty()) return uint64_t(random.next_int(0, INT64_MAX));
  uint64_t v = 0;
  const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole text has to be digits that fit 64 bits: "42" gives 42, while "42a", "-5" and a
  // number that overflows go on to the hash.
  if (ec == std::errc() && p == t.data() + t.size()) return v;
  uint64_t h = 14695981039346656037ull;
  for (const char c : t) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

}  // namespace

std::vector<GameInfo> MenuHost::get_games() const {
  std::vector<GameInfo> games;
  for (const auto& dir : real_folders(home_ / "games")) {
    const auto text = read_file(dir / "game.conf");
    // A folder without a readable game.conf is no game and takes no number, so adding or removing
    // that file shifts the positions of later games.
    if (!text) continue;
    const WorldMeta conf = WorldMeta::parse(*text);  // the same "key = value" lines
    const std::string id = dir.filename().string();
    games.push_back({id, conf.get("name").value_or(id), dir});
  }
  return games;
}

std::vector<WorldInfo> MenuHost::scan_worlds() const {
  std::vector<WorldInfo> worlds;
  for (const auto& dir : real_folders(worlds_folder())) {
    const auto meta = read_world_meta(dir);
    // A folder whose world.mt cannot be read is still listed, with an empty gameid, so it keeps
    // its raw index and can be deleted.
    worlds.push_back({dir.filename().string(), meta ? meta->gameid() : "", dir});
  }
  return worlds;
}

std::vector<WorldInfo> MenuHost::get_worlds() {
  listed_ = scan_worlds();
  return listed_;
}

std::optional<std::string> MenuHost::check_world_name(std::string_view name) {
  if (name.empty()) return "A world needs a name";
  if (name == "." || name == "..") return "A world cannot be named " + std::string(name);
  // Works byte by byte; the unsigned cast keeps UTF-8 bytes from 0x80 up from looking like control
  // characters.
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\') return "A world name cannot hold \"/\" or \"\\\"";
    if (u < 0x20 || u == 0x7f) return "A world name cannot hold control characters";
  }
  return std::nullopt;
}

std::optional<std::string> MenuHost::create_world(std::string_view name, int game) {
  if (auto bad = check_world_name(name)) return bad;
  const auto games = get_games();
  // The position is checked against a fresh scan, so it has to come from a game list that still
  // matches the folders.
  if (game < 1 || size_t(game) > games.size()) return "No such game";
  const std::filesystem::path dir = worlds_folder() / std::string(name);
  std::error_code ec;
  // create_directory gives false without an error when the folder exists, which separates a
  // duplicate name from a real failure. It also ensures that the cleanup below removes only a
  // folder made by this call.
  if (!std::filesystem::create_directory(dir, ec)) {
    if (ec) return "Cannot make the world folder: " + ec.message();
    return "A world named \"" + std::string(name) + "\" already exists";
  }
  const auto mg = api_.settings.get("mg_name");
  WorldMeta meta;
  meta.set("gameid", games[size_t(game) - 1].id);
  meta.set("mg_name", mg && !mg->empty() ? *mg : mapgen_names().front());
  meta.set("seed",
           std::to_string(seed_of(api_.settings.get("fixed_map_seed").value_or(""), api_.random)));
  if (const auto err = write_world_meta(dir, meta)) {
    // Without this, the half-made folder would be listed as a world and block another try under
    // the same name.
    std::filesystem::remove_all(dir, ec);
    return "Cannot write the world's world.mt: " + err.message();
  }
  api_.log.action("main menu: created the world " + quote_q(name) + " of the game " +
                  games[size_t(game) - 1].id);
  return std::nullopt;
}

std::optional<std::string> MenuHost::delete_world(int raw_index) {
  if (raw_index < 1 || size_t(raw_index) > listed_.size()) return "No such world";
  // Copied before the rescan, because get_worlds replaces listed_.
  const WorldInfo shown = listed_[size_t(raw_index) - 1];
  const auto now = get_worlds();
  // If the list was {a, b} and "aa" has since appeared, index 2 now means "aa" instead of "b";
  // comparing name, game and path stops the wrong world from being deleted.
  if (size_t(raw_index) > now.size() || now[size_t(raw_index) - 1] != shown)
    return "The world list changed; nothing was deleted";
  // Listed worlds are real folders directly inside the worlds folder; check it again.
  std::error_code ec;
  if (shown.path.parent_path() != worlds_folder() ||
      !std::filesystem::is_directory(std::filesystem::symlink_status(shown.path, ec)))
    return "The world folder is gone";
  std::filesystem::remove_all(shown.path, ec);
  // Rescans before the error is looked at, so listed_ matches the disk even after a partial
  // deletion. Later raw indices move down by one when the deletion succeeds.
  get_worlds();
  if (ec) return "Cannot delete the world: " + ec.message();
  api_.log.action("main menu: deleted the world " + quote_q(shown.name));
  return std::nullopt;
}

std::vector<std::string> MenuHost::get_mapgen_names() const { return mapgen_names(); }

}  // namespace kel::menu
