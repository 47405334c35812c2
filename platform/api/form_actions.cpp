/*
 * Handles what a client sends from a form: submitted fields, and requests to move items between
 * inventory slots. Fields pass connection, size and open-form checks, then go to the hook of the
 * node the form belongs to, or else to the registered field callbacks. A move is resolved into two
 * Sides, put to the permission hooks, checked again against the slots, written, and then reported
 * to the change hooks. Each Refusal is thrown before the first slot is written, so a refused move
 * has written nothing itself. Hooks can disconnect the player or remove a detached inventory, so
 * the change hooks look both up again by name.
 */
#include "platform/api/form_actions.hpp"

#include <algorithm>

#include "platform/core/text.hpp"

namespace kel {

namespace {

std::string mod_of(const std::string& name) {
  const size_t colon = name.find(':');
  return colon == std::string::npos || colon == 0 ? "??" : name.substr(0, colon);
}

// Measured from the player's eyes, not the feet; a distance of exactly kInteractReach still
// counts.
bool within_reach(const Player& player, NodePos pos) {
  return (player.get_eye_pos() - pos.to_vec()).length() <= kInteractReach;
}

// Logs the reason before moving it into the result, so the log and the caller get the same text.
ActionResult drop(EngineApi& api, std::string why) {
  api.log.info(why);
  return {false, std::move(why), std::nullopt};
}

}  // namespace

// ---- form submissions ----

ActionResult client_receive_fields(EngineApi& api, const std::string& name,
                                   const std::string& formname, const FormFields& fields) {
  Player* player = api.is_connected(name) ? api.get_player_by_name(name) : nullptr;
  if (!player) return {false, name + " is not connected", std::nullopt};
  const std::string shown = formname.empty() ? std::string("\"\"") : formname;
  // The size is checked before a form is looked up or a callback runs; a submission of exactly the
  // limit passes.
  if (const size_t size = submission_size(formname, fields); size > kMaxSubmissionBytes)
    return drop(api, "Submission of " + std::to_string(size) + " bytes from " + name +
                         " for form " + shown + " refused: more than " +
                         std::to_string(kMaxSubmissionBytes));
  // Raised before the handlers run, because they may change the world; is_dirty then reports true
  // and the autosave becomes due.
  api.mark_dirty();
  const auto run_callbacks = [&] {
    // The first callback to return true ends the round. One that raises never assigns handled, so
    // the next callback still gets its turn.
    for (const auto& cb : api.on_player_receive_fields.snapshot()) {
      bool handled = false;
      api.run_callback(cb.mod, [&] { handled = cb.fn(name, formname, fields); });
      api.objects.flush_removed();
      if (handled) break;
    }
  };
  // The inventory form is always the player's to answer.
  if (formname.empty()) {
    run_callbacks();
    return {};
  }
  const OpenForm* open = api.open_form(name);
  if (!open || open->name != formname)
    return drop(api, name + " sent fields for form " + shown + ", which is not open: dropped");
  // Copied before the handlers run, since they may open or close forms. The quit below then names
  // the form that was answered, not whichever is open by that time.
  const uint64_t serial = open->serial;
  // A form tied to a node goes to that node's hook alone; the registered callbacks run only for
  // forms without one.
  if (const auto pos = open->node) {
    const auto node = api.map.get_node_or_nil(*pos);
    if (!node) return drop(api, name + " sent fields for " + formname + ": not loaded, dropped");
    if (!within_reach(*player, *pos))
      return drop(api, name + " sent fields for " + formname + " out of reach: dropped");
    const ItemDef* def = api.items.get_node_def(node->name);
    if (auto hook = def ? def->on_receive_fields : nullptr) {
      // Node changes the hook makes are recorded under this actor; the scope's end hands them over
      // and restores the actor before it.
      ActorScope actor(api, "player:" + name);
      api.run_callback(mod_of(node->name), [&] { hook(*pos, formname, fields, player); });
      api.objects.flush_removed();
    }
  } else {
    run_callbacks();
  }
  // Reached whether or not the node had a hook and whether or not it raised. Only the exact value
  // "true" closes the form.
  if (const auto quit = fields.find("quit"); quit != fields.end() && quit->second == "true")
    api.form_sessions().close_serial(name, serial);
  return {};
}

// ---- inventory locations ----

std::optional<InventoryLocation> InventoryLocation::parse(std::string_view text) {
  InventoryLocation loc;
  if (text == "current_player") return loc;
  // Both spellings give the same kind, and to_string writes it back as "context".
  if (text == "context" || text == "current_name") {
    loc.kind = Kind::context;
    return loc;
  }
  if (const auto pos = parse_nodemeta(text)) {
    loc.kind = Kind::node;
    loc.pos = *pos;
    return loc;
  }
  for (const auto& [prefix, kind] : {std::pair{std::string_view("player:"), Kind::player},
                                     std::pair{std::string_view("detached:"), Kind::detached}}) {
    // A bare prefix with no name after it matches nothing and ends as nullopt. The rest is taken
    // as it stands, so "detached:a:b" names "a:b".
    if (text.substr(0, prefix.size()) == prefix && text.size() > prefix.size()) {
      loc.kind = kind;
      loc.name = std::string(text.substr(prefix.size()));
      return loc;
    }
  }
  return std::nullopt;
}

std::string InventoryLocation::to_string() const {
  switch (kind) {
    case Kind::current_player:
      return "current_player";
    case Kind::player:
      return "player:" + name;
    case Kind::node:
      return nodemeta_name(pos);
    case Kind::context:
      return "context";
    case Kind::detached:
      return "detached:" + name;
  }
  return {};
}

// ---- inventory moves ----

namespace {

// One side of a move, resolved and checked.
struct Side {
  enum class Kind { player, node, detached } kind = Kind::player;
  // Borrowed from the player, the node's metadata or the detached inventory, so it is usable only
  // while that owner exists.
  Inventory* inv = nullptr;
  NodePos pos;  // node
  // Used while permission is asked; notify finds the inventory again through detached_name,
  // because a hook may have removed it.
  DetachedInventory* detached = nullptr;
  std::string detached_name;
  std::string node_name;  // node: its name, for its hooks
  std::string list;
  // Counted from 0; messages show it plus 1.
  int index = 0;
  std::string where;  // for messages

