#pragma once
// EngineApi: the one table of operations, registries and callback lists that the game code
// calls. One object per running engine; nothing here is process-wide, so tests can run
// several engines side by side.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/api/detached_inventory.hpp"
#include "platform/api/form_session.hpp"
#include "platform/api/interactions.hpp"
#include "platform/api/output.hpp"
#include "platform/api/player_store.hpp"
#include "platform/api/slot.hpp"
#include "platform/api/world_folder.hpp"
#include "platform/items/craft.hpp"
#include "platform/items/registry.hpp"
#include "platform/mapgen/mapgen.hpp"
#include "platform/objects/object_manager.hpp"
#include "platform/script/bans.hpp"
#include "platform/script/callbacks.hpp"
#include "platform/script/chatcommand.hpp"
#include "platform/script/kv_store.hpp"
#include "platform/script/log.hpp"
#include "platform/script/mods.hpp"
#include "platform/script/privileges.hpp"
#include "platform/script/rollback.hpp"
#include "platform/script/scheduler.hpp"
#include "platform/script/settings.hpp"
#include "platform/script/stats.hpp"
#include "platform/world/abm.hpp"
#include "platform/world/climate.hpp"
#include "platform/world/map.hpp"
#include "platform/world/map_store.hpp"

namespace kel {

// An error raised by game code for a programming fault; the callback runner logs it with
// the mod's name and the step goes on.
namespace menu {
class MenuHost;
}

class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct EngineConfig {
  std::filesystem::path world = "worlds/world";
  std::string start_mode = "game";
  std::string platform_name = "Linux";
  std::string dir_sep = "/";
  bool singleplayer = true;
  std::optional<uint64_t> seed;  // fixed random seed; else the entry seeds from the clock
  // Where the mods' folders are (their data files); empty: the mods folder of the source tree.
  std::filesystem::path mods_dir;
};

// The engine's random numbers, one seeded generator per engine.
class Random {
 public:
  void seed(uint64_t s) { gen_.seed(s); }
  // Whole number in [lo, hi].
  int64_t next_int(int64_t lo, int64_t hi) {
    return std::uniform_int_distribution<int64_t>(lo, hi)(gen_);
  }
  // Fraction in [0, 1).
  double next_double() { return std::uniform_real_distribution<double>(0.0, 1.0)(gen_); }

 private:
  std::mt19937_64 gen_{5489u};
};

struct JoinResult {
  bool ok = false;
  std::string message;  // the refusal text when not ok
};

struct PrivCheck {
  bool ok = true;
  std::vector<std::string> missing;
};

class EngineApi;

// How a sound plays: at a position (heard within max_hear_distance of it) or everywhere, to
// one player or to everyone.
struct SoundParams {
  double gain = 1.0;
  std::optional<Vec3> pos;
  std::string to_player;  // empty: everyone
  double max_hear_distance = 32;
};

// ---- server administration (engine_admin.cpp) ----
// What an area emerge did with one block.
enum class EmergeAction { cancelled, errored, from_memory, from_disk, generated };
using EmergeCallback =
    std::function<void(NodePos blockpos, EmergeAction action, int64_t calls_remaining)>;
// Two corners of a box of nodes, as given (in any order).
struct NodeArea {
  Vec3 pos1, pos2;
};
// The processor clock: milliseconds from a fixed start (steady, never set back).
double steady_clock_ms();

// Sets the rollback actor for the duration of a player's action.
class ActorScope {
 public:
  ActorScope(EngineApi& api, const std::string& actor);
  ~ActorScope();
  ActorScope(const ActorScope&) = delete;
  ActorScope& operator=(const ActorScope&) = delete;

 private:
  EngineApi& api_;
  std::string saved_;
};

struct SaveState;
struct StoredPlayer;

// A store that the world save writes before it commits the world (the account file), so
// that every player the world stores has an account: `dirty` tells whether it has changes,
// `write` writes them (atomically) and throws when it cannot.
struct SaveParticipant {
  std::function<bool()> dirty;
  std::function<void()> write;
};

class EngineApi {
 private:
  // The first member: in the game start mode the world is locked, and an interrupted save
  // finished, before any store of the world folder is read.
  WorldFolder folder_;

 public:
  // Throws WorldError (or StoreError) when the world is in use or its stored data cannot be
  // read; the message names the file.
  explicit EngineApi(EngineConfig config);
  ~EngineApi();
  EngineApi(const EngineApi&) = delete;
  EngineApi& operator=(const EngineApi&) = delete;

