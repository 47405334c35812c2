// The world save: what changed since the last save, in one transaction of map.sqlite, all or
// nothing (see MapStore's save journal); the save cadence; the unloading of blocks far from
// every player; the game time in env_meta.txt.
#include <algorithm>
#include <cmath>

#include "platform/api/engine_api.hpp"
#include "platform/api/save_state.hpp"
#include "platform/core/file_util.hpp"
#include "platform/core/text.hpp"
#include "platform/world/block_serialize.hpp"

namespace kel {

namespace {

constexpr double kAutosaveMs = 1000;  // at least one save per second while anything changed
constexpr double kSweepSeconds = 5;   // game time between looks for far blocks
constexpr double kUnloadAfter = 30;   // game time a block stays loaded while far from everyone
// Every whole number up to 2^53 is exact in a double; a day count beyond it cannot be stored.
constexpr double kMaxDayCount = 9007199254740992.0;

}  // namespace

// ---- game time ----

void EngineApi::load_env_meta() {
  const std::filesystem::path file = config_.world / kEnvMetaFile;
  read_stored_lines(file, [this](std::string_view line) -> std::optional<std::string> {
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return "not KEY = NUMBER";
    const std::string key = trim(line.substr(0, eq));
    const auto v = parse_number(line.substr(eq + 1));
    if (!v) return "not KEY = NUMBER";
    if (key == "game_time") {
      if (*v < 0) return "game_time is a number of 0 or more";
      scheduler.set_game_time(*v);
    } else if (key == "time_of_day") {
      if (!(*v >= 0 && *v < 1)) return "time_of_day is a number from 0 up to 1";
      time_of_day_ = *v;
    } else if (key == "day_count") {
      if (!(*v >= 0 && *v <= kMaxDayCount && std::floor(*v) == *v))
        return "day_count is a whole number from 0 to 2^53";
      day_count_ = int64_t(*v);
    } else {
      return "unknown key";
    }
    return std::nullopt;
  });
  if (std::filesystem::exists(file)) save_->saved_env_meta = env_meta_text();
  map.set_time_of_day(time_of_day_);
  map.set_game_time(get_gametime());
}

std::string EngineApi::env_meta_text() const {
  return "game_time = " + format("%.17g", get_gametime()) +
         "\ntime_of_day = " + format("%.17g", time_of_day_) +
         "\nday_count = " + std::to_string(day_count_) + "\n";
}

// ---- the save ----

void EngineApi::mark_dirty() { save_->dirty = true; }

void EngineApi::add_save_participant(SaveParticipant participant) {
  save_->participants.push_back(std::move(participant));
}

bool EngineApi::is_dirty() const {
  const SaveState& st = *save_;
  if (st.dirty || !st.departed.empty() || !st.unapplied.empty() || !st.unload_due.empty() ||
      stats.is_dirty() || map.has_modified_blocks())
    return true;
  return std::any_of(st.participants.begin(), st.participants.end(),
                     [](const SaveParticipant& p) { return p.dirty && p.dirty(); });
}

std::optional<double> EngineApi::ms_until_autosave() const {
  if (!is_dirty()) return std::nullopt;
  return std::max(0.0, kAutosaveMs - (processor_clock_ms() - save_->last_save_ms));
}

bool EngineApi::autosave() {
  const auto wait = ms_until_autosave();
  if (!wait || *wait > 0) return false;
  save_world();
  return true;
}

bool EngineApi::save_world() {
  if (!folder_.map_store()) return true;  // the main menu has no world to save
  // The journal first, so a crash during the save loses no more of it than of the map.
  if (!rollback.flush()) log.error("The rollback journal could not store its latest changes");
  SaveState& st = *save_;
  st.last_save_ms = processor_clock_ms();
  st.dirty = false;
  try {
    MapStore& store = *folder_.map_store();

    // The objects of each block: a block whose objects changed is written again. An object
    // that went where no block is loaded brings that block in, to be stored with it.
    auto objs = objects.collect_static_by_block();
    bool emerged = false;
    for (const auto& [bp, list] : objs)
      if (!map.is_block_loaded(bp) && map.emerge_block(bp)) emerged = true;
    if (emerged) objs = objects.collect_static_by_block();
    for (const auto& [bp, list] : objs) {
      const auto it = st.saved_objects.find(bp);
      if (it == st.saved_objects.end() || it->second != list)
        if (MapBlock* b = map.get_block(bp)) b->mark_modified();
    }
    std::erase_if(st.saved_objects, [&](const auto& entry) {
      MapBlock* b = map.get_block(entry.first);
      if (b && !objs.count(entry.first)) b->mark_modified();  // its objects are gone
      return !b;
    });

    // The records the journal carries to the other files.
    std::map<std::string, std::string> players = st.departed;
    for (const Player* p : objects.connected_players()) {
      std::string text = player_state_text(*p);
      const auto it = st.saved_players.find(p->name());
      if (it == st.saved_players.end() || it->second != text) players[p->name()] = std::move(text);
    }
    std::vector<JournalEntry> journal;
    for (const auto& [name, text] : players) journal.push_back({"player", name, text});
    const std::string env = env_meta_text();
    if (env != st.saved_env_meta) journal.push_back({"file", std::string(kEnvMetaFile), env});
    if (stats.is_dirty()) journal.push_back({"file", std::string(kStatsFile), stats.text()});

    const std::vector<NodePos> blocks = map.modified_blocks();
    const bool accounts =
        std::any_of(st.participants.begin(), st.participants.end(),
                    [](const SaveParticipant& p) { return p.dirty && p.dirty(); });
    if (!blocks.empty() || !journal.empty() || accounts || !st.unapplied.empty()) {
      // Accounts first: every player the world stores then has one.
      for (const SaveParticipant& p : st.participants)
        if (p.dirty && p.dirty()) p.write();

      const double now = get_gametime();
      map.set_game_time(now);
      MapStore::Transaction tx(store, true);
      for (const NodePos& bp : blocks) {
        MapBlock& b = *map.get_block(bp);
        // A loaded block keeps only the objects that are not active (unknown types); the
        // active ones are written with it.
        auto& list = b.static_objects();
        const auto kept = static_cast<std::ptrdiff_t>(list.size());
        if (const auto it = objs.find(bp); it != objs.end())
          list.insert(list.end(), it->second.begin(), it->second.end());
        b.timestamp = now;
        std::string blob;
        try {
          blob = serialize_block(b, items);
        } catch (...) {
          list.erase(list.begin() + kept, list.end());
          throw;
        }
        list.erase(list.begin() + kept, list.end());
        store.save_block(bp, blob);
      }
      map.save_protector_rows();
      for (const JournalEntry& e : journal) store.put_journal(e);
      tx.commit();
      map.protector_rows_saved();

      // Committed: the save happened.
      for (const NodePos& bp : blocks) {
        map.get_block(bp)->mark_saved();
        if (const auto it = objs.find(bp); it != objs.end())
          st.saved_objects[bp] = it->second;
        else
          st.saved_objects.erase(bp);
      }
      map.modified_blocks();  // drops the saved blocks from the list
      for (const auto& [name, text] : st.departed) st.saved_players.erase(name);
      for (const Player* p : objects.connected_players())
        if (const auto it = players.find(p->name()); it != players.end())
          st.saved_players[p->name()] = it->second;
      st.departed.clear();
      st.saved_env_meta = env;
      stats.mark_saved();
      try {
        apply_save_journal(store, folder_.players(), config_.world);
        st.unapplied.clear();
      } catch (const std::exception& e) {
        // The journal keeps the records; the next save (or start) writes them again.
        log.error("The saved world could not be copied to its files yet: " +
                  escape_control(e.what()));
        for (const auto& [name, text] : players) st.unapplied[name] = text;
      }
    }
  } catch (const std::exception& e) {
    log.error("The world could not be saved; it is kept in memory and saved again later: " +
              escape_control(e.what()));
    st.dirty = true;
    return false;
  }
  unload_far_blocks();
  return true;
}

// ---- far blocks ----

void EngineApi::note_block_loaded(NodePos bp) {
  SaveState& st = *save_;
  if (st.near.count(bp)) return;
  const double now = get_gametime();
  st.far_since.insert_or_assign(bp, now);
  st.far_queue.emplace_back(bp, now);
}

void EngineApi::refresh_near_blocks() {
  SaveState& st = *save_;
  std::vector<NodePos> centres;
  for (const Player* p : objects.connected_players())
    centres.push_back(block_of(round_pos(p->get_pos())));
  std::sort(centres.begin(), centres.end());
  centres.erase(std::unique(centres.begin(), centres.end()), centres.end());
  if (centres == st.near_centres) return;
  st.near_centres = centres;
  constexpr int r = active_block_range;
  std::unordered_set<NodePos, NodePosHash> near;
  for (const NodePos& c : centres)
    for (int z = -r; z <= r; ++z)
      for (int y = -r; y <= r; ++y)
        for (int x = -r; x <= r; ++x) near.insert(c + NodePos{x, y, z});
  const double now = get_gametime();
  for (const NodePos& bp : st.near) {
    if (near.count(bp) || !map.is_block_loaded(bp)) continue;
    st.far_since.insert_or_assign(bp, now);
    st.far_queue.emplace_back(bp, now);
  }
  for (const NodePos& bp : near) st.far_since.erase(bp);
  st.near = std::move(near);
}

void EngineApi::sweep_far_blocks(double dtime) {
  SaveState& st = *save_;
  st.sweep_timer += dtime;
  if (st.sweep_timer < kSweepSeconds) return;
  st.sweep_timer = 0;
  refresh_near_blocks();
  const double now = get_gametime();
  const auto still_far = [&](NodePos bp) {
    return map.is_block_loaded(bp) && !st.near.count(bp) && st.far_since.count(bp);
  };
  for (const NodePos& bp : st.unload_retry)
    if (still_far(bp)) st.unload_due.push_back(bp);
  st.unload_retry.clear();
  while (!st.far_queue.empty() && now - st.far_queue.front().second >= kUnloadAfter) {
    const auto [bp, since] = st.far_queue.front();
    st.far_queue.pop_front();
    const auto it = st.far_since.find(bp);
    if (it == st.far_since.end() || it->second != since) continue;  // stale
    if (!map.is_block_loaded(bp)) {
      st.far_since.erase(it);
      continue;
    }
    st.unload_due.push_back(bp);
  }
}

void EngineApi::unload_far_blocks() {
  SaveState& st = *save_;
  for (const NodePos& bp : st.unload_due) {
    const MapBlock* b = map.get_block(bp);
    if (!b) continue;
    // A block changed since the save waits for the next one.
    if (b->is_modified() || is_block_near_a_player(bp)) {
      st.unload_retry.push_back(bp);
      continue;
    }
    objects.deactivate_block(bp);  // the store holds them as they are
    map.drop_block(bp);
    st.saved_objects.erase(bp);
    st.far_since.erase(bp);
  }
  st.unload_due.clear();
  objects.flush_removed();
}

}  // namespace kel
