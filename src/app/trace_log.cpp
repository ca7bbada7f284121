/*
 * Log lines and trace events become JSON lines here, and recent ones stay in memory for later
 * queries. attach() routes both streams into write(), which stores the record first and then
 * writes it out if there is an output. A failed write drops the output, so later records reach
 * only memory, and the first error waits until close() returns it.
 */
#include "app/trace_log.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/core/engine.h"

namespace farm {

TraceLog::~TraceLog() {
  std::string ignored;
  close(ignored);
}

bool TraceLog::open(const std::string& target, std::string& error) {
  if (target.empty()) return true;
  target_ = target;
  if (target == "-") {
    out_ = stdout;
    return true;
  }
  out_ = std::fopen(target.c_str(), "w");
  if (!out_) {
    error = "cannot write the trace file " + target + ": " + std::strerror(errno);
    return false;
  }
  ownsFile_ = true;
  return true;
}

// Both listeners capture this object, so it must exist as long as the engine can still log or
// trace.
void TraceLog::attach(std::function<void(LogLevel, const std::string&)> echo) {
  engine_.log().addListener([this, echo](LogLevel level, const std::string& text) {
    write({"log", text, {{"level", std::string(level == LogLevel::Error ? "error" : "info")}}});
    if (echo) echo(level, text);
  });
  engine_.trace().addListener([this](const TraceEvent& e) { write(e); });
}

void TraceLog::write(const TraceEvent& e) {
  sinceMark_.push_back({e.kind, e.text});
  if (e.kind == "scene") ++scenes_;
  if (!out_) return;
  nlohmann::ordered_json j;
  // Milliseconds of the simulated clock: the same run writes the same trace.
  j["t"] = std::round(engine_.realTime() * 1000.0) / 1000.0;
  j["frame"] = engine_.frameCount();
  j["kind"] = e.kind;
  for (const auto& f : e.fields) {
    // A field with one of these names would overwrite the stamp set above.
    if (f.key == "t" || f.key == "frame" || f.key == "kind") continue;
    std::visit([&](const auto& v) { j[f.key] = v; }, f.value);
  }
  if (!e.text.empty() && !j.contains("text")) j["text"] = e.text;
  // The replace handler swaps invalid UTF-8 for a replacement character, where the default handler
  // would throw.
  std::string line = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  line += '\n';
  if (std::fwrite(line.data(), 1, line.size(), out_) != line.size() || (flushEach_ && std::fflush(out_) != 0))
    failed(errno);
}

void TraceLog::failed(int err) {
  if (writeError_.empty())
    writeError_ = "cannot write the trace " + (target_ == "-" ? std::string("to standard output") : "file " + target_) +
                  ": " + std::strerror(err);
  // The rest of the run goes on; the trace is already incomplete.
  if (ownsFile_) std::fclose(out_);
  // Cleared so that close() does not close the same file twice.
  ownsFile_ = false;
  out_ = nullptr;
}

void TraceLog::mark(const std::string& text) {
  sinceMark_.clear();
  write({"mark", text, {}});
  // The mark itself is not searched by later `traced` conditions.
  sinceMark_.clear();
}

bool TraceLog::tracedSinceMark(const std::string& kind, const std::string& text) const {
  // An empty text matches any record of the kind.
  for (const auto& s : sinceMark_)
    if (s.kind == kind && s.text.find(text) != std::string::npos) return true;
  return false;
}

std::vector<std::string> TraceLog::textsSinceMark(const std::string& kind) const {
  std::vector<std::string> out;
  for (const auto& s : sinceMark_)
    if (s.kind == kind) out.push_back(s.text);
  return out;
}

void TraceLog::flush() {
  if (out_ && std::fflush(out_) != 0) failed(errno);
}

bool TraceLog::close(std::string& error) {
  // This can end in failed(), which clears out_, so the test below has to come after it.
  flush();
  if (ownsFile_ && out_) {
    const bool closed = std::fclose(out_) == 0;
    const int err = errno;
    out_ = nullptr;
    // Cleared before failed() runs, which would otherwise call fclose() on the same stream again.
    ownsFile_ = false;
    if (!closed) failed(err);
  }
  out_ = nullptr;
  error = writeError_;
  return writeError_.empty();
}

}  // namespace farm
