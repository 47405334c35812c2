#pragma once
// Where the engine's outward events go: the driver console prints them, tests record them.
#include <string_view>

namespace kel {

class Output {
 public:
  virtual ~Output() = default;
  virtual void chat(std::string_view to_player, std::string_view text) = 0;
  virtual void chat_all(std::string_view text) = 0;
  virtual void form(std::string_view player, std::string_view formname, std::string_view text) = 0;
  // The runtime's console print.
  virtual void print(std::string_view text) = 0;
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