  // ---- environment ----
  const EngineConfig& config() const { return config_; }
  const std::string& start_mode() const { return config_.start_mode; }
  const std::string& platform_name() const { return config_.platform_name; }
  // A start file may change it (the phone-menu debugging entry says "Android").
  void set_platform_name(std::string name) { config_.platform_name = std::move(name); }
  const std::string& dir_sep() const { return config_.dir_sep; }
  const std::filesystem::path& world_path() const { return config_.world; }
  bool is_singleplayer() const { return config_.singleplayer; }
  // The folder of a mod of the catalogue, where its data files lie; nothing for other names.
  std::optional<std::filesystem::path> get_modpath(const std::string& mod) const;

  Settings settings;
  Log log;
  KvStore kv;
  Mods mods;
  Scheduler scheduler;
  Random random;
  ItemRegistry items;
  Map map;
  ObjectManager objects;
  BanList bans;
  RollbackJournal rollback;
  StatCounters stats;
  // The map generator: ore, biome and decoration registration, the chunk-generated callbacks,
  // heat and humidity, the world's generator parameters. It makes chunks only after
  // enable_map_generation.
  mapgen::Mapgen mapgen{items, settings, log};
  // Wall clock in whole seconds since the epoch; replaceable in tests. The node changes of an
  // action are stamped when the map hands them to the journal (at the latest before the next
  // hook, callback, query or step), so a clock that jumps between two writes of one action
  // calls map.hand_over_node_changes() before it moves.
  std::function<int64_t()> time_now;
  // Processor clock in milliseconds; replaceable in tests.
  std::function<double()> processor_clock_ms = steady_clock_ms;
  CraftRegistry crafts;
  // Heat and humidity of places.
  Climate climate;
  // The registered periodic node actions and load-time block modifiers (engine_abm.cpp).
  NodeActions node_actions{map};

  void set_output(Output* out) { out_ = out ? out : &null_out_; }
  Output& output() { return *out_; }

  // ---- console and log ----
  void print(std::string_view text) { out_->print(text); }
  // A line without a level, the texts joined by tabs.
  void debug(const std::vector<std::string>& parts);

  // ---- registries (registration layer) ----
  std::map<std::string, PrivilegeDef> registered_privileges;
  std::map<std::string, ChatCommandDef> registered_chatcommands;
  // Built-in entries that the main-menu start can run, by name.
  std::map<std::string, std::function<void(EngineApi&)>> menu_entries;
  // The main-menu services, attached by the driver in the "mainmenu" start mode.
  menu::MenuHost* menu_host = nullptr;

  // ---- callback lists ----
  // True from a callback means the message was handled; later callbacks do not run.
  CallbackList<bool(const std::string& name, const std::string& message)> on_chat_message;
  // A text refuses the join with that text.
  CallbackList<std::optional<std::string>(const std::string& name, const std::string& ip)>
      on_prejoinplayer;
  CallbackList<void(const std::string& name)> on_newplayer;
  CallbackList<void(const std::string& name)> on_joinplayer;
  CallbackList<void(const std::string& name, bool timed_out)> on_leaveplayer;
  CallbackList<void(const std::optional<std::string>& name)> on_auth_modified;

  // Place callbacks: true keeps the placed item. All run, whatever earlier ones gave.
  CallbackList<bool(NodePos pos, Node newnode, Object* placer, Node oldnode, ItemStack itemstack,
                    PointedThing pt)>
      on_placenode;
  CallbackList<void(NodePos pos, Node oldnode, Object* digger)> on_dignode;
  CallbackList<void(NodePos pos, Node node, Object* puncher, std::optional<PointedThing> pt)>
      on_punchnode;
  // The first callback that gives a stack ends the eating with that stack.
  CallbackList<std::optional<ItemStack>(int hp_change, std::optional<std::string> replace_with,
                                        ItemStack itemstack, Object* user, PointedThing pt)>
      on_item_eat;
  CallbackList<void(Vec3 pos, const std::string& name)> on_protection_violation;
  // A player is punched; a callback answering true cancels the hit's damage (every callback
  // runs whatever the others answer).
  CallbackList<bool(Player& victim, Object* hitter, double time_from_last_punch,
                    const PunchInfo& info)>
      on_punchplayer;
  CallbackList<void(const std::string& name)> on_dieplayer;
  // Health-change modifiers: each gets the change (negative = damage) as the one before it
  // left it and returns the change to apply (0 cancels it).
  CallbackList<int(const std::string& name, int change, const HpChangeReason& reason)>
      on_player_hpchange;
  // Run once when the game stops, before the players leave and the last save, so work that
  // waits for a delay can be finished.
  CallbackList<void()> on_shutdown;
  void run_shutdown_callbacks();
  CallbackList<void(const std::string& name)> on_respawnplayer;

