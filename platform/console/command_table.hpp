#pragma once
// The driver commands (input lines beginning with "."), as a table: each topic file adds
// its entries through a registration function (see commands.cpp).
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kel::console {

struct Session;

// A driver command's refusal; the driver prints "error: " and the text. Handlers check
// everything before they change anything, so a refused command changes nothing.
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Arguments that do not fit the command; the driver prints the command's usage.
class UsageError : public CommandError {
 public:
  UsageError() : CommandError("bad arguments") {}
};

struct DriverCommand {
  std::string name;     // without the leading "."
  std::string args;     // the argument summary shown by .help, e.g. "NAME [PASSWORD]"
  std::string summary;  // one line
  // Called with the text after the name and the blanks that follow it.
  std::function<void(Session&, std::string_view args)> run;
};

class CommandTable {
 public:
  // A second entry of the same name replaces the first.
  void add(DriverCommand command);
  const DriverCommand* find(std::string_view name) const;
  // By name.
  std::vector<const DriverCommand*> sorted() const;

 private:
  std::map<std::string, DriverCommand, std::less<>> commands_;
};

// ---- argument helpers for handlers ----

// The words of the text, split at runs of blanks and tabs.
std::vector<std::string> words(std::string_view text);
// The text up to the first blank, and the rest after that one blank (further blanks stay).
std::pair<std::string, std::string> first_word(std::string_view text);
// The words of the text; throws UsageError unless there are between min and max of them.
std::vector<std::string> expect_words(std::string_view text, size_t min, size_t max);
// "usage: .NAME ARGS"
std::string usage(const DriverCommand& command);

}  // namespace kel::console
