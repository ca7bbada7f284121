// The game's own scenes loaded with the address space capped near what they
// need: every cap ends in a clean exit 3 naming the file that did not fit
// (or a run that fits), never an abort, and the store keeps its progress.
// A scenario that does not fit is refused as a bad scenario is, naming it.
#include <gtest/gtest.h>

#include "farm_process.h"

using namespace farmtest;

namespace {

TEST(OutOfMemory, EveryCapNearTheScenesSizeExitsThreeNamingTheFileAndKeepsTheStore) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves far more address space than any cap here";
#endif
  ScratchDir dir("memory");
  const fs::path data = dir / "data";
  const fs::path keep = dir / "keep.scn", load = dir / "load.scn", check = dir / "check.scn";
  writeFile(keep, "set Coins 1234\n");
  // Splash, menu, then the gameplay scene: the largest file.
  writeFile(load, "waitfor scene 1 30\ncall @MainMenuManager.LoadGamePlay\nwaitfor scene 2 30\n");
  writeFile(check, "expect store Coins 1234\n");
  Finished made = runFarm({"--scenario", keep.string(), "--data-dir", data.string()});
  ASSERT_EQ(made.exitCode, 0) << made.how() << made.err;

  int refused = 0;
  for (int cap = 31; cap <= 45; cap += 2) {
    SCOPED_TRACE("address space capped at " + std::to_string(cap) + " MB");
    Child::Options o;
    o.addressSpaceMb = cap;
    Finished f = runFarm({"--scenario", load.string(), "--data-dir", data.string()}, 120, o);
    ASSERT_EQ(f.signal, 0) << f.how() << "\n" << f.err;
    ASSERT_FALSE(f.timedOut);
    if (f.exitCode == 0) continue;  // it fitted
    EXPECT_EQ(f.exitCode, 3) << f.how() << "\n" << f.err;
    // The scene, or a prefab it places, named as the file that did not fit.
    EXPECT_TRUE(f.err.find("out of memory while loading scenes/") != std::string::npos ||
                f.err.find("out of memory while loading prefabs/") != std::string::npos)
        << f.err;
    ++refused;
  }
  EXPECT_GT(refused, 0) << "no cap was tight enough to test anything";

  Finished after = runFarm({"--scenario", check.string(), "--data-dir", data.string()});
  EXPECT_EQ(after.exitCode, 0) << after.how() << "\n" << after.out << after.err;
  for (const auto& e : fs::directory_iterator(data))
    EXPECT_EQ(e.path().filename().string().find(".damaged-"), std::string::npos) << e.path();
}

TEST(OutOfMemory, AScenarioTooLargeForMemoryExitsTwoNamingItBeforeTheStoreOpens) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves far more address space than any cap here";
#endif
  ScratchDir dir("memory");
  const fs::path data = dir / "data", big = dir / "big.scn";
  std::string commands;
  for (int i = 0; i < 200000; ++i) commands += "wait 1\n";  // a game runs in a third of the cap; these need more
  writeFile(big, commands);
  Child::Options o;
  o.addressSpaceMb = 64;
  Finished f = runFarm({"--scenario", big.string(), "--data-dir", data.string(), "--content", quietContent().string()},
                       60, o);
  ASSERT_EQ(f.signal, 0) << f.how() << "\n" << f.err;
  EXPECT_EQ(f.exitCode, 2) << f.how() << "\n" << f.err;
  EXPECT_NE(f.err.find(big.string() + ":0: out of memory while loading " + big.string()), std::string::npos) << f.err;
  EXPECT_FALSE(fs::exists(data)) << "the run stops before the data folder is touched";
}

}  // namespace
