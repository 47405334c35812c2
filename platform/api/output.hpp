#pragma once
// Where the engine's outward events go: the driver console prints them, tests record them.
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/vector.hpp"

namespace kel {

// A sound the engine plays: to one player, or to everyone (at a position, heard within
// max_hear_distance nodes of it).
struct SoundEvent {
  std::string name;
  double gain = 1.0;
  std::optional<Vec3> pos;
  std::string to_player;  // empty: everyone
  double max_hear_distance = 32;
};

class Output {
 public:
  virtual ~Output() = default;
  virtual void chat(std::string_view to_player, std::string_view text) = 0;
  virtual void chat_all(std::string_view text) = 0;
  virtual void form(std::string_view player, std::string_view formname, std::string_view text) = 0;
  // The runtime's console print.
  virtual void print(std::string_view text) = 0;
  // Outputs without speakers ignore sounds.
  virtual void sound(const SoundEvent& event) { (void)event; }
};

// Drops everything: the default until a driver attaches.
class NullOutput final : public Output {
 public:
  void chat(std::string_view, std::string_view) override {}
  void chat_all(std::string_view) override {}
  void form(std::string_view, std::string_view, std::string_view) override {}
  void print(std::string_view) override {}
};

}  // namespace kel