  // Compares the inventory object, not the list: a move between two lists of one chest is a move
  // within one inventory.
  bool same_inventory(const Side& o) const { return inv == o.inv; }
  bool has_hooks() const { return kind != Kind::player; }
};

// Thrown by the checks of a move and caught at the end of client_inventory_move, which logs the
// reason and returns it.
struct Refusal {
  std::string why;
};

// Carries one player's move through resolve, allowance and notify. The name is a copy, so the
// player can still be looked up after a hook has disconnected them.
class Mover {
 public:
  Mover(EngineApi& api, Player& player) : api_(api), player_(player), name_(player.name()) {}

  Side resolve(const InventorySlot& slot) {
    Side s;
    s.list = slot.list;
    s.index = slot.index;
    InventoryLocation loc = slot.location;
    // Built before a context location is rewritten below, so messages repeat the location as the
    // client gave it.
    s.where = loc.to_string() + " list " + slot.list + " slot " + std::to_string(slot.index + 1);
    // A context becomes the position of the open form's node here, so it then passes the same
    // loaded, open, reach and metadata checks as a node named directly.
    if (loc.kind == InventoryLocation::Kind::context) {
      const OpenForm* open = api_.open_form(player_.name());
      if (!open || !open->node) throw Refusal{player_.name() + " has no node form open"};
      loc.kind = InventoryLocation::Kind::node;
      loc.pos = *open->node;
    }
    switch (loc.kind) {
      case InventoryLocation::Kind::current_player:
      case InventoryLocation::Kind::context:
        s.inv = &player_.inventory();
        break;
      case InventoryLocation::Kind::player:
        // Players may name their own inventory this way, but nobody else's.
        if (loc.name != player_.name())
          throw Refusal{"the inventory of " + loc.name + " is not " + player_.name() + "'s"};
        s.inv = &player_.inventory();
        break;
      case InventoryLocation::Kind::node: {
        s.kind = Side::Kind::node;
        s.pos = loc.pos;
        const std::string at = pos_to_string(loc.pos);
        const auto node = api_.map.get_node_or_nil(loc.pos);
        if (!node) throw Refusal{at + " is not loaded"};
        const OpenForm* open = api_.open_form(player_.name());
        if (!open || !open->opens_node(loc.pos))
          throw Refusal{player_.name() + " does not have the form of the node at " + at + " open"};
        if (!within_reach(player_, loc.pos))
          throw Refusal{"the node at " + at + " is out of reach"};
        NodeMetadata* meta = api_.map.get_meta(loc.pos);
        if (!meta) throw Refusal{"the node at " + at + " has no inventory"};
        s.inv = &meta->inventory();
        s.node_name = node->name;
        break;
      }
      case InventoryLocation::Kind::detached: {
        s.kind = Side::Kind::detached;
        s.detached = api_.find_detached_inventory(loc.name);
        if (!s.detached) throw Refusal{"no detached inventory " + loc.name};
        // An empty player_name leaves the inventory open to every player.
        if (!s.detached->player_name.empty() && s.detached->player_name != player_.name())
          throw Refusal{"the detached inventory " + loc.name + " belongs to " +
                        s.detached->player_name};
        s.inv = &s.detached->inventory;
        s.detached_name = loc.name;
        break;
      }
    }
    if (!s.inv->has_list(s.list)) throw Refusal{"no list " + s.list + " in " + loc.to_string()};
    // get_stack and set_stack are later called with this index cast to size_t, so the range is
    // settled here: a list of 8 slots takes 0 to 7, and index 8 is refused as slot 9.
    if (s.index < 0 || size_t(s.index) >= s.inv->get_size(s.list))
      throw Refusal{"no slot " + std::to_string(s.index + 1) + " in " + loc.to_string() + " list " +
                    s.list + " (" + std::to_string(s.inv->get_size(s.list)) + " slots)"};
    // Holds for source and target alike, since both sides pass through resolve.
    if (s.kind == Side::Kind::player && (s.list == "craftpreview" || s.list == "craftresult"))
      throw Refusal{"the list " + s.list + " is filled by crafting"};
    // The worn pieces that protect; players move them in the detached armour inventory,
    // which writes this list, so the two never disagree.
    if (s.kind == Side::Kind::player && s.list == "armor")
      throw Refusal{"the list armor is changed through the detached armour inventory"};
    return s;
  }

