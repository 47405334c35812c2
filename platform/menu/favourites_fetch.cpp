/*
 * Each start stamps its job with a new generation_, which the completion compares before applying
 * the list.
 */
#include "platform/menu/favourites_fetch.hpp"

#include "platform/api/engine_api.hpp"

namespace kel::menu {

void FavouritesFetch::start(Apply apply) {
  const uint64_t generation = ++generation_;
  // Taken here and captured by the job, so the worker never touches host_.
  const auto file = host_.public_list_file();
  host_.async().run<std::vector<ServerEntry>>(
      [file] { return read_server_list(file, false).entries; },
      [this, generation, apply = std::move(apply)](std::vector<ServerEntry> list) {
        if (generation != generation_) return;
        if (!host_.api().settings.get_bool_or("public_serverlist", false)) return;
        apply(std::move(list));
        host_.event("Refresh");
      });
}

}  // namespace kel::menu
