#pragma once
// Signatures of the replaceable item and node interactions. The runtime installs the default
// functions while it loads; every caller, the runtime included, calls them through the
// engine API's slots, so a replacement reaches all callers.
#include <optional>
#include <string>
#include <vector>

#include "platform/core/vector.hpp"
#include "platform/items/item_def.hpp"
#include "platform/items/item_stack.hpp"

namespace kel {

// item_place gives the stack and, for nodes, whether something was placed; `placed` is
// nothing for items that place nothing at all.
struct PlaceResult {
  ItemStack stack;
  std::optional<bool> placed;
};

// A use hook of a food item, as item_eat makes it.
using UseHook =
    std::function<std::optional<ItemStack>(ItemStack& itemstack, Object* user, PointedThing pt)>;

using ItemPlaceNodeFn = PlaceResult(ItemStack& itemstack, Object* placer, PointedThing pt,
                                    std::optional<int> param2);
using ItemPlaceFn = PlaceResult(ItemStack& itemstack, Object* placer, PointedThing pt,
                                std::optional<int> param2);
using ItemPlaceObjectFn = ItemStack(ItemStack& itemstack, Object* placer, PointedThing pt);
using ItemSecondaryUseFn = ItemStack(ItemStack& itemstack, Object* placer);
using ItemDropFn = std::optional<ItemStack>(ItemStack& itemstack, Object* dropper, Vec3 pos);
using DoItemEatFn = ItemStack(int hp_change, std::optional<std::string> replace_with_item,
                              ItemStack& itemstack, Object* user, PointedThing pt);
using ItemEatFn = UseHook(int hp_change, std::optional<std::string> replace_with_item);
using NodePunchFn = void(NodePos pos, Node node, Object* puncher, std::optional<PointedThing> pt);
using NodeDigFn = void(NodePos pos, Node node, Object* digger);
using HandleNodeDropsFn = void(NodePos pos, std::vector<std::string> drops, Object* digger);
using GetNodeDropsFn = std::vector<std::string>(const std::string& nodename,
                                                std::optional<std::string> toolname);
using DirToFacedirFn = int(Vec3 dir, bool is6d);
using FacedirToDirFn = std::optional<Vec3>(int facedir);
using DirToWallmountedFn = int(Vec3 dir);
using WallmountedToDirFn = std::optional<Vec3>(int wallmounted);
using InventorycubeFn = std::string(const std::string& img1, std::optional<std::string> img2,
                                    std::optional<std::string> img3);
using PointedThingPositionFn = std::optional<Vec3>(PointedThing pt, bool above);
using IsProtectedFn = bool(Vec3 pos, const std::string& name);

}  // namespace kel