  // How many of `stack` (count n) the hooks let go from `from` to `to`; `endless` is set when
  // the source keeps its items. A hook that raised allows nothing.
  int allowance(const Side& from, const Side& to, const ItemStack& stack, int n, bool& endless) {
    endless = false;
    Object* p = &player_;
    if (from.same_inventory(to)) {
      if (!from.has_hooks()) return n;
      int a = n;
      if (from.kind == Side::Kind::node) {
        if (auto hook = node_def(from) ? node_def(from)->allow_metadata_inventory_move : nullptr)
          a = call_int(
              from, [&] { return hook(from.pos, from.list, from.index, to.list, to.index, n, p); });
      } else if (auto hook = from.detached->callbacks.allow_move) {
        a = call_int(
            from, [&] { return hook(*from.inv, from.list, from.index, to.list, to.index, n, p); });
      }
      // Only the move hook is asked within one inventory, and -1 has no special meaning here: it
      // clamps to 0 and refuses the move.
      return std::clamp(a, 0, n);
    }
    // Without a hook, a side allows the full count.
    int take = n;
    if (from.kind == Side::Kind::node) {
      if (auto hook = node_def(from) ? node_def(from)->allow_metadata_inventory_take : nullptr)
        take = call_int(from, [&] { return hook(from.pos, from.list, from.index, stack, p); });
    } else if (from.kind == Side::Kind::detached) {
      if (auto hook = from.detached->callbacks.allow_take)
        take = call_int(from, [&] { return hook(*from.inv, from.list, from.index, stack, p); });
    }
    int put = n;
    if (to.kind == Side::Kind::node) {
      if (auto hook = node_def(to) ? node_def(to)->allow_metadata_inventory_put : nullptr)
        put = call_int(to, [&] { return hook(to.pos, to.list, to.index, stack, p); });
    } else if (to.kind == Side::Kind::detached) {
      if (auto hook = to.detached->callbacks.allow_put)
        put = call_int(to, [&] { return hook(*to.inv, to.list, to.index, stack, p); });
    }
    // Only the take hook can declare an endless source. With n = 10, take = -1 and put = 4, four
    // items reach the target and the source keeps its whole stack.
    if (take == -1) {
      endless = true;
      take = n;
    }
    // The stricter side wins, and answers outside 0 to n are cut: for n = 10, a take of 25 counts
    // as 10 and a put of -1 as 0.
    return std::min({std::clamp(take, 0, n), std::clamp(put, 0, n)});
  }

