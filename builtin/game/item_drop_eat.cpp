// Dropping and eating: item_drop, do_item_eat, item_eat.
#include <cmath>
#include <utility>

#include "builtin/game/item_entity.hpp"
#include "builtin/game/item_interactions.hpp"
#include "platform/core/text.hpp"

namespace builtin::game {

namespace {

using kel::EngineApi;
using kel::ItemStack;
using kel::Object;
using kel::PointedThing;
using kel::Vec3;

// The spawn comes first and the stack gives up the amount only when an object came back, so
// a failed spawn leaves the slot as it was.
std::optional<ItemStack> item_drop(EngineApi& api, ItemStack& itemstack, Object* dropper,
                                   Vec3 pos) {
  // Null both for no dropper and for a dropper that is not a player; either way there is no look
  // direction or sneak key, so the whole stack is spawned at pos itself.
  kel::Player* player = dropper ? dropper->as_player() : nullptr;
  if (!player) {
    if (api.add_item(pos, itemstack)) return itemstack;
    return std::nullopt;
  }
  const Vec3 v = player->get_look_dir();
  const uint32_t amount = player->get_player_control().sneak ? 1 : itemstack.count;
  // peek_item leaves the slot untouched until the spawn has succeeded; take_item below then
  // removes the same amount.
  Object* obj = api.add_item(pos + Vec3{0, 1.2, 0}, itemstack.peek_item(amount));
  if (!obj) return std::nullopt;
  itemstack.take_item(amount);
  // A level look along x gives {2, 2, 0}, a short arc forward; a look straight down cancels the
  // upward part and gives {0, 0, 0}.
  obj->set_velocity({2 * v.x, 2 * v.y + 2, 2 * v.z});
  // The ttl set here takes the place of the entity's default time to live. An object that carries
  // some other entity type is still dropped, just without these marks.
  if (auto* entity = obj->entity_as<ItemEntity>()) {
    entity->dropped_by = player->name();
    entity->ttl = kPlayerDropTtl;
  }
  return itemstack;
}

// Tries the eaten item's slot, then the user's main list, then the ground at the user's feet, and
// logs the loss when all of them fail.
void give_replacement(EngineApi& api, ItemStack& itemstack, Object* user,
                      const std::string& replace_with_item) {
  ItemStack replacement = ItemStack::parse(replace_with_item, &api.items);
  if (replacement.empty()) return;
  // The eaten item's slot first, so the last apple's core stays where the apple was.
  if (itemstack.empty()) {
    // Whatever does not fit the slot comes back as the new replacement and goes on to the next
    // place.
    replacement = itemstack.add_item(std::move(replacement), &api.items);
    if (replacement.empty()) return;
  }
  kel::Player* player = user ? user->as_player() : nullptr;
  // Room is checked for the whole remainder first, so it is never split between the inventory and
  // the ground.
  if (player && player->inventory().room_for_item("main", replacement)) {
    player->inventory().add_item("main", std::move(replacement));
    return;
  }
  if (user) {
    Vec3 p = user->get_pos();
    // Height goes to the nearest whole node, so 10.4 becomes 10 and 10.5 becomes 11.
    p.y = std::round(p.y);
    if (api.add_item(p, replacement)) return;
  }
  api.log.warning("Lost item " + replacement.to_string() + ": no room for it with " +
                  (user ? user->get_player_name() : std::string("nobody")) +
                  " and it could not be dropped");
}

// The first callback that returns a stack ends the eating: nothing is taken, no health changes and
// later callbacks do not run.
ItemStack do_item_eat(EngineApi& api, int hp_change, std::optional<std::string> replace_with_item,
                      ItemStack& itemstack, Object* user, PointedThing pt) {
  for (const auto& cb : api.on_item_eat.snapshot()) {
    std::optional<ItemStack> result;
    api.run_callback(cb.mod,
                     [&] { result = cb.fn(hp_change, replace_with_item, itemstack, user, pt); });
    if (result) return *result;
  }
  // Nothing eaten, nothing changes: an empty hand neither heals nor leaves a bowl.
  if (itemstack.take_item(1).empty()) return itemstack;
  // One item is already gone here, so the last apple of a stack leaves an empty slot for its
  // replacement, while a stack of 5 keeps 4 and the replacement goes elsewhere.
  if (user) user->set_hp(user->get_hp() + hp_change);
  if (replace_with_item) give_replacement(api, itemstack, user, *replace_with_item);
  return itemstack;
}

}  // namespace

void install_item_drop_eat(EngineApi& api) {
  api.item_drop.set(
      [&api](ItemStack& s, Object* dropper, Vec3 pos) { return item_drop(api, s, dropper, pos); });
  api.do_item_eat.set([&api](int hp_change, std::optional<std::string> replace_with_item,
                             ItemStack& s, Object* user, PointedThing pt) {
    return do_item_eat(api, hp_change, std::move(replace_with_item), s, user, std::move(pt));
  });
  // The returned hook holds its own copies of the arguments and calls through the api.do_item_eat
  // slot, so a later replacement of that slot also reaches food registered earlier.
  api.item_eat.set([&api](int hp_change, std::optional<std::string> replace_with_item) {
    return kel::UseHook(
        [&api, hp_change, replace_with_item](ItemStack& s, Object* user, PointedThing pt) {
          return std::optional<ItemStack>(
              api.do_item_eat(hp_change, replace_with_item, s, user, std::move(pt)));
        });
  });
}

}  // namespace builtin::game
