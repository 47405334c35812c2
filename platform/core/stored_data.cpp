#include "platform/core/stored_data.hpp"

#include "platform/core/text.hpp"

namespace kel {

void BadLines::add(size_t line_number, std::string_view line, std::string_view why) {
  std::string text = file_.string() + " line " + std::to_string(line_number) + ": cannot read " +
                     quote_q(line);
  if (!why.empty()) text += " (" + std::string(why) + ")";
  lines_.push_back(std::move(text));
}

void BadLines::throw_if_any() const {
  if (lines_.empty()) return;
  throw WorldError(join(lines_, "\n") + "\nThe file is left as it is; mend or remove those lines.");
}

}  // namespace kel
