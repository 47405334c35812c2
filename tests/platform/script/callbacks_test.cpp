#include "platform/script/callbacks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kel {
namespace {

TEST(CallbackList, ARunningSnapshotKeepsItsEntriesWhileCallbacksAddMore) {
  CallbackList<void(std::vector<std::string>&)> list;
  list.add("a", [&list](std::vector<std::string>& seen) {
    seen.push_back("a");
    // Registered while the list runs: not in this run, in the next.
    list.add("late", [](std::vector<std::string>& s) { s.push_back("late"); });
  });
  list.add("b", [](std::vector<std::string>& seen) { seen.push_back("b"); });
  std::vector<std::string> first, second;
  for (const auto& cb : list.snapshot()) cb.fn(first);
  EXPECT_EQ(first, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(list.size(), 3u);
  const auto held = list.snapshot();
  for (const auto& cb : held) cb.fn(second);
  EXPECT_EQ(second, (std::vector<std::string>{"a", "b", "late"}));
  EXPECT_EQ(held.size(), 3u);  // the held snapshot stays as it was taken
  EXPECT_EQ(list.size(), 4u);
  EXPECT_EQ(list.entries().back().mod, "late");
  EXPECT_EQ(held[2].mod, "late");
}

}  // namespace
}  // namespace kel
