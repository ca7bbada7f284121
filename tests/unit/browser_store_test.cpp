// The browser's store over a stand-in for the page's local storage: values
// read at start and written through, items that are not integers, storage
// refused at start and a write refused later (quota).
#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "platform/store/browser_store.h"

using namespace farm;

namespace {

// The tests run the browser store over a map that plays the page's local storage. A Page outlives
// the stores opened on it, so a second store can show what the first one left behind. FakeArea
// gives the store access to that map, and the two flags make it refuse everything or just writes,
// even while a store is open. The open helper joins page, store and log, and gathers the error
// lines the tests count.
struct Page {
  std::map<std::string, std::string> items;
  bool refuseAll = false;
  bool refuseWrites = false;
};

class FakeArea final : public StorageArea {
 public:
  explicit FakeArea(Page& p) : page_(p) {}
  // Hands out the full names, prefix included. With the prefix "farm", "farm/coins" is copied and
  // "other/coins" is not. On refusal `out` is left untouched.
  bool items(const std::string& prefix, std::map<std::string, std::string>& out) override {
    if (page_.refuseAll) return false;
    for (const auto& [k, v] : page_.items)
      if (k.compare(0, prefix.size(), prefix) == 0) out[k] = v;
    return true;
  }
  // A refused write leaves the old value in place, which is how a test can tell the page's value
  // from the one in memory.
  bool setItem(const std::string& name, const std::string& value) override {
    if (page_.refuseAll || page_.refuseWrites) return false;
    page_.items[name] = value;
    return true;
  }

 private:
  // A reference, since the store owns the area and the test must still be able to change the page
  // under it.
  Page& page_;
};

// The listener is added before the store is opened, because opening can already log an error. Both
// `log` and `errors` must outlive the store, which also logs when a later write is refused.
std::unique_ptr<Store> open(Page& page, Log& log, std::vector<std::string>& errors) {
  log.addListener([&](LogLevel l, const std::string& t) {
    if (l == LogLevel::Error) errors.push_back(t);
  });
  return openBrowserStore(std::make_unique<FakeArea>(page), "farm", log);
}

TEST(BrowserStore, KeepsEverySetAndReadsItBackInTheNextPage) {
  Page page;
  page.items["other/coins"] = "5";  // another prefix is not ours
  {
    Log log;
    std::vector<std::string> errors;
    auto s = open(page, log, errors);
    EXPECT_EQ(s->getInt("coins"), 0);
    s->setInt("coins", 750);
    s->setInt("level", -3);
    EXPECT_EQ(page.items["farm/coins"], "750");  // written at once, not at exit
    EXPECT_TRUE(s->durable());
    EXPECT_TRUE(errors.empty());
  }
  Log log;
  std::vector<std::string> errors;
  // The first store and its log are gone, so these values can come only from the page.
  auto s = open(page, log, errors);
  EXPECT_EQ(s->getInt("coins"), 750);
  EXPECT_EQ(s->getInt("level"), -3);
  EXPECT_EQ(s->all(), (std::map<std::string, int>{{"coins", 750}, {"level", -3}}));
}

TEST(BrowserStore, AnItemThatIsNotAnIntegerReadsZeroWithOneErrorLine) {
  struct Case {
    const char* text;
    bool integer;
    int value;
  };
  // The edges of a 32-bit int: 2147483647 is read as it is, 2147483648 is one too many and reads
  // 0. Text before or after the digits also spoils an item, even the single space in " 7".
  const Case cases[] = {{"42", true, 42},           {"-2147483648", true, -2147483648},
                        {"2147483647", true, 2147483647}, {"2147483648", false, 0},
                        {"1.5", false, 0},           {"12abc", false, 0},
                        {"", false, 0},              {" 7", false, 0},
                        {"coins", false, 0}};
  for (const Case& c : cases) {
    Page page;
    page.items["farm/k"] = c.text;
    Log log;
    std::vector<std::string> errors;
    auto s = open(page, log, errors);
    EXPECT_EQ(s->getInt("k"), c.value) << c.text;
    // Counted after the read, so opening the store and reading the item together give one line,
    // not one each.
    ASSERT_EQ(errors.size(), c.integer ? 0u : 1u) << c.text;
    if (!c.integer) {
      EXPECT_NE(errors[0].find("'k'"), std::string::npos) << errors[0];
    }
  }
}

TEST(BrowserStore, RefusedStoragePlaysFromMemoryWithOneErrorLine) {
  Page page;
  page.refuseAll = true;
  Log log;
  std::vector<std::string> errors;
  auto s = open(page, log, errors);
  s->setInt("coins", 10);
  s->setInt("coins", 20);
  EXPECT_EQ(s->getInt("coins"), 20);
  EXPECT_FALSE(s->durable());
  // Two writes followed the refusal at opening, yet neither added a line.
  EXPECT_EQ(errors.size(), 1u);
}

TEST(BrowserStore, AWriteRefusedLaterKeepsTheRunInMemoryWithOneErrorLine) {
  Page page;
  Log log;
  std::vector<std::string> errors;
  auto s = open(page, log, errors);
  s->setInt("coins", 1);
  page.refuseWrites = true;  // the quota is full
  s->setInt("coins", 2);
  s->setInt("cash", 3);
  EXPECT_EQ(s->getInt("coins"), 2);
  EXPECT_EQ(s->getInt("cash"), 3);
  EXPECT_FALSE(s->durable());
  // The page keeps the last accepted value, 1, while the store answers 2 from memory. The refused
  // write of "cash" adds no second error line.
  EXPECT_EQ(page.items["farm/coins"], "1");
  EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