  // ---- replaceable operations ----
  // The active authentication handler; the runtime installs it while it loads.
  Slot<AuthHandler*()> get_auth_handler;
  // Completes a definition from the default record of its kind at registration.
  Slot<void(ItemDef& def)> complete_item_def;
  // Item and node interactions (installed by the runtime).
  Slot<ItemPlaceNodeFn> item_place_node;
  Slot<ItemPlaceFn> item_place;
  Slot<ItemPlaceObjectFn> item_place_object;
  Slot<ItemSecondaryUseFn> item_secondary_use;
  Slot<ItemDropFn> item_drop;
  Slot<DoItemEatFn> do_item_eat;
  Slot<ItemEatFn> item_eat;
  Slot<NodePunchFn> node_punch;
  Slot<NodeDigFn> node_dig;
  Slot<HandleNodeDropsFn> handle_node_drops;
  Slot<GetNodeDropsFn> get_node_drops;
  Slot<DirToFacedirFn> dir_to_facedir;
  Slot<FacedirToDirFn> facedir_to_dir;
  Slot<DirToWallmountedFn> dir_to_wallmounted;
  Slot<WallmountedToDirFn> wallmounted_to_dir;
  Slot<InventorycubeFn> inventorycube;
  Slot<PointedThingPositionFn> get_pointed_thing_position;
  // The protection query; the engine's default protects nothing.
  Slot<IsProtectedFn> is_protected;
  void record_protection_violation(Vec3 pos, const std::string& name);

  // ---- registration layer ----
  // The name must be "<current mod>:<name>", or begin with ":" to register into another
  // namespace (the ":" is dropped); outside mod loading any name is taken. Raises ScriptError.
  const ItemDef& register_node(const std::string& name, ItemDef def);
  const ItemDef& register_craftitem(const std::string& name, ItemDef def);
  const ItemDef& register_tool(const std::string& name, ItemDef def);
  const ItemDef& register_item(const std::string& name, ItemDef def);  // keeps def.type
  Slot<void(const std::string& alias, const std::string& target)> register_alias{
      [this](const std::string& alias, const std::string& target) {
        items.register_alias(alias, target);
      }};
  Slot<void(CraftRecipe recipe)> register_craft{
      [this](CraftRecipe recipe) { crafts.add(std::move(recipe)); }};
  CraftResult get_craft_result(const CraftGrid& grid) const {
    return crafts.get_craft_result(grid, items);
  }
  std::optional<CraftRecipeInfo> get_craft_recipe(const std::string& output) const {
    return crafts.get_craft_recipe(output, items);
  }
  std::vector<CraftRecipeInfo> get_all_craft_recipes(const std::string& output) const {
    return crafts.get_all_craft_recipes(output, items);
  }
  // Crafting callbacks: each gets the stack as the ones before it left it, the player's name
  // and the grid before the craft; a stack it gives replaces the crafted one. on_craft runs
  // when a player crafts, craft_predict when the preview of the grid is worked out.
  using CraftCallback = std::optional<ItemStack>(ItemStack itemstack, const std::string& player,
                                                 std::vector<ItemStack> old_craft_grid);
  CallbackList<CraftCallback> on_craft;
  CallbackList<CraftCallback> craft_predict;
  void register_on_craft(std::function<CraftCallback> fn) {
    on_craft.add(mods.current_origin(), std::move(fn));
  }
  void register_craft_predict(std::function<CraftCallback> fn) {
    craft_predict.add(mods.current_origin(), std::move(fn));
  }
  EntityType& register_entity(const std::string& name, ObjectProperties initial_properties,
                              EntityFactory factory);
  std::string check_item_name(const std::string& name) const;

  // Who the rollback journal records as the author of node changes ("player:NAME"); empty
  // outside a player's action. Set with ActorScope: it also turns the map's change reports
  // on and off, so writes outside an action cost no call.
  const std::string& rollback_actor() const { return rollback_actor_; }

