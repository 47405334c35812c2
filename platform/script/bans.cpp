/*
 * Keeps a map from address to name in memory and a text file that mirrors it. The constructor
 * fills the map from the file; ban and unban change the map first, then have save rewrite the
 * whole file, and put the old map back when that fails. The queries read only the map. Loading and
 * banning check both fields with the same validators, so an entry can be written as one line and
 * read back.
 */
#include "platform/script/bans.hpp"

#include <arpa/inet.h>

#include <algorithm>

#include "platform/core/file_util.hpp"
#include "platform/core/stored_data.hpp"

namespace kel {

namespace {

std::string entry_text(const std::string& address, const std::string& name) {
  return address + "|" + name;
}

}  // namespace

BanList::BanList(std::filesystem::path file) : file_(std::move(file)) {
  // The callback gives an error text for a bad line and nothing for a good one. A line is cut at
  // its first bar: without a bar the name is empty, with a second bar the name holds one, and
  // valid_name refuses both. When an address appears twice, the later line wins.
  read_stored_lines(file_, [this](std::string_view line) -> std::optional<std::string> {
    const size_t bar = line.find('|');
    const std::string_view address = line.substr(0, bar);
    const std::string_view name =
        bar == std::string_view::npos ? std::string_view() : line.substr(bar + 1);
    if (!valid_address(address) || !valid_name(name)) return "not ADDRESS|NAME";
    names_by_address_.insert_or_assign(std::string(address), std::string(name));
    return std::nullopt;
  });
}

bool BanList::valid_name(std::string_view name) {
  return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return c == '|' || u < 0x20 || u == 0x7f;
  });
}

bool BanList::valid_address(std::string_view address) {
  // INET6_ADDRSTRLEN (46) counts the terminating zero, so texts of up to 45 characters go on to
  // inet_pton.
  if (address.empty() || address.size() >= INET6_ADDRSTRLEN) return false;
  const std::string text(address);  // inet_pton needs the terminating zero
  unsigned char buf[sizeof(in6_addr)];
  return ::inet_pton(AF_INET, text.c_str(), buf) == 1 ||
         ::inet_pton(AF_INET6, text.c_str(), buf) == 1;
}

bool BanList::ban(std::string_view name, std::string_view address) {
  if (!valid_name(name) || !valid_address(address)) return false;
  const auto it = names_by_address_.find(address);
  // The same pair is already in the list, so the file is not rewritten.
  if (it != names_by_address_.end() && it->second == name) return true;
  const auto before = names_by_address_;
  names_by_address_.insert_or_assign(std::string(address), std::string(name));
  if (save()) return true;
  names_by_address_ = before;  // keep memory and file alike
  return false;
}

bool BanList::unban(std::string_view name_or_address) {
  if (name_or_address.empty()) return false;
  const auto before = names_by_address_;
  // One name can hold several addresses; all its entries go in this one pass and are saved with a
  // single write.
  const size_t removed = std::erase_if(names_by_address_, [&](const auto& entry) {
    return entry.first == name_or_address || entry.second == name_or_address;
  });
  if (removed == 0) return false;
  if (save()) return true;
  names_by_address_ = before;
  return false;
}

bool BanList::is_banned(std::string_view name, std::string_view address) const {
  if (!address.empty() && names_by_address_.contains(address)) return true;
  if (name.empty()) return false;
  return std::any_of(names_by_address_.begin(), names_by_address_.end(),
                     [&](const auto& entry) { return entry.second == name; });
}

std::string BanList::description(std::string_view name) const {
  std::string out;
  for (const auto& [address, banned] : names_by_address_) {
    if (banned != name) continue;
    if (!out.empty()) out += ", ";
    out += entry_text(address, banned);
  }
  return out;
}

std::string BanList::list_text() const {
  std::string out;
  for (const auto& [address, name] : names_by_address_) {
    if (!out.empty()) out += ", ";
    out += entry_text(address, name);
  }
  return out;
}

bool BanList::save() const {
  std::string text;
  for (const auto& [address, name] : names_by_address_) text += entry_text(address, name) + "\n";
  return !write_file_atomically(file_, text);
}

}  // namespace kel
