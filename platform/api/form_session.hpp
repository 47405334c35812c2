#pragma once
// Which form each player has open, as the engine showed it: the name and text, the node a
// node form belongs to, and the nodes whose lists the form shows. Only a form the engine
// opened for a player may be answered by that player, and only a node form (or a form that
// shows a node's lists) lets the player act on that node's inventory.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/vector.hpp"

namespace kel {

class NodeMetadata;

// The fields of a submission, by name.
using FormFields = std::map<std::string, std::string>;

// A submission larger than this in total (names and values) is refused.
constexpr size_t kMaxSubmissionBytes = 64 * 1024;
// How far (in nodes, from the player's eyes to the node's centre) a player reaches into a
// node's form or inventory.
constexpr double kInteractReach = 10.0;

struct OpenForm {
  std::string name;
  std::string text;
  // The node of a "nodemeta:x,y,z" form.
  std::optional<NodePos> node;
  // Nodes whose lists the form shows ("nodemeta:x,y,z" locations; "context" and
  // "current_name" count for the form's own node).
  std::vector<NodePos> node_lists;
  // Grows with every form shown, so a quit closes only the form it answered.
  uint64_t serial = 0;

  // The form opens that node: its own node, or one of the nodes whose lists it shows.
  bool opens_node(NodePos pos) const;
};

class FormSessions {
 public:
  // Records the form as the player's open form (replacing any other).
  const OpenForm& open(const std::string& player, const std::string& formname,
                       std::string_view text);
  // Closes the player's form of that name; the empty name closes whatever is open.
  void close(const std::string& player, const std::string& formname);
  // Closes the form only while it is the one with that serial.
  void close_serial(const std::string& player, uint64_t serial);
  const OpenForm* find(const std::string& player) const;
  void forget(const std::string& player) { open_.erase(player); }

 private:
  std::map<std::string, OpenForm> open_;
  uint64_t next_serial_ = 1;
};

// "nodemeta:x,y,z" of a node form.
std::string nodemeta_name(NodePos pos);
// The position in "nodemeta:x,y,z" (whole numbers); nothing for other texts.
std::optional<NodePos> parse_nodemeta(std::string_view text);
// The node's "formspec" with every "${key}" replaced by the metadata field, escaped for the
// form language, so a stored text can never add elements to the form.
std::string substitute_meta_fields(std::string_view formspec, const NodeMetadata& meta);
// The total size of a submission: form name, field names and values.
size_t submission_size(const std::string& formname, const FormFields& fields);

}  // namespace kel