  // ---- map generation (engine_mapgen.cpp) ----
  // Opens the world's generator parameters from world.mt (a new world takes "mg_name" from
  // the setting, its seed from the engine's seed or at random, and keeps both), and from then
  // on a block that was never stored is generated with its whole chunk. Raises
  // std::runtime_error when world.mt names an unknown generator or cannot be written.
  void enable_map_generation();
  // The blocks chunk generation put into the map since the last call.
  std::vector<NodePos> take_generated_blocks() { return std::exchange(generated_blocks_, {}); }

  // ---- world objects ----
  // Where a new player joins and a respawned one comes back: the setting "static_spawnpoint"
  // when it reads as a position, else standing on the ground near the origin when the map is
  // generated, else (0, 0.5, 0).
  Vec3 spawn_pos();
  // The player of a single-player game, whom the ban list never refuses there.
  static constexpr const char* singleplayer_name = "singleplayer";
  Player* get_player_by_name(const std::string& name) const {
    return objects.get_player_by_name(name);
  }
  Object* add_entity(Vec3 pos, const std::string& name, const std::string& staticdata = "");
  // The dropped-item spawn: a "__builtin:item" entity carrying the stack.
  Object* add_item(Vec3 pos, const ItemStack& stack);
  // The falling-node spawn: a "__builtin:falling_node" entity carrying the record.
  Object* spawn_falling_node(Vec3 pos, const Value& record);

  // ---- time of day ----
  // Fraction of the day (0 midnight, 0.5 noon); the day count grows when it wraps.
  double get_timeofday() const { return time_of_day_; }
  void set_timeofday(double t);
  int64_t get_day_count() const { return day_count_; }
  double get_gametime() const { return scheduler.game_time(); }

  // ---- server administration ----
  std::string get_server_status(const std::string& name = "");
  void request_shutdown(const std::string& message = "", bool reconnect = false);
  bool shutdown_requested() const { return shutdown_requested_; }
  bool kick_player(const std::string& name, const std::optional<std::string>& reason = {});
  std::optional<std::string> player_address(const std::string& name) const;
  // Bans the connected player's address (and so the name) and disconnects the players the
  // ban list now refuses; false when not connected. In a single-player game the local player
  // is banned for multiplayer games only and stays (a warning is logged).
  bool ban_player(const std::string& name);
  // Brings in every block touching the area (the store, else the generator), a few blocks per
  // server step from the next step on; the callback runs once per block. Blocks that were not
  // loaded and lie away from players are saved and unloaded again, so memory stays flat.
  void emerge_area(Vec3 p1, Vec3 p2, EmergeCallback callback);
  // Deletes every block touching the area from memory and store (with its objects); false
  // when a block could not be deleted.
  bool delete_area(Vec3 p1, Vec3 p2);
  // "full": every entity, also those stored with saved blocks; "quick": the active ones.
  void clear_objects(const std::string& mode);
  // The box of the radius (4 nodes when not given) around the player; nothing when the player
  // is not connected.
  std::optional<NodeArea> get_player_radius_area(const std::string& name,
                                                 std::optional<double> radius = {}) const;
  // "(x1,y1,z1) (x2,y2,z2)", blanks allowed around the numbers and between the positions.
  static std::optional<NodeArea> string_to_area(std::string_view text);
  // The rollback journal, when "enable_rollback_recording" is on (else nothing).
  std::optional<std::vector<RollbackAction>> rollback_get_node_actions(NodePos pos, int64_t range,
                                                                       int64_t seconds,
                                                                       size_t limit);
  // Reverts the actor's node changes of the last seconds through the map, bringing in the
  // blocks they are in (the writes are recorded as the current rollback actor's changes).
  // Fails when recording is off.
  RevertResult rollback_revert_actions_by(const std::string& actor, int64_t seconds);

  // ---- accounts and privileges ----
  PrivSet get_player_privs(const std::string& name);
  PrivCheck check_player_privs(const std::string& name, const PrivSet& privs);
  // The engine re-reads the privileges of that player (all players without a name).
  void notify_authentication_modified(const std::optional<std::string>& name = {});

  // ---- players ----
  JoinResult join_player(const std::string& name, const std::string& password,
                         const std::string& ip = "127.0.0.1");
  bool leave_player(const std::string& name, bool timed_out = false);
  bool is_connected(const std::string& name) const;
  const std::vector<std::string>& connected_players() const { return connected_; }
  static bool valid_player_name(std::string_view name);

