/*
 * Keeps a protector's members as one space-separated string in its node metadata, and fills the
 * table with the functions that read and rewrite it. Reading splits the string and writing joins
 * it again, so a name cannot contain a space. The lookup, add and delete functions call each other
 * through the table, so a replaced getter or setter reaches them too.
 */
#include <algorithm>

#include "mods/protector/loader.hpp"
#include "platform/core/text.hpp"

namespace mods::protector {

std::vector<std::string> split_names(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t j = std::min(text.find(' ', i), text.size());
    if (j > i) out.emplace_back(text.substr(i, j - i));
    // With no space left, j is the text's size and i ends one past it, which stops the loop.
    i = j + 1;
  }
  return out;
}

bool members_contain(std::string_view members, std::string_view name) {
  // A doubled space yields an empty piece below, which would otherwise equal an empty name.
  if (name.empty()) return false;
  size_t i = 0;
  while (i < members.size()) {
    const size_t j = std::min(members.find(' ', i), members.size());
    if (members.substr(i, j - i) == name) return true;
    i = j + 1;
  }
  return false;
}

void load_members(Table& t) {
  t.get_member_list = [](kel::MetaRef meta) { return split_names(meta.get_string("members")); };
  t.set_member_list = [](kel::MetaRef meta, const std::vector<std::string>& list) {
    meta.set_string("members", kel::join(list, " "));
  };
  t.is_member = [&t](kel::MetaRef meta, const std::string& name) {
    const auto list = t.get_member_list(meta);
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  t.add_member = [&t](kel::MetaRef meta, const std::string& name) {
    // An empty name is no name: it would only leave a doubled space behind.
    if (name.empty() || t.is_member(meta, name)) return;
    auto list = t.get_member_list(meta);
    list.push_back(name);
    t.set_member_list(meta, list);
  };
  t.del_member = [&t](kel::MetaRef meta, const std::string& name) {
    auto list = t.get_member_list(meta);
    const auto it = std::find(list.begin(), list.end(), name);
    // An unknown name leaves the list as it was, though the text is still written back.
    if (it != list.end()) list.erase(it);
    t.set_member_list(meta, list);
  };
}

}  // namespace mods::protector
