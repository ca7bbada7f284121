// The browser's store over a stand-in for the page's local storage: values
// read as they are now and written through, items that are not integers or
// not readable, storage refused at start, a write refused later (quota) and
// two tabs of the game on one storage.
#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "platform/store/browser_store.h"

using namespace farm;

namespace {

struct Page {
  std::map<std::string, std::string> items;
  std::vector<std::string> unreadable;  // names the page cannot read as text
  bool refuseAll = false;
  bool refuseWrites = false;
};

class FakeArea final : public StorageArea {
 public:
  explicit FakeArea(Page& p) : page_(p) {}
  bool items(const std::string& prefix, std::map<std::string, std::string>& out,
             std::vector<std::string>& unreadable) override {
    if (page_.refuseAll) return false;
    for (const auto& [k, v] : page_.items)
      if (k.compare(0, prefix.size(), prefix) == 0) out[k] = v;
    unreadable = page_.unreadable;
    return true;
  }
  bool item(const std::string& name, std::optional<std::string>& out) override {
    if (page_.refuseAll) return false;
    auto it = page_.items.find(name);
    out = it == page_.items.end() ? std::nullopt : std::optional<std::string>(it->second);
    return true;
  }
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

struct Opened {
  Log log;
  std::vector<std::string> errors;
  std::unique_ptr<Store> store;
  explicit Opened(Page& page) {
    log.addListener([this](LogLevel l, const std::string& t) {
      if (l == LogLevel::Error) errors.push_back(t);
    });
    store = openBrowserStore(std::make_unique<FakeArea>(page), "farm/", log);
  }
};

TEST(BrowserStore, KeepsEverySetAndReadsItBackInTheNextPage) {
  Page page;
  page.items["other/coins"] = "5";  // another prefix is not ours
  {
    Opened o(page);
    EXPECT_EQ(o.store->getInt("coins"), 0);
    o.store->setInt("coins", 750);
    o.store->setInt("level", -3);
    EXPECT_EQ(page.items["farm/coins"], "750");  // written at once, not at exit
    EXPECT_TRUE(o.store->durable());
    EXPECT_TRUE(o.errors.empty());
  }
  Opened o(page);
  EXPECT_EQ(o.store->getInt("coins"), 750);
  EXPECT_EQ(o.store->getInt("level"), -3);
  EXPECT_EQ(o.store->all(), (std::map<std::string, int>{{"coins", 750}, {"level", -3}}));
}

TEST(BrowserStore, AnItemThatIsNotAnIntegerReadsZeroWithOneErrorLine) {
  struct Case {
    const char* text;
    bool integer;
    int value;
  };
  const Case cases[] = {{"42", true, 42},           {"-2147483648", true, -2147483648},
                        {"2147483647", true, 2147483647}, {"2147483648", false, 0},
                        {"1.5", false, 0},           {"12abc", false, 0},
                        {"", false, 0},              {" 7", false, 0},
                        {"coins", false, 0},         {"\"\\ud800\"", false, 0}};
  for (const Case& c : cases) {
    Page page;
    page.items["farm/k"] = c.text;
    page.items["farm/coins"] = "9000";
    Opened o(page);
    EXPECT_EQ(o.store->getInt("k"), c.value) << c.text;
    EXPECT_EQ(o.store->getInt("k"), c.value) << c.text;  // read again: said once only
    EXPECT_EQ(o.store->getInt("coins"), 9000) << c.text;  // only that item's problem
    ASSERT_EQ(o.errors.size(), c.integer ? 0u : 1u) << c.text;
    if (!c.integer) {
      EXPECT_NE(o.errors[0].find("'k'"), std::string::npos) << o.errors[0];
    }
  }
}

TEST(BrowserStore, AnItemWhoseNameIsNotTextIsSaidOnceAndTheRestReads) {
  Page page;
  page.items["farm/Coins"] = "9000";
  page.unreadable = {"farm/\\ud800x"};
  Opened o(page);
  EXPECT_EQ(o.store->getInt("Coins"), 9000);
  o.store->all();
  ASSERT_EQ(o.errors.size(), 1u);
  EXPECT_NE(o.errors[0].find("'farm/\\ud800x'"), std::string::npos) << o.errors[0];
}

TEST(BrowserStore, RefusedStoragePlaysFromMemoryWithOneErrorLine) {
  Page page;
  page.refuseAll = true;
  Opened o(page);
  o.store->setInt("coins", 10);
  o.store->setInt("coins", 20);
  EXPECT_EQ(o.store->getInt("coins"), 20);
  EXPECT_FALSE(o.store->durable());
  EXPECT_EQ(o.errors.size(), 1u);
}

// A full quota: what is kept still reads, and a set that cannot be kept
// throws, as the desktop's file does, so the operation stops there and
// nothing shows a value that a reload would not find.
TEST(BrowserStore, AFullQuotaReadsWhatIsKeptAndRefusesNewSets) {
  Page page;
  page.items["farm/Coins"] = "9000";
  page.refuseWrites = true;
  Opened o(page);
  EXPECT_EQ(o.store->getInt("Coins"), 9000);
  std::vector<std::string> written;
  o.store->onWrite = [&](const std::string& k, int) { written.push_back(k); };
  EXPECT_THROW(o.store->setInt("Coins", 10000), StoreError);
  EXPECT_THROW(o.store->setInt("Cash", 3), StoreError);
  EXPECT_EQ(o.store->getInt("Coins"), 9000);
  EXPECT_EQ(o.store->getInt("Cash"), 0);
  EXPECT_TRUE(written.empty());  // the trace hears of no write that was not kept
  EXPECT_EQ(page.items["farm/Coins"], "9000");
  page.refuseWrites = false;  // room again
  o.store->setInt("Coins", 10000);
  EXPECT_EQ(page.items["farm/Coins"], "10000");
}

// Two tabs of the game on one browser profile: each change is made against
// the value kept now, so what both earn adds up.
TEST(BrowserStore, TwoTabsAddToWhatTheOtherKept) {
  Page page;
  page.items["farm/Coins"] = "500";
  Opened a(page), b(page);
  auto earn = [](Store& s, int n) { s.setInt("Coins", s.getInt("Coins") + n); };
  earn(*a.store, 1000);
  earn(*b.store, 1000);
  earn(*a.store, 1);
  EXPECT_EQ(page.items["farm/Coins"], "2501");
  EXPECT_EQ(b.store->getInt("Coins"), 2501);
}

TEST(BrowserStore, ThePagesItemListDecodesItemByItem) {
  struct Case {
    const char* line;
    std::map<std::string, std::string> items;
    std::vector<std::string> unreadable;
  };
  const Case cases[] = {
      {"\"farm/Coins\"\t\"9000\"\n", {{"farm/Coins", "9000"}}, {}},
      {"\"farm/a\\\"b\"\t\"1\"\n", {{"farm/a\"b", "1"}}, {}},                // escapes
      {"\"farm/odd\"\t\"\\ud800\"\n", {{"farm/odd", "\"\\ud800\""}}, {}},    // a lone surrogate in the value
      {"\"farm/\\udc00x\"\t\"5\"\n", {}, {"farm/\\udc00x"}},                  // ... in the name
      {"\"farm/raw\"\t\"\xed\xa0\x80\"\n", {{"farm/raw", "\"\xed\xa0\x80\""}}, {}},  // not UTF-8
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string> items;
    std::vector<std::string> unreadable;
    decodeItemList(std::string(c.line) + "\"farm/Cash\"\t\"7\"", items, unreadable);  // no last newline
    std::map<std::string, std::string> expected = c.items;
    expected["farm/Cash"] = "7";  // the next item reads whatever came before it
    EXPECT_EQ(items, expected) << c.line;
    EXPECT_EQ(unreadable, c.unreadable) << c.line;
  }
}

}  // namespace
