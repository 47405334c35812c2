/*
 * Reads line-based stored files through a caller's parser and gathers the refused lines, so that
 * one WorldError can name them all.
 */
#include "platform/core/stored_data.hpp"

#include "platform/core/file_util.hpp"
#include "platform/core/text.hpp"

namespace kel {

void BadLines::add(size_t line_number, std::string_view line, std::string_view why) {
  std::string text =
      file_.string() + " line " + std::to_string(line_number) + ": cannot read " + quote_q(line);
  if (!why.empty()) text += " (" + std::string(why) + ")";
  lines_.push_back(std::move(text));
}

void BadLines::throw_if_any() const {
  if (lines_.empty()) return;
  throw WorldError(join(lines_, "\n") + "\nThe file is left as it is; mend or remove those lines.");
}

void read_stored_lines(const std::filesystem::path& file,
                       const std::function<std::optional<std::string>(std::string_view)>& take) {
  const auto text = read_stored_file(file);
  if (!text) return;
  BadLines bad(file);
  size_t number = 0;
  for (const std::string_view line : text_lines(*text)) {
    // Blank lines are counted before they are skipped, so reported numbers match the file.
    ++number;
    if (trim(line).empty()) continue;
    // Reading goes on after a bad line, so take may already have stored other lines when the error
    // is thrown.
    if (const auto why = take(line)) bad.add(number, line, *why);
  }
  bad.throw_if_any();
}

}  // namespace kel
