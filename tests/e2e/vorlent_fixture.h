// The fixture of the end-to-end tests: the real vorlent over /bin/sh in tmux on the demo data,
// with the steps every test takes (pop the browser up, close it, read its page).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"

namespace vorlent {
namespace {

using testing::TmuxSession;

constexpr char kBrowserBar[] = "View   Search   Paste   Unload   About   Help   Exit";

// A view of the customers by their number, a 4-byte integer (key 1), shown as its first column.
inline constexpr char kCustomersByNumberView[] =
    "Default view \"1\", number of views \"1\".\n"
    "name \"Customers by number\"  file \"CUSTOMER.BTR\"  record length \"76\"\n"
    "key \"1\"  key type \"1\"  paste field \"1\"  window width \"70\"  rows \"12\"\n"
    "fields \"2\"\n"
    "  \"No.\"   offset \"1\"   length \"4\"   type \"1\"\n"
    "  \"Name\"  offset \"11\"  length \"30\"  type \"0\"\n";

// The customers' names in the order of the file's first key.
inline std::vector<std::string> SortedNames() {
  std::ifstream in(std::string(VORLENT_SOURCE_DIR) + "/examples/customers.csv");
  std::vector<std::string> names;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    size_t open = line.find('"');
    size_t close = line.find('"', open + 1);
    names.push_back(line.substr(open + 1, close - open - 1));
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline bool Has(const std::string& screen, const std::string& text) {
  return screen.find(text) != std::string::npos;
}

// The rows of the browser's page on `tmux`: the text between the record frame's bars.
inline std::vector<std::string> PageNamesOf(const TmuxSession& tmux) {
  std::vector<std::string> names;
  for (const std::string& row : tmux.Screen()) {
    size_t bar = row.find("\xE2\x95\x91\xE2\x96\x93\xE2\x95\x91");  // ║▓║
    if (bar == std::string::npos) bar = row.find("\xE2\x95\x91\xE2\x96\xBC\xE2\x95\x91");
    if (bar == std::string::npos) bar = row.find("\xE2\x95\x91\xE2\x96\xA0\xE2\x95\x91");
    if (bar == std::string::npos) continue;
    std::string rest = row.substr(bar + 9);
    size_t end = rest.find("\xE2\x94\x82");  // │
    std::string name = rest.substr(0, end);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (!name.empty() && name.find("Name") == std::string::npos) names.push_back(name);
  }
  return names;
}

class VorlentE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (TmuxSession::TmuxPath().empty()) GTEST_SKIP() << "tmux is not installed";
    ASSERT_FALSE(tmux_.directory().empty()) << "the demo data could not be made";
  }
  void Start(int columns = 100, int rows = 30) {
    ASSERT_TRUE(tmux_.Start(columns, rows)) << tmux_.ScreenText();
  }

  // Pops the browser up and closes the About window that the first pop-up shows.
  void PopUp() {
    tmux_.Keys({"M-R"});
    ASSERT_TRUE(tmux_.WaitForText(kBrowserBar));
    // The About window explodes after the browser is drawn.
    if (Has(tmux_.WaitForQuiet(200), "About Vorlent")) {
      tmux_.Keys({"Escape"});
      ASSERT_TRUE(tmux_.WaitFor([](const std::string& s) { return !Has(s, "About Vorlent"); }));
    }
  }
  bool BrowserShown() const { return Has(tmux_.ScreenText(), kBrowserBar); }
  void CloseBrowser() {
    tmux_.Keys({"Escape"});
    ASSERT_TRUE(tmux_.WaitFor([](const std::string& s) { return !Has(s, kBrowserBar); }))
        << tmux_.ScreenText();
  }
  // The rows of the browser's page.
  std::vector<std::string> PageNames() const { return PageNamesOf(tmux_); }

  TmuxSession tmux_;
};

}  // namespace
}  // namespace vorlent
