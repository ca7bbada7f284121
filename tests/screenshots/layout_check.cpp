// Reads the UI layout a screenshot run wrote beside its picture and fails
// when a control or a label a player can see lies under a shown banner, or
// when an icon or a badge is drawn over part of a label.
//
//   layout_check SHOT.layout.json [EXPECTED_BANNER [--labels-clear]]
//
// EXPECTED_BANNER ("320x50", "300x250" or "none") also checks which banner
// the screen shows, so a shot that lost its banner cannot pass unseen.
// --labels-clear also fails on an icon or a badge drawn over part of a label
// (a lock on a level's number), for the screens laid out to that standard.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

struct Box {
  double x, y, w, h;
};

Box box(const nlohmann::json& r) { return {r.at(0).get<double>(), r.at(1).get<double>(), r.at(2).get<double>(), r.at(3).get<double>()}; }

// Touching edges do not count; a hair of rounding neither.
bool overlaps(const Box& a, const Box& b) {
  const double e = 0.5;
  return a.x + e < b.x + b.w && b.x + e < a.x + a.w && a.y + e < b.y + b.h && b.y + e < a.y + a.h;
}

}  // namespace

int main(int argc, char** argv) {
  const bool labelsClear = argc == 4 && std::string(argv[3]) == "--labels-clear";
  if ((argc != 2 && argc != 3 && argc != 4) || (argc == 4 && !labelsClear)) {
    std::fprintf(stderr, "usage: layout_check SHOT.layout.json [EXPECTED_BANNER|none [--labels-clear]]\n");
    return 2;
  }
  nlohmann::json j;
  try {
    std::ifstream in(argv[1]);
    if (!in) {
      std::fprintf(stderr, "layout_check: cannot read %s\n", argv[1]);
      return 2;
    }
    in >> j;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "layout_check: %s: %s\n", argv[1], e.what());
    return 2;
  }
  int faults = 0;
  const auto& banners = j.at("banners");
  const auto& items = j.at("items");
  if (items.empty()) {
    std::printf("%s: the layout holds no controls or labels\n", argv[1]);
    ++faults;
  }
  if (argc >= 3) {
    std::string want = argv[2], got;
    for (const auto& b : banners) got += (got.empty() ? "" : ",") + b.at("size").get<std::string>();
    if (got.empty()) got = "none";
    if (got != want) {
      std::printf("%s: shown banners %s, expected %s\n", argv[1], got.c_str(), want.c_str());
      ++faults;
    }
  }
  int checked = 0, under = 0;
  for (const auto& it : items) {
    if (it.at("covered").get<bool>()) continue;
    ++checked;
    Box r = box(it.at("rect"));
    for (const auto& b : banners) {
      if (!overlaps(r, box(b.at("rect")))) continue;
      std::printf("%s: %s %s [%.0f %.0f %.0f %.0f] lies under the %s banner\n", argv[1],
                  it.at("kind").get<std::string>().c_str(), it.at("path").get<std::string>().c_str(), r.x, r.y, r.w,
                  r.h, b.at("size").get<std::string>().c_str());
      ++under;
    }
  }
  std::printf("%s: %d controls and labels checked against %zu banners, %d under a banner\n", argv[1], checked,
              banners.size(), under);
  if (labelsClear) {
    for (const auto& l : j.at("labels_under_graphics")) {
      std::printf("%s: label %s\n", argv[1], l.get<std::string>().c_str());
      ++faults;
    }
  }
  return faults || under ? 1 : 0;
}