  // ---- chat and forms ----
  void chat_send_player(const std::string& name, std::string_view text);
  void chat_send_all(std::string_view text);
  // Shows the form and records it as the player's open form (engine_forms.cpp).
  void show_formspec(const std::string& name, const std::string& formname, std::string_view text);
  // Closes the player's form of that name (the empty name: whatever form is open).
  void close_formspec(const std::string& name, const std::string& formname);
  // The form the player has open (shown by name or a node form); nothing when none is.
  const OpenForm* open_form(const std::string& name) const { return forms_.find(name); }
  FormSessions& form_sessions() { return forms_; }
  // Submissions of the forms shown by name and of the player's inventory form (the empty
  // name); true from a callback means handled, and later callbacks do not run.
  CallbackList<bool(const std::string& name, const std::string& formname, const FormFields& fields)>
      on_player_receive_fields;
  void register_on_player_receive_fields(
      std::function<bool(const std::string&, const std::string&, const FormFields&)> fn) {
    on_player_receive_fields.add(mods.current_origin(), std::move(fn));
  }
  // Detached inventories by name; one made with a player name takes actions only from that
  // player. Creating an existing name gives it the new hooks and player and keeps its lists.
  Inventory& create_detached_inventory(const std::string& name, DetachedCallbacks callbacks,
                                       const std::string& player_name = "");
  Inventory* get_detached_inventory(const std::string& name);
  DetachedInventory* find_detached_inventory(const std::string& name) {
    return detached_.find(name);
  }
  bool remove_detached_inventory(const std::string& name) { return detached_.remove(name); }
  // Plays a sound (to the Output); an empty name plays nothing, nor does a sound for a player
  // who is not connected.
  void sound_play(const std::string& name, const SoundParams& params = {});
  // A chat message typed by a player: the chat callbacks first, then ordinary chat. False,
  // doing nothing, when the player is not connected.
  bool handle_chat(const std::string& name, const std::string& message);
  static std::string colorize(std::string_view color, std::string_view text);

  // ---- saving (engine_save.cpp) ----
  // The world save, all or nothing: the accounts (save participants) first, then in one
  // transaction of map.sqlite the blocks that changed (nodes, metadata, pending node timers,
  // the objects in them), the state of the players (connected, and left since the last save),
  // the game time and the statistics; players.sqlite, env_meta.txt and stats.txt follow from
  // it. What did not change is not written. False (logged at "error") when it failed; what
  // was not saved stays to be saved again. Blocks far from every player for a while are
  // taken out of memory once saved.
  bool save_world();
  // Something changed that the next save may have to write (the step and the console say so).
  void mark_dirty();
  bool is_dirty() const;
  // Saves when something changed and a second of the processor clock passed since the last
  // save; true when it saved.
  bool autosave();
  // Milliseconds until autosave saves (0 when due), nothing while nothing changed.
  std::optional<double> ms_until_autosave() const;
  void add_save_participant(SaveParticipant participant);
  // Brings in the blocks around each connected player, as the step does; the engine calls it
  // at a join, a client after moving a player.
  void activate_blocks_around_players();
  // Blocks within this many blocks of a connected player's block (each way) are kept loaded.
  static constexpr int active_block_range = 2;
  bool is_block_near_a_player(NodePos bp) const;

  // ---- periodic node actions (engine_abm.cpp) ----
  // Registered for the current mod (raises std::invalid_argument for a rule that cannot run).
  // Each step, a rule whose interval passed runs once over the loaded blocks within
  // abm_block_range blocks of any connected player; a block that comes in from the store gets
  // one pass of each catch-up rule for the intervals it missed (at a chance raised to match).
  size_t register_abm(AbmDef def);
  // Runs on each block that comes into memory, at the next step.
  void register_lbm(LbmDef def);
  static constexpr int abm_block_range = 3;
  // Runs rule `rule` (the registration order, from 0) once over the loaded nodes of the box
  // with the chance forced (every node that passes the neighbour test acts); for tests and
  // tools. Returns how many actions ran.
  size_t run_abm_once(size_t rule, NodePos minp, NodePos maxp);

  // ---- time ----
  void after(double delay, std::function<void()> fn);
  void register_globalstep(std::function<void(double)> fn);
  void step(double dtime);

  // Runs fn as the callback of `mod`; an exception it raises is logged at "error" with the
  // mod's name instead of ending the step. Returns false when it raised.
  bool run_callback(const std::string& mod, const std::function<void()>& fn);

