#pragma once
// Item stacks: an item name, a count, a wear (0..65535) and a metadata text.
//
// Item string form (to_string / parse):
//   "name [count [wear [metadata]]]"
// count is left out when it is 1 and there is no wear and no metadata; wear is left out when it
// is 0 and there is no metadata. The metadata text, when not empty, is written as a fourth field
// in the quoted form of quote_q (double quotes, backslash escapes, "\n", "\r", "\ddd"), so the
// item string is one line. An empty stack has the empty string.
//
// Parsing: fields are separated by one or more blanks; the name is the first field. A count of
// 0, or a count that is not a whole number, gives the empty stack (as a missing name does);
// counts above 65535 are cut to 65535; a wear that is not a number is 0, and wear is clamped to
// 0..65535. With a registry, aliases are resolved and a tool's count is forced to 1.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kel {

class ItemRegistry;

constexpr uint32_t WEAR_MAX = 65535;        // the highest wear a stack keeps
constexpr uint32_t WEAR_BREAK = 65536;      // wear reaching this clears the stack (tool breaks)
constexpr uint16_t DEFAULT_STACK_MAX = 99;  // for unknown items and items without a definition

struct ItemStack {
  std::string name;
  uint16_t count = 0;
  uint16_t wear = 0;
  std::string metadata;

  ItemStack() = default;
  explicit ItemStack(std::string name_, uint16_t count_ = 1, uint16_t wear_ = 0,
                     std::string meta = {});

  // Parses an item string; see the header comment. Aliases resolved when `reg` is given.
  static ItemStack parse(std::string_view text, const ItemRegistry* reg = nullptr);
  // {name, count, wear, metadata}; missing fields take their defaults; a table without a
  // name (or with an empty one, or count 0) gives the empty stack.
  static ItemStack from_table(const nlohmann::json& t, const ItemRegistry* reg = nullptr);

  std::string to_string() const;
  nlohmann::json to_table() const;  // {} for an empty stack

  bool empty() const { return count == 0 || name.empty(); }
  void clear() { *this = ItemStack{}; }

  // Stack maximum from the registry (99 for unknown items and without a registry).
  uint16_t get_stack_max(const ItemRegistry* reg) const;
  uint16_t get_free_space(const ItemRegistry* reg) const;
  bool is_known(const ItemRegistry& reg) const;

  // Removes up to n items and returns them as a stack (same name, wear, metadata).
  ItemStack take_item(uint32_t n = 1);
  // A copy of up to n items; this stack is not changed.
  ItemStack peek_item(uint32_t n = 1) const;
  // Adds `item` and returns what did not fit. An empty stack takes the item (up to its stack
  // maximum); otherwise name and metadata must be equal, and as many items as there is free
  // space are added.
  ItemStack add_item(ItemStack item, const ItemRegistry* reg);
  // Whether add_item would take all of `item`; `leftover`, when given, receives the rest.
  bool item_fits(const ItemStack& item, const ItemRegistry* reg,
                 ItemStack* leftover = nullptr) const;
  // Adds wear; a total of WEAR_BREAK (65536) or more clears the stack. Returns false when the
  // stack broke. Negative amounts repair, down to 0.
  bool add_wear(int64_t amount);

  bool operator==(const ItemStack&) const = default;
};

// The quoted-text reader matching quote_q; nullopt when `text` is not exactly one quoted text.
std::optional<std::string> unquote_q(std::string_view text);

}  // namespace kel
