#pragma once
// An engine on a temporary world folder (removed afterwards), with the runtime loaded and its
// output and log dropped, and the engine's own clocks.
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "builtin/init.hpp"
#include "platform/api/engine_api.hpp"

namespace bench {

class BenchWorld {
 public:
  explicit BenchWorld(bool singleplayer = true) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kel-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    kel::EngineConfig config;
    config.world = dir_;
    config.seed = 1;
    config.singleplayer = singleplayer;
    api_ = std::make_unique<kel::EngineApi>(config);
    api_->log.set_console(nullptr, kel::LogLevel::none);
    builtin::init(*api_);
  }
  ~BenchWorld() {
    api_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  BenchWorld(const BenchWorld&) = delete;
  BenchWorld& operator=(const BenchWorld&) = delete;

  kel::EngineApi& api() { return *api_; }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<kel::EngineApi> api_;
};

}  // namespace bench
