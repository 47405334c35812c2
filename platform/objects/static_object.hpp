#pragma once
// The stored form of one scripted entity, what a map block keeps of the entities inside it:
// {name, staticdata, pos}. platform/world defines it (it stores the list with the block in
// map.sqlite); the objects library uses that same struct.
#include "platform/world/map_block.hpp"  // kel::StaticObject