  // ---- module tables: one instance of T per engine, made on first use ----
  template <class T>
  T& table() {
    auto& slot = tables_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *std::static_pointer_cast<T>(slot);
  }
  template <class T, class... A>
  T& emplace_table(A&&... args) {
    auto p = std::make_shared<T>(std::forward<A>(args)...);
    tables_[std::type_index(typeid(T))] = p;
    return *p;
  }
  template <class T>
  T* find_table() {
    const auto it = tables_.find(std::type_index(typeid(T)));
    return it == tables_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

 private:
  CollisionWorld collision_world() const;
  void advance_time_of_day(double dtime);
  void load_env_meta();
  std::string env_meta_text() const;
  // The stored state of a player, checked; the error text when it cannot be read.
  std::optional<StoredPlayer> read_player_state(const std::string& name, std::string& error);
  void apply_player_state(Player& player, const StoredPlayer& state);
  std::string player_state_text(const Player& player) const;
  // Disconnects a player with a message (kick, ban).
  bool disconnect_player(const std::string& name, const std::string& message);
  void on_block_damaged(NodePos bp, const std::string& what);
  // Every few seconds of game time: marks the blocks far from every player for unloading.
  void sweep_far_blocks(double dtime);
  // Keeps the set of blocks near the players current; blocks that leave it become far.
  void refresh_near_blocks();
  // A block came into memory: away from every player it is far from now on.
  void note_block_loaded(NodePos bp);
  // After a save: takes the blocks marked for unloading (still far, saved) out of memory.
  void unload_far_blocks();
  // Whether the block bp lies within the active block range of a player in block `centre`.
  static bool in_active_range(NodePos centre, NodePos bp) {
    return std::abs(centre.x - bp.x) <= active_block_range &&
           std::abs(centre.y - bp.y) <= active_block_range &&
           std::abs(centre.z - bp.z) <= active_block_range;
  }
  // Generates the chunk of a missing block and puts its blocks that are neither loaded nor
  // stored into the map, then runs the chunk-generated callbacks.
  void generate_chunk_of(NodePos bp);
  std::optional<Vec3> find_spawn_pos();
  // Every node change the map reports: sleeping entities watching the block wake; changes made
  // during a player's action go to the rollback journal (names as its ids, kept per content
  // id, so a change looks at no name). The map hands most of them over in runs.
  struct NodeListener final : NodeChangeListener {
    explicit NodeListener(EngineApi& api_) : api(api_) {}
    void node_changed(NodePos pos, MapNode oldnode, MapNode newnode) override;
    void nodes_changed(const NodeChange* changes, size_t count) override;
    NodeChange* lend_room(size_t& size) override;
    EngineApi& api;
    const NodeChange* lent = nullptr;  // the journal's room the map holds changes in
  } node_listener_{*this};
  // "enable_rollback_recording", parsed again only after the settings changed: node changes
  // ask at every write.
  bool rollback_recording_on() {
    if (rollback_recording_.changes != settings.changes()) [[unlikely]]
      refresh_rollback_recording();
    return rollback_recording_.on;
  }
  void refresh_rollback_recording();
  struct {
    uint64_t changes = ~uint64_t(0);
    bool on = false;
  } rollback_recording_;
  friend class ActorScope;
  std::string rollback_actor_;
  // Adds the distance each connected player moved since the last call to "move".
  void update_move_stats();
  // Each second of game time: damage from the nodes a player stands in, and drowning.
  void apply_node_damage();
  // The step's periodic node actions: the LBMs and catch-up passes of blocks that came in,
  // then the rules whose interval passed.
  void run_node_actions(double dtime);
  std::vector<NodePos> abm_active_blocks() const;
  void install_node_action_hooks();

  EngineConfig config_;
  std::unique_ptr<SaveState> save_;
  double time_of_day_ = 0.25;
  int64_t day_count_ = 0;
  bool shutdown_requested_ = false;
  std::map<std::string, std::string> addresses_;
  std::map<std::string, Vec3> moved_from_;  // where the "move" statistics last saw a player
  double node_damage_timer_ = 0;            // game time since the last node damage
  NullOutput null_out_;
  Output* out_ = &null_out_;
  std::vector<std::string> connected_;
  std::optional<Vec3> spawn_;
  // Blocks put into the map by chunk generation, for the area emerge (which unloads those
  // away from players).
  std::vector<NodePos> generated_blocks_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> tables_;
  FormSessions forms_;
  DetachedInventories detached_;
  // Per rule: game time since its last pass.
  std::vector<double> abm_timers_;
  // Blocks that came into memory since the last step, with the seconds they were stored for
  // (nothing for a block made now).
  std::vector<std::pair<NodePos, std::optional<double>>> blocks_come_in_;
};

}  // namespace kel
