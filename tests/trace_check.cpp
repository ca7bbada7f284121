// Checks a trace file: every line is one JSON object with `t` (seconds, at
// most three decimals, never going back), `frame` (never going back) and
// `kind`, each known kind carries its fields, and the kinds named on the
// command line all occur.
//   trace_check TRACE.jsonl [KIND,KIND,...]
#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: trace_check TRACE.jsonl [KIND,KIND,...]\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << argv[1] << ": cannot read\n";
    return 1;
  }
  // The fields each kind of record carries besides t, frame and kind.
  const std::map<std::string, std::vector<std::string>> fields{
      {"scene", {"index", "name"}},        {"log", {"level", "text"}},
      {"store", {"key", "value", "text"}}, {"analytics", {"text"}},
      {"ad", {"placement", "what", "text"}}, {"audio", {"clip", "text"}},
      {"url", {"text"}},                   {"quit", {"text"}},
      {"timescale", {"value", "text"}},    {"press", {"ref", "result", "text"}},
      {"expect", {"line", "ok", "text"}},  {"mark", {"text"}},
  };
  std::set<std::string> seen;
  double lastT = 0;
  long long lastFrame = 0;
  int bad = 0, n = 0;
  std::string line;
  auto fail = [&](const std::string& m) {
    std::cerr << argv[1] << ":" << n << ": " << m << "\n  " << line << "\n";
    ++bad;
  };
  while (std::getline(in, line)) {
    ++n;
    nlohmann::json j;
    try {
      j = nlohmann::json::parse(line);
    } catch (const std::exception& e) {
      fail(std::string("not JSON: ") + e.what());
      continue;
    }
    if (!j.is_object()) { fail("not a JSON object"); continue; }
    if (!j.contains("t") || !j["t"].is_number()) { fail("no number t"); continue; }
    if (!j.contains("frame") || !j["frame"].is_number_integer()) { fail("no integer frame"); continue; }
    if (!j.contains("kind") || !j["kind"].is_string() || j["kind"].get<std::string>().empty()) {
      fail("no kind");
      continue;
    }
    double t = j["t"].get<double>();
    long long frame = j["frame"].get<long long>();
    if (std::fabs(t * 1000 - std::round(t * 1000)) > 1e-6) fail("t has more than three decimals");
    if (t < lastT) fail("t goes back");
    if (frame < lastFrame) fail("frame goes back");
    lastT = t;
    lastFrame = frame;
    std::string kind = j["kind"];
    seen.insert(kind);
    if (auto it = fields.find(kind); it != fields.end())
      for (const auto& f : it->second)
        if (!j.contains(f)) fail("a " + kind + " record without " + f);
  }
  if (n == 0) fail("empty trace");
  if (argc > 2) {
    std::stringstream kinds(argv[2]);
    std::string k;
    while (std::getline(kinds, k, ','))
      if (!k.empty() && !seen.count(k)) {
        std::cerr << argv[1] << ": no record of kind " << k << "\n";
        ++bad;
      }
  }
  if (bad) return 1;
  std::cout << argv[1] << ": " << n << " valid records\n";
  return 0;
}