  // The change hooks. Each looks up again what an earlier hook may have taken away (the
  // player, a detached inventory).
  void notify(const Side& from, const Side& to, const ItemStack& moved) {
    const int n = moved.count;
    if (from.same_inventory(to)) {
      if (from.kind == Side::Kind::node) {
        if (auto hook = node_def(from) ? node_def(from)->on_metadata_inventory_move : nullptr)
          call(from,
               [&](Object* p) { hook(from.pos, from.list, from.index, to.list, to.index, n, p); });
      } else if (from.kind == Side::Kind::detached) {
        call(from, [&](Object* p) {
          if (DetachedInventory* d = detached(from); d && d->callbacks.on_move)
            d->callbacks.on_move(d->inventory, from.list, from.index, to.list, to.index, n, p);
        });
      }
      return;
    }
    // Between two inventories the target's put hook runs before the source's take hook.
    if (to.kind == Side::Kind::node) {
      if (auto hook = node_def(to) ? node_def(to)->on_metadata_inventory_put : nullptr)
        call(to, [&](Object* p) { hook(to.pos, to.list, to.index, moved, p); });
    } else if (to.kind == Side::Kind::detached) {
      call(to, [&](Object* p) {
        if (DetachedInventory* d = detached(to); d && d->callbacks.on_put)
          d->callbacks.on_put(d->inventory, to.list, to.index, moved, p);
      });
    }
    if (from.kind == Side::Kind::node) {
      if (auto hook = node_def(from) ? node_def(from)->on_metadata_inventory_take : nullptr)
        call(from, [&](Object* p) { hook(from.pos, from.list, from.index, moved, p); });
    } else if (from.kind == Side::Kind::detached) {
      call(from, [&](Object* p) {
        if (DetachedInventory* d = detached(from); d && d->callbacks.on_take)
          d->callbacks.on_take(d->inventory, from.list, from.index, moved, p);
      });
    }
  }

 private:
  // Goes by the node name noted in resolve, so the hooks stay those of the node that was there
  // then, even if an earlier hook has replaced it.
  const ItemDef* node_def(const Side& s) const { return api_.items.get_node_def(s.node_name); }
  std::string mod(const Side& s) const {
    return s.kind == Side::Kind::node ? mod_of(s.node_name) : s.detached->mod;
  }
  template <class F>
  int call_int(const Side& s, F fn) {
    int out = 0;
    // A failed callback gives 0, so a take hook that raises can never pass for the endless -1.
    if (!api_.run_callback(mod(s), [&] { out = fn(); })) out = 0;
    api_.objects.flush_removed();
    return out;
  }
  // Runs a change hook with the player, unless a hook before it disconnected them.
  template <class F>
  void call(const Side& s, F fn) {
    Player* p = api_.get_player_by_name(name_);
    if (!p) return;
    // The callback may hold its own copy of the hook: a hook may re-register its node.
    api_.run_callback(mod(s), [&] { fn(p); });
    api_.objects.flush_removed();
  }
  DetachedInventory* detached(const Side& s) const {
    return api_.find_detached_inventory(s.detached_name);
  }

