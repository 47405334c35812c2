/*
 * Keeps counters in a sorted map from key text to number, filled line by line on construction and
 * written back whole by save(). add() updates a player's entry and the matching total together,
 * and sets the dirty flag that a successful save clears. Loading and add() apply the same name
 * checks, so the lines text() produces are ones the constructor accepts.
 */
#include "platform/script/stats.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "platform/core/file_util.hpp"
#include "platform/core/stored_data.hpp"

namespace kel {

namespace {

// Empty text is refused here explicitly, because all_of is true for an empty range.
bool all_of_set(std::string_view text, bool (*allowed)(char)) {
  return !text.empty() && std::all_of(text.begin(), text.end(), allowed);
}

bool counter_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

bool player_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// For "player|dug|Ann" the rest is "dug|Ann", split at its first bar into "dug" and "Ann". A
// further bar would land in the player name, where player_char refuses it.
bool valid_key(std::string_view key) {
  constexpr std::string_view kTotal = "total|";
  constexpr std::string_view kPlayer = "player|";
  if (key.starts_with(kTotal)) return StatCounters::valid_counter(key.substr(kTotal.size()));
  if (!key.starts_with(kPlayer)) return false;
  const std::string_view rest = key.substr(kPlayer.size());
  const size_t bar = rest.find('|');
  return bar != std::string_view::npos && StatCounters::valid_counter(rest.substr(0, bar)) &&
         StatCounters::valid_player(rest.substr(bar + 1));
}

std::optional<double> read_number(std::string_view text) {
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The number must take up the whole text, so "12x" fails. from_chars also accepts "inf" and
  // "nan", which the isfinite test turns away.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

// The shortest text that reads back as the same number, so a save loses nothing.
std::string number_text(double v) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

}  // namespace

StatCounters::StatCounters(std::filesystem::path file) : file_(std::move(file)) {
  read_stored_lines(file_, [this](std::string_view line) -> std::optional<std::string> {
    const size_t blank = line.find(' ');
    // Without a blank, the key is the whole line and the value stays empty, so the line is
    // reported as bad.
    const std::string_view key = line.substr(0, blank);
    const auto value =
        blank == std::string_view::npos ? std::nullopt : read_number(line.substr(blank + 1));
    if (!valid_key(key) || !value) return "not KEY NUMBER";
    // If a key is repeated, its last line wins.
    values_.insert_or_assign(std::string(key), *value);
    return std::nullopt;
  });
}

bool StatCounters::valid_counter(std::string_view counter) {
  return all_of_set(counter, counter_char);
}

bool StatCounters::valid_player(std::string_view player) { return all_of_set(player, player_char); }

bool StatCounters::add(std::string_view counter, std::string_view player, double amount) {
  if (!valid_counter(counter) || !valid_player(player) || !std::isfinite(amount)) return false;
  const std::string c(counter);
  std::string player_key = "player|" + c + "|" + std::string(player);
  std::string total_key = "total|" + c;
  const double player_sum = get(player_key) + amount;
  const double total_sum = get(total_key) + amount;
  // Both sums are checked before either is stored, so a player's counter and its total cannot
  // drift apart through a half-done add.
  if (!std::isfinite(player_sum) || !std::isfinite(total_sum)) return false;
  values_.insert_or_assign(std::move(player_key), player_sum);
  values_.insert_or_assign(std::move(total_key), total_sum);
  dirty_ = true;
  return true;
}

double StatCounters::get(std::string_view key) const {
  const auto it = values_.find(key);
  return it == values_.end() ? 0.0 : it->second;
}

std::string StatCounters::text() const {
  std::string out;
  // The map is sorted by key, so equal counters give the same text whatever order they were added
  // in.
  for (const auto& [key, value] : values_) out += key + " " + number_text(value) + "\n";
  return out;
}

bool StatCounters::save() {
  // On failure dirty_ stays as it was, so unsaved counts are still reported as unsaved.
  if (write_file_atomically(file_, text())) return false;
  dirty_ = false;
  return true;
}

}  // namespace kel
