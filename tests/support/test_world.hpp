#pragma once
// TestWorld: an engine on a fresh temporary world folder with a recording output, for
// tests of the runtime. Settings given before init() are kept across restart().
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "builtin/init.hpp"
#include "platform/api/engine_api.hpp"
#include "platform/api/output.hpp"

namespace kel::test {

class RecordingOutput final : public Output {
 public:
  std::map<std::string, std::vector<std::string>, std::less<>> to_player;
  std::vector<std::string> to_all;
  std::vector<std::string> prints;
  struct Form {
    std::string player, formname, text;
  };
  std::vector<Form> forms;

  void chat(std::string_view player, std::string_view text) override {
    to_player[std::string(player)].emplace_back(text);
  }
  void chat_all(std::string_view text) override { to_all.emplace_back(text); }
  void form(std::string_view player, std::string_view formname, std::string_view text) override {
    forms.push_back({std::string(player), std::string(formname), std::string(text)});
  }
  void print(std::string_view text) override { prints.emplace_back(text); }
  std::vector<SoundEvent> sounds;
  void sound(const SoundEvent& event) override { sounds.push_back(event); }
};

struct LogLine {
  LogLevel level;
  std::string text;
  bool operator==(const LogLine&) const = default;
};

// A wall clock that tests move by hand. Before it moves, the engine's map hands the node
// changes it holds to the journal, so each is stamped with the second it was made in.
class TestClock {
 public:
  TestClock(int64_t t, std::function<void()> moving) : t_(t), moving_(std::move(moving)) {}
  TestClock(const TestClock&) = delete;
  TestClock& operator=(const TestClock&) = delete;
  operator int64_t() const { return t_; }
  TestClock& operator=(int64_t t) {
    moving_();
    t_ = t;
    return *this;
  }
  TestClock& operator+=(int64_t d) { return *this = t_ + d; }
  TestClock& operator++() { return *this = t_ + 1; }

 private:
  int64_t t_;
  std::function<void()> moving_;
};

class TestWorld {
 public:
  struct Options {
    bool singleplayer = false;
    std::string start_mode = "game";
    std::string platform = "Linux";
  };

  // 2016-01-31T23:05:09Z: the wall clock every test world starts at.
  static constexpr int64_t start_time = 1454281509;

  TestWorld() : TestWorld(Options{}) {}
  explicit TestWorld(Options options) : options_(std::move(options)) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kel-world-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    make_engine();
  }
  ~TestWorld() {
    api_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  TestWorld(const TestWorld&) = delete;
  TestWorld& operator=(const TestWorld&) = delete;

  EngineApi& api() { return *api_; }
  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path file(std::string_view name) const { return dir_ / name; }

  // A setting for this engine and every restarted one.
  void set(const std::string& key, const std::string& value) {
    settings_.emplace_back(key, value);
    api_->settings.set(key, value);
  }
  void init() { builtin::init(*api_); }

  // A fresh engine on the same world folder, with the same settings, started again. Nothing
  // is saved first (as after a crash); `offline` runs on the folder while no engine holds it.
  void restart(const std::function<void()>& offline = {}) {
    api_.reset();
    if (offline) offline();
    make_engine();
    init();
  }

  JoinResult join(const std::string& name, const std::string& password = "") {
    return api_->join_player(name, password);
  }
  // Sends a chat line from the player; gives what that player received meanwhile.
  std::vector<std::string> chat(const std::string& name, const std::string& message) {
    const size_t before = out_.to_player[name].size();
    api_->handle_chat(name, message);
    const auto& lines = out_.to_player[name];
    return {lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()};
  }
  // The one reply to a chat line ("<no reply>" or "<n replies>" otherwise).
  std::string reply(const std::string& name, const std::string& message) {
    const auto lines = chat(name, message);
    if (lines.size() == 1) return lines[0];
    return lines.empty() ? "<no reply>" : "<" + std::to_string(lines.size()) + " replies>";
  }
  std::vector<std::string>& received(const std::string& name) { return out_.to_player[name]; }

  RecordingOutput& out() { return out_; }
  std::vector<LogLine>& logs() { return logs_; }
  bool logged(LogLevel level, std::string_view text) const {
    for (const auto& l : logs_)
      if (l.level == level && l.text == text) return true;
    return false;
  }

  TestClock now{start_time, [this] {
                  if (api_) api_->map.hand_over_node_changes();
                }};

 private:
  void make_engine() {
    EngineConfig config;
    config.world = dir_;
    config.start_mode = options_.start_mode;
    config.platform_name = options_.platform;
    config.singleplayer = options_.singleplayer;
    config.seed = 1;
    api_ = std::make_unique<EngineApi>(config);
    api_->set_output(&out_);
    api_->time_now = [this] { return int64_t(now); };
    api_->log.set_console(
        [this](LogLevel level, std::string_view text) {
          logs_.push_back({level, std::string(text)});
        },
        LogLevel::info);
    for (const auto& [key, value] : settings_) api_->settings.set(key, value);
  }

  Options options_;
  std::filesystem::path dir_;
  std::vector<std::pair<std::string, std::string>> settings_;
  RecordingOutput out_;
  std::vector<LogLine> logs_;
  std::unique_ptr<EngineApi> api_;
};

}  // namespace kel::test