  EngineApi& api_;
  Player& player_;
  std::string name_;
};

// The count is left out on purpose of the match: two tools of one name but different wear do not
// merge, they can only swap.
bool same_item(const ItemStack& a, const ItemStack& b) {
  return a.name == b.name && a.wear == b.wear && a.metadata == b.metadata;
}

// Puts the node's block among the modified blocks that save_world writes. A player's inventory
// needs no such mark, since save_world compares the player's state text with the last one saved.
void mark_changed(EngineApi& api, const Side& s) {
  if (s.kind == Side::Kind::node) api.map.mark_modified(s.pos);
}

}  // namespace

InventoryActionResult client_inventory_move(EngineApi& api, const std::string& name,
                                            const InventorySlot& from, const InventorySlot& to,
                                            std::optional<uint32_t> count) {
  const auto refuse = [&](std::string why) {
    api.log.info(name + "'s inventory move refused: " + why);
    return InventoryActionResult{false, std::move(why), {}, false};
  };
  Player* player = nullptr;
  // The lambda also sets player, which is non-null once the result is ok.
  if (const ActionResult r =
          [&] {
            player = api.is_connected(name) ? api.get_player_by_name(name) : nullptr;
            if (!player) return ActionResult{false, name + " is not connected", std::nullopt};
            if (player->is_dead()) return ActionResult{false, name + " is dead", std::nullopt};
            if (!api.check_player_privs(name, {"interact"}).ok)
              return ActionResult{false, name + " lacks the privilege interact", std::nullopt};
            return ActionResult{};
          }();
      !r.ok)
    return refuse(r.refusal);

  Mover mover(api, *player);
  try {
    const Side src = mover.resolve(from);
    const Side dst = mover.resolve(to);
    // Without this check a stack would merge with itself: 10 items moved onto their own slot would
    // first be written as 0 and then as 20.
    if (src.inv == dst.inv && src.list == dst.list && src.index == dst.index)
      throw Refusal{"source and target are the same slot"};
    // Copies taken before the hooks run; they serve the comparison after the hooks as well as the
    // writes.
    const ItemStack src_stack = src.inv->get_stack(src.list, size_t(src.index));
    const ItemStack dst_stack = dst.inv->get_stack(dst.list, size_t(dst.index));
    if (src_stack.empty()) throw Refusal{src.where + " is empty"};
    const ItemRegistry* reg = &api.items;
    // A missing count means the whole stack, and a larger one is cut to it: 100 asked from a stack
    // of 40 moves 40. A count of 0 is refused below.
    int n = int(std::min<uint32_t>(count.value_or(src_stack.count), src_stack.count));
    if (n <= 0) throw Refusal{"nothing to move"};
    bool swap = false;
    if (!dst_stack.empty()) {
      if (same_item(src_stack, dst_stack)) {
        const int room = dst_stack.get_free_space(reg);
        if (room == 0) throw Refusal{dst.where + " is full"};
        // A merge moves what fits: with room for 9, a request for 20 becomes 9 and the other 11
        // stay in the source.
        n = std::min(n, room);
      } else if (n != src_stack.count) {
        throw Refusal{dst.where + " holds " + dst_stack.to_string() +
                      ": only a whole stack swaps with it"};
      } else {
        swap = true;
      }
    }

    bool endless = false;
    if (!swap) {
      n = mover.allowance(src, dst, src_stack.peek_item(uint32_t(n)), n, endless);
      if (n == 0) throw Refusal{"moving " + src_stack.to_string() + " is not allowed"};
    } else {
      bool e1 = false, e2 = false;
      // Within one inventory the move hook is asked once; between two, each way.
      const int a = mover.allowance(src, dst, src_stack, src_stack.count, e1);
      // For a single inventory the target's full count stands in as the second answer, so the
      // check below depends on the one move hook.
      const int b = src.same_inventory(dst)
                        ? dst_stack.count
                        : mover.allowance(dst, src, dst_stack, dst_stack.count, e2);
      // A swap is all or nothing, so a hook that allows only part of either stack refuses it.
      if (a != src_stack.count || b != dst_stack.count)
        throw Refusal{"swapping " + src_stack.to_string() + " and " + dst_stack.to_string() +
                      " is not allowed"};
    }
    // A permission hook may not change the slots it was asked about.
    if (src.inv->get_stack(src.list, size_t(src.index)) != src_stack ||
        dst.inv->get_stack(dst.list, size_t(dst.index)) != dst_stack)
      throw Refusal{"the slots changed while the move was asked"};

    InventoryActionResult result;
    if (swap) {
      src.inv->set_stack(src.list, size_t(src.index), dst_stack);
      dst.inv->set_stack(dst.list, size_t(dst.index), src_stack);
      result.moved = src_stack;
      result.swapped = true;
    } else {
      ItemStack rest = src_stack;
      // peek_item leaves rest whole for an endless source, while take_item removes the moved items
      // from it.
      const ItemStack moved = endless ? rest.peek_item(uint32_t(n)) : rest.take_item(uint32_t(n));
      ItemStack target = dst_stack;
      const ItemStack left = target.add_item(moved, reg);
      rest.add_item(left, reg);  // nothing in practice: the room was measured
      src.inv->set_stack(src.list, size_t(src.index), rest);
      dst.inv->set_stack(dst.list, size_t(dst.index), target);
      result.moved = moved;
    }
    mark_changed(api, src);
    mark_changed(api, dst);
    // Makes a save due even when both sides are player or detached inventories, which mark_changed
    // passes over.
    api.mark_dirty();
    // Opened after the permission hooks, so it covers the change hooks: node changes they make are
    // recorded under this player.
    ActorScope actor(api, "player:" + name);
    mover.notify(src, dst, result.moved);
    // A swap between two inventories is two transfers, so the target's old stack is reported the
    // other way. Within one inventory the single move report covers both.
    if (swap && !src.same_inventory(dst)) mover.notify(dst, src, dst_stack);
    return result;
  } catch (const Refusal& r) {
    return refuse(r.why);
  }
}

}  // namespace kel
