#pragma once
// The online favourites fetch: reads the public server list on a worker thread (there is no
// network: the list is the home's serverlist.json) and hands it to the menu on the menu's
// thread, then raises "Refresh". A fetch that a later one overtook, or that ends after the
// public list was switched off, is dropped, so it never replaces the local favourites.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/menu/menu_host.hpp"

namespace kel::menu {

class FavouritesFetch {
 public:
  using Apply = std::function<void(std::vector<ServerEntry>)>;

  explicit FavouritesFetch(MenuHost& host) : host_(host) {}
  void start(Apply apply);

 private:
  MenuHost& host_;
  uint64_t generation_ = 0;
};

}  // namespace kel::menu
