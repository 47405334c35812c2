#pragma once
#include <functional>
#include <optional>
#include <string>

#include "platform/script/privileges.hpp"

namespace kel {

// What a chat command gives: an optional success flag and an optional message. An engaged
// empty message is still sent (as an empty line).
struct CmdResult {
  std::optional<bool> ok;
  std::optional<std::string> message;
  static CmdResult success(std::string msg) { return {true, std::move(msg)}; }
  static CmdResult failure(std::string msg) { return {false, std::move(msg)}; }
  static CmdResult none() { return {}; }
};

struct ChatCommandDef {
  std::string params;
  std::string description;
  PrivSet privs;
  std::function<CmdResult(const std::string& name, const std::string& param)> func;
  std::string mod_origin;
};

}  // namespace kel
