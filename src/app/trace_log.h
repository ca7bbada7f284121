// The run's trace: every observable effect as one JSON object per line, with
// the simulated real time, the frame and the kind first. The records since
// the last mark stay in memory for `traced` conditions, with or without a
// trace file.
#pragma once
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/trace.h"

namespace farm {

class Engine;

class TraceLog {
 public:
  explicit TraceLog(Engine& e) : engine_(e) {}
  ~TraceLog();
  TraceLog(const TraceLog&) = delete;
  TraceLog& operator=(const TraceLog&) = delete;

  // Where the lines go: "" nowhere, "-" standard output, else a file
  // (created or truncated). False with a reason when the file cannot be made.
  bool open(const std::string& target, std::string& error);
  bool toStdout() const { return target_ == "-"; }
  // Listens to the engine's log and trace bus. `echo` (may be empty) also
  // gets every log line, for the console.
  void attach(std::function<void(LogLevel, const std::string&)> echo);

  // Writes one record stamped with the engine's real time and frame.
  void write(const TraceEvent& e);
  // A mark: `traced` looks only at what comes after it.
  void mark(const std::string& text);
  // Whether a record of `kind` whose text contains `text` was written since the last mark.
  bool tracedSinceMark(const std::string& kind, const std::string& text) const;
  // Texts of the records of `kind` since the last mark (for failure messages).
  std::vector<std::string> textsSinceMark(const std::string& kind) const;
  void flush();
  // Flushes and closes the file; false with a reason naming the file and the
  // system's words when any record could not be written (a full disk).
  bool close(std::string& error);
  // Flush after every record: a windowed session's trace can be followed
  // while it runs and keeps its last records if the game dies (default off).
  void setFlushEachRecord(bool on) { flushEach_ = on; }
  // Scene records so far: references found before a load are looked up again.
  long long scenesLoaded() const { return scenes_; }

 private:
  void failed(int err);
  struct Seen {
    std::string kind, text;
  };
  Engine& engine_;
  std::FILE* out_ = nullptr;
  bool ownsFile_ = false;
  bool flushEach_ = false;
  std::string target_;       // the file as given ("-" for standard output)
  std::string writeError_;   // the first failed write; later records are dropped
  std::vector<Seen> sinceMark_;
  long long scenes_ = 0;
};

}  // namespace farm
