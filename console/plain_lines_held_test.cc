// The plain-lines backend holds whole lines; what it holds must all come out, in
// order, and a partial line must not wait.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/plain_lines_backend.h"

namespace callerscope {
namespace {

TEST(PlainLinesHeldTest, ManyNamesComeOutWholeAndInOrderInFewWrites) {
  std::vector<std::string> writes;
  std::string expected;
  {
    PlainLinesBackend backend([&](std::string_view s) { writes.emplace_back(s); });
    Console console(&backend);
    for (int i = 0; i < 5000; ++i) {
      const std::string name = "User number " + std::to_string(i);
      console.WriteLine(name);
      expected += name + "\n";
    }
    console.WriteText("Last partial");
    // A partial line shows at once: everything held so far is out.
    std::string so_far;
    for (const std::string& w : writes) so_far += w;
    EXPECT_EQ(so_far, expected + "Last partial");
  }
  std::string all;
  for (const std::string& w : writes) all += w;
  EXPECT_EQ(all, expected + "Last partial\n");
  // About 85 KB of names: held, not written a line at a time.
  EXPECT_LT(writes.size(), 50u);
}

TEST(PlainLinesHeldTest, ANewScreenWritesWhatIsHeld) {
  std::string out;
  PlainLinesBackend backend([&](std::string_view s) { out += s; });
  Console console(&backend);
  console.WriteLine("Anna Baker");
  console.ClearWindow();
  EXPECT_EQ(out, "Anna Baker\n");
}

}  // namespace
}  // namespace callerscope
