// The scenario parser: every line is checked before the first frame, so a
// typo stops the run at once (exit 2) instead of half-way through a level.
#include "app/scenario.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <sstream>
#include <string_view>
#include <utility>

#include "platform/core/files.h"

namespace farm {

namespace {

// Turns scenario text into a list of checked commands, or throws ScenarioError with the file and
// line at the first fault. The file's text is split line by line into words, which a Line carries
// together with its number while one command is built from them. Conditions and references are
// parsed from the same words, and the helpers of Line throw, so no half-read command reaches the
// list. A second pass over the finished list then enforces where a seed may stand. Nothing here
// looks into a running game, so a well-formed reference can still fail to resolve later.
bool isIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isIdentChar(char c) { return isIdentStart(c) || (c >= '0' && c <= '9'); }

// ASCII letters, digits and underscore, with no digit first: 'coins2' passes, '2coins' and the
// empty string do not. Class, field and operation names go through this test, so a stray dot or
// bracket left in one of them is caught here.
bool isIdent(const std::string& s) {
  if (s.empty() || !isIdentStart(s[0])) return false;
  for (char c : s)
    if (!isIdentChar(c)) return false;
  return true;
}

// Accepts a word only if the whole of it is one finite number. Leading space is refused up front
// because strtod would skip it, and a quoted word can begin with one.
bool parseNumber(const std::string& s, double& out) {
  if (s.empty() || std::isspace(static_cast<unsigned char>(s[0]))) return false;
  // Decimal only: strtod would also read 0x1p3 (hexadecimal) and "infinity".
  if (s.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
  // strtod reports overflow through errno but never clears it, so it is zeroed first; '1e999' then
  // fails. The end check refuses a tail: in '1-2' strtod stops after the 1.
  errno = 0;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return errno == 0 && end == s.c_str() + s.size() && std::isfinite(out);
}

// from_chars does not accept a leading '+', so one is stepped over by hand. The word must be used
// up and fit an int: '+7' gives 7, and 3000000000 is out of range. '7.5' fails at the dot, yet
// `out` is already 7 by then, so callers must test the result before using it.
bool parseInt(const std::string& s, int& out) {
  const char* b = s.data();
  const char* e = b + s.size();
  if (b != e && *b == '+') ++b;
  auto r = std::from_chars(b, e, out);
  return b != e && r.ec == std::errc() && r.ptr == e;
}

std::string quoted(const std::string& w) { return "'" + w + "'"; }

// One line being parsed: its words and the error helpers that name them.
struct Line {
  // A reference, not a copy: a Line must not outlive the file name it was given. In parseScenario
  // it lives for one turn of the loop.
  const std::string& file;
  int lineNo;
  std::vector<std::string> words;

  [[noreturn]] void fail(const std::string& message) const { throw ScenarioError(file, lineNo, message); }

  // Exactly `min`..`max` words after the command word.
  void arity(size_t min, size_t max, const char* usage) const {
    // The subtraction relies on at least one word being there; blank and comment lines are dropped
    // before this point. For 'wait 1 2' n is 2 against a max of 1, so the message names words[2],
    // the first word too many.
    size_t n = words.size() - 1;
    if (n < min) fail("too few words for " + quoted(words[0]) + ": expected " + usage);
    if (n > max) fail("unexpected word " + quoted(words[max + 1]) + ": expected " + usage);
  }
  double number(size_t i, const char* what) const {
    double v = 0;
    // The index is not tested here or in the other word readers, so the word count has to be
    // checked before they are called.
    if (!parseNumber(words[i], v)) fail("bad number " + quoted(words[i]) + " for " + what);
    return v;
  }
  double seconds(size_t i, const char* what) const {
    double v = number(i, what);
    if (v < 0) fail("negative " + std::string(what) + " " + quoted(words[i]));
    return v;
  }
  int integer(size_t i, const char* what) const {
    int v = 0;
    if (!parseInt(words[i], v)) fail("bad integer " + quoted(words[i]) + " for " + what);
    return v;
  }
  ScenarioRef ref(size_t i) const {
    ScenarioRef r;
    std::string error;
    // parseScenarioRef knows no file or line and only returns its message; throwing it through
    // fail adds both.
    if (!parseScenarioRef(words[i], r, error)) fail(error);
    return r;
  }
  ScenarioRef fieldRef(size_t i) const {
    ScenarioRef r = ref(i);
    // The index is optional: @Class.field and @Class.field[2] both pass, while @Class alone is
    // refused.
    if (r.form != ScenarioRef::Form::ClassField)
      fail("expected a field reference @Class.field, got " + quoted(words[i]));
    return r;
  }
  // One of `choices`; returns its position.
  size_t choice(size_t i, std::initializer_list<const char*> choices, const char* what) const {
    // k is the position to return and also decides the separator, so no comma precedes the first
    // choice. Callers compare the result with a fixed position, so reordering a list at a call
    // site changes which word sets the flag.
    size_t k = 0;
    std::string list;
    for (const char* c : choices) {
      if (words[i] == c) return k;
      list += (k ? ", " : "") + std::string(c);
      ++k;
    }
    fail("unknown " + std::string(what) + " " + quoted(words[i]) + ": expected one of " + list);
  }
};

// Writes the words from..to (`to` excluded) back as source text, clipped to the words present.
// Quotes are added for a word that is empty or holds a space, tab, quote or '#'. A backslash alone
// needs none, since the splitter keeps it unchanged outside quotes.
std::string joinWords(const std::vector<std::string>& w, size_t from, size_t to) {
  std::string s;
  for (size_t i = from; i < to && i < w.size(); ++i) {
    if (i > from) s += ' ';
    bool needQuotes = w[i].empty() || w[i].find_first_of(" \t\"#") != std::string::npos;
    if (!needQuotes) {
      s += w[i];
      continue;
    }
    s += '"';
    for (char c : w[i]) {
      if (c == '"' || c == '\\') s += '\\';
      s += c;
    }
    s += '"';
  }
  return s;
}

std::string quoteAlways(const std::string& w) {
  std::string s = "\"";
  for (char c : w) {
    if (c == '"' || c == '\\') s += '\\';
    s += c;
  }
  return s + "\"";
}

using Cond = ScenarioCondition;

// One row of the condition table. `min` and `max` differ only where the last word is optional.
struct CondSpec {
  const char* name;
  Cond::Kind kind;
  size_t min, max;  // words after the condition's name
  const char* usage;
};

// The counts must match the words that parseCondition's switch reads for the same kind, because it
// indexes them without further tests. A row with a new kind needs a case there too.
const CondSpec kConditions[] = {
    {"shown", Cond::Kind::Shown, 1, 1, "shown REF"},
    {"hidden", Cond::Kind::Hidden, 1, 1, "hidden REF"},
    {"text", Cond::Kind::Text, 2, 2, "text REF \"STRING\""},
    {"store", Cond::Kind::Store, 2, 2, "store KEY VALUE"},
    {"scene", Cond::Kind::Scene, 1, 1, "scene NAME or scene INDEX"},
    {"interactable", Cond::Kind::Interactable, 1, 1, "interactable REF"},
    {"not-interactable", Cond::Kind::NotInteractable, 1, 1, "not-interactable REF"},
    {"fill", Cond::Kind::Fill, 2, 2, "fill REF VALUE"},
    {"field", Cond::Kind::Field, 2, 2, "field FIELDREF VALUE"},
    {"timescale", Cond::Kind::TimeScale, 1, 1, "timescale VALUE"},
    {"traced", Cond::Kind::Traced, 2, 2, "traced KIND \"TEXT\""},
    {"not-traced", Cond::Kind::NotTraced, 2, 2, "not-traced KIND \"TEXT\""},
    {"near", Cond::Kind::Near, 4, 5, "near REF X Y Z [TOL]"},
    {"inside", Cond::Kind::Inside, 5, 5, "inside REF X0 Z0 X1 Z1"},
};

// Parses the condition starting at word `at`; `extra` words may follow it
// (waitfor's timeout). Returns the number of words the condition took.
size_t parseCondition(const Line& line, size_t at, size_t extra, Cond& c) {
  const auto& w = line.words;
  // A bare 'expect' or 'waitfor' ends here, before w[at] is read.
  if (at >= w.size()) line.fail("missing condition after " + quoted(w[0]));
  const CondSpec* spec = nullptr;
  for (const auto& s : kConditions)
    if (w[at] == s.name) spec = &s;
  if (!spec) line.fail("unknown condition " + quoted(w[at]));
  size_t avail = w.size() - at - 1;
  if (avail < spec->min) line.fail("too few words for condition " + quoted(w[at]) + ": expected " + spec->usage);
  // A condition with an optional last word takes it when it is there;
  // only then can a trailing word be the timeout.
  size_t take = std::min(avail, spec->max);
  // In 'waitfor near REF 1 2 3 5' avail and max are both 5, so the last word is the tolerance and
  // the timeout keeps its default. One more word would be the timeout, allowed because extra is 1.
  // For 'expect' extra is 0 and that same word is refused.
  if (avail > take + extra)
    line.fail("unexpected word " + quoted(w[at + 1 + take + extra]) + ": expected " + spec->usage);
  c.kind = spec->kind;
  c.text = joinWords(w, at, at + 1 + take);
  // A STRING stays quoted in messages, so "expected" and "found" read alike.
  if (spec->kind == Cond::Kind::Text || spec->kind == Cond::Kind::Traced || spec->kind == Cond::Kind::NotTraced)
    c.text = joinWords(w, at, at + 2) + " " + quoteAlways(w[at + 2]);
  // From here on a is the index of the condition's first argument; the count checks above
  // guarantee that the required ones exist.
  size_t a = at + 1;
  switch (spec->kind) {
    case Cond::Kind::Shown:
    case Cond::Kind::Hidden:
    case Cond::Kind::Interactable:
    case Cond::Kind::NotInteractable:
      c.ref = line.ref(a);
      break;
    case Cond::Kind::Text:
      c.ref = line.ref(a);
      c.str = w[a + 1];
      break;
    case Cond::Kind::Store:
      c.str = w[a];
      c.intValue = line.integer(a + 1, "a stored value");
      break;
    case Cond::Kind::Scene: {
      int idx = 0;
      // A number wins over a name: scene 2 and scene "2" both select index 2, because the splitter
      // has already removed the quotes.
      if (parseInt(w[a], idx)) {
        if (idx < 0) line.fail("negative scene index " + quoted(w[a]));
        c.byIndex = true;
        c.intValue = idx;
      } else {
        c.str = w[a];
      }
      break;
    }
    case Cond::Kind::Fill:
      c.ref = line.ref(a);
      c.num = line.number(a + 1, "a fill amount");
      break;
    case Cond::Kind::Field:
      c.ref = line.fieldRef(a);
      // Kept as text, since the field's type is not known while parsing.
      c.str = w[a + 1];
      break;
    case Cond::Kind::TimeScale:
      c.num = line.number(a, "a time scale");
      break;
    case Cond::Kind::Traced:
    case Cond::Kind::NotTraced:
      c.str = w[a];
      c.str2 = w[a + 1];
      break;
    case Cond::Kind::Near:
      c.ref = line.ref(a);
      c.x = line.number(a + 1, "X");
      c.y = line.number(a + 2, "Y");
      c.z = line.number(a + 3, "Z");
      // Without the fifth word c.tol keeps the 0.01 of its declaration.
      if (take == 5) c.tol = line.seconds(a + 4, "tolerance");
      break;
    case Cond::Kind::Inside:
      // No order is imposed on the two corners, so x may be greater than x1 in the stored
      // condition.
      c.ref = line.ref(a);
      c.x = line.number(a + 1, "X0");
      c.z = line.number(a + 2, "Z0");
      c.x1 = line.number(a + 3, "X1");
      c.z1 = line.number(a + 4, "Z1");
      break;
  }
  // The condition's name is counted too: 'waitfor shown REF 5' gives 2, which puts the timeout at
  // word 1 + 2.
  return take + 1;
}

using Cmd = ScenarioCommand;

// Each branch has its word count tested before it reads its arguments. Members a command does not
// use keep their defaults.
ScenarioCommand parseCommand(const Line& line) {
  const auto& w = line.words;
  const std::string& name = w[0];
  Cmd c;
  c.line = line.lineNo;
  // Rebuilt from the words, so runs of spaces shrink to one in traces and messages.
  c.text = joinWords(w, 0, w.size());
  if (name == "wait") {
    line.arity(1, 1, "wait SECONDS");
    c.kind = Cmd::Kind::Wait;
    c.seconds = line.seconds(1, "seconds");
  } else if (name == "waitfor") {
    c.kind = Cmd::Kind::WaitFor;
    size_t took = parseCondition(line, 1, 1, c.cond);
    c.seconds = kWaitForTimeout;
    if (1 + took < w.size()) c.seconds = line.seconds(1 + took, "timeout");
  } else if (name == "expect") {
    c.kind = Cmd::Kind::Expect;
    parseCondition(line, 1, 0, c.cond);
  } else if (name == "press" || name == "down" || name == "up" || name == "teleport") {
    // The temporary usage string lives until the end of the full expression, so the pointer stays
    // valid while arity builds its message.
    line.arity(1, 1, (name + " REF").c_str());
    c.kind = name == "press" ? Cmd::Kind::Press
             : name == "down" ? Cmd::Kind::Down
             : name == "up"   ? Cmd::Kind::Up
                              : Cmd::Kind::Teleport;
    c.ref = line.ref(1);
  } else if (name == "show" || name == "hide") {
    line.arity(1, 1, (name + " REF").c_str());
    c.kind = name == "show" ? Cmd::Kind::Show : Cmd::Kind::Hide;
    c.ref = line.ref(1);
  } else if (name == "seed") {
    line.arity(1, 1, "seed N");
    c.kind = Cmd::Kind::Seed;
    const std::string& v = w[1];
    // from_chars takes no sign for an unsigned type, so -1 and +1 are refused, and 4294967296 does
    // not fit 32 bits. The pointer test refuses a tail, as in '12x'.
    auto r = std::from_chars(v.data(), v.data() + v.size(), c.seed);
    if (v.empty() || r.ec != std::errc() || r.ptr != v.data() + v.size())
      line.fail("bad seed " + quoted(v) + ": expected a whole number from 0 to 4294967295");
  } else if (name == "controls") {
    // Built once, on the first controls line, from the labels of kDrivingInputs, so the usage text
    // follows that table. Spaces become underscores to show each input as a single word.
    static const std::string usage = [] {
      std::string u = "controls REF";
      for (const DrivingInputSlot& in : kDrivingInputs) {
        std::string word = in.label;
        for (char& ch : word) ch = ch == ' ' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        u += " " + word;
      }
      return u;
    }();
    line.arity(1 + kDrivingInputs.size(), 1 + kDrivingInputs.size(), usage.c_str());
    c.kind = Cmd::Kind::Controls;
    c.ref = line.ref(1);
    // Input i is word 2 + i, behind the command and the reference. The range is tested on the
    // double, before it is narrowed to float.
    for (size_t i = 0; i < c.inputs.size(); ++i) {
      const char* what = kDrivingInputs[i].label;
      double v = line.number(2 + i, what);
      if (v < -1 || v > 1) line.fail(std::string(what) + " " + quoted(w[2 + i]) + " is outside -1..1");
      c.inputs[i] = static_cast<float>(v);
    }
  } else if (name == "drive") {
    line.arity(2, 2, "drive THROTTLE STEER");
    c.kind = Cmd::Kind::Drive;
    c.throttle = line.number(1, "throttle");
    c.steer = line.number(2, "steer");
    if (c.throttle < -1 || c.throttle > 1) line.fail("throttle " + quoted(w[1]) + " is outside -1..1");
    if (c.steer < -1 || c.steer > 1) line.fail("steer " + quoted(w[2]) + " is outside -1..1");
  } else if (name == "goto") {
    line.arity(1, 2, "goto REF [TIMEOUT]");
    c.kind = Cmd::Kind::Goto;
    c.ref = line.ref(1);
    // A timeout written as 0 is stored as 0; only a missing word selects the default.
    c.seconds = w.size() > 2 ? line.seconds(2, "timeout") : kGotoTimeout;
  } else if (name == "set") {
    line.arity(2, 2, "set KEY VALUE");
    c.kind = Cmd::Kind::Set;
    c.key = w[1];
    if (c.key.empty()) line.fail("empty store key");
    c.intValue = line.integer(2, "a stored value");
  } else if (name == "setfield") {
    line.arity(2, 2, "setfield FIELDREF VALUE");
    c.kind = Cmd::Kind::SetField;
    c.ref = line.fieldRef(1);
    c.value = w[2];
  } else if (name == "call") {
    line.arity(1, 2, "call REF.Operation [ARG]");
    c.kind = Cmd::Kind::Call;
    // The last dot separates the operation, so the reference may hold dots itself:
    // '@Shop.items[2].Buy' gives the operation Buy on '@Shop.items[2]'.
    size_t dot = w[1].rfind('.');
    if (dot == std::string::npos || dot == 0)
      line.fail("expected REF.Operation, got " + quoted(w[1]));
    c.key = w[1].substr(dot + 1);
    if (!isIdent(c.key)) line.fail("bad operation name " + quoted(std::as_const(c.key)) + " in " + quoted(w[1]));
    std::string error;
    if (!parseScenarioRef(w[1].substr(0, dot), c.ref, error)) line.fail(error);
    if (w.size() > 2) {
      // An argument written as "" also sets this, which tells an empty argument from none.
      c.hasArg = true;
      c.value = w[2];
    }
  } else if (name == "ads") {
    // Guards the read of w[1]. The exact count is left to the branches, as the forms differ in
    // length.
    if (w.size() < 2) line.fail("too few words for 'ads': expected ads PLACEMENT MODE");
    const std::string& sub = w[1];
    if (sub == "close") {
      line.arity(1, 1, "ads close");
      c.kind = Cmd::Kind::AdsClose;
    } else if (sub == "click") {
      line.arity(2, 2, "ads click WxH");
      c.kind = Cmd::Kind::AdsClick;
      c.key = w[2];
    } else if (sub == "unit") {
      line.arity(3, 3, "ads unit ID MODE");
      c.kind = Cmd::Kind::AdsUnit;
      c.key = w[2];
      c.value = w[3];
      // Called for its check alone: the position is dropped and the mode stays a word, which
      // ScenarioRunner::ads maps later. The accepted words have to agree in both places.
      line.choice(3, {"fill", "nofill", "error"}, "ad mode");
    } else if (sub == "latency" || sub == "show") {
      line.arity(2, 2, sub == "latency" ? "ads latency SECONDS" : "ads show SECONDS");
      c.kind = sub == "latency" ? Cmd::Kind::AdsLatency : Cmd::Kind::AdsShow;
      c.seconds = line.seconds(2, "seconds");
    } else if (sub == "viewer") {
      line.arity(2, 2, "ads viewer earn|skip");
      c.kind = Cmd::Kind::AdsViewer;
      c.flag = line.choice(2, {"earn", "skip"}, "viewer choice") == 0;
    } else {
      // Any other second word is taken for a placement, so a mistyped 'ads latncy 3' is reported
      // as an unknown ad placement.
      line.arity(2, 2, "ads PLACEMENT MODE");
      c.kind = Cmd::Kind::AdsPlacement;
      line.choice(1, {"banner", "interstitial", "rewarded", "rewarded-interstitial", "app-open", "all"},
                  "ad placement");
      line.choice(2, {"fill", "nofill", "error"}, "ad mode");
      c.key = w[1];
      c.value = w[2];
    }
  } else if (name == "net") {
    line.arity(1, 1, "net on|off");
    c.kind = Cmd::Kind::Net;
    c.flag = line.choice(1, {"on", "off"}, "net state") == 0;
  } else if (name == "memory") {
    line.arity(1, 1, "memory MB");
    c.kind = Cmd::Kind::Memory;
    c.intValue = line.integer(1, "megabytes");
    if (c.intValue < 0) line.fail("negative memory size " + quoted(w[1]));
  } else if (name == "app") {
    line.arity(1, 1, "app background|foreground");
    c.kind = Cmd::Kind::App;
    // Here the second choice gives true; for net and analytics it is the first.
    c.flag = line.choice(1, {"background", "foreground"}, "app state") == 1;
  } else if (name == "analytics") {
    line.arity(1, 1, "analytics fail|ok");
    c.kind = Cmd::Kind::Analytics;
    c.flag = line.choice(1, {"fail", "ok"}, "analytics mode") == 0;
  } else if (name == "screenshot") {
    line.arity(1, 1, "screenshot FILE");
    c.kind = Cmd::Kind::Screenshot;
    c.key = w[1];
    if (c.key.empty()) line.fail("empty screenshot file name");
  } else if (name == "mark") {
    line.arity(1, 1, "mark TEXT (quote a text with spaces)");
    c.kind = Cmd::Kind::Mark;
    c.key = w[1];
  } else {
    line.fail("unknown command " + quoted(name));
  }
  return c;
}

}  // namespace

// On false, `words` still holds the words before the faulty one, so callers must test the result
// before using them.
bool splitScenarioWords(const std::string& line, std::vector<std::string>& words, std::string& error) {
  words.clear();
  size_t i = 0, n = line.size();
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (i < n) {
    while (i < n && space(line[i])) ++i;
    // Trailing blanks end the line without adding a word. That includes the carriage return which
    // getline leaves behind when lines end in CR LF.
    if (i >= n) break;
    if (line[i] == '#') break;  // a comment to the end of the line
    std::string w;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < n) {
        char c = line[i++];
        if (c == '"') { closed = true; break; }
        // Before any other character the backslash is kept, so "a\n" holds three characters: a, a
        // backslash and n. An escaped quote is consumed here and cannot close the word.
        if (c == '\\' && i < n && (line[i] == '"' || line[i] == '\\')) c = line[i++];
        w += c;
      }
      if (!closed) {
        error = "unterminated quote in \"" + w;
        return false;
      }
      // Without this test "a"b would become two words with no space between them.
      if (i < n && !space(line[i])) {
        error = "text right after a closing quote: '" + line.substr(i) + "'";
        return false;
      }
    } else {
      // A '#' past the first character is part of the word, so a#b stays whole.
      while (i < n && !space(line[i])) {
        if (line[i] == '"') {
          error = "stray quote in '" + w + line.substr(i, line.find_first_of(" \t", i) - i) + "'";
          return false;
        }
        w += line[i++];
      }
    }
    // Also reached for "", so an empty quoted text counts as a word.
    words.push_back(std::move(w));
  }
  return true;
}

bool parseScenarioRef(const std::string& word, ScenarioRef& out, std::string& error) {
  // Clears whatever an earlier use left in `out`. On failure it may be partly filled.
  out = ScenarioRef{};
  out.text = word;
  auto prefixed = [&](const char* p, ScenarioRef::Form f) {
    std::string s(p);
    if (word.compare(0, s.size(), s) != 0) return false;
    out.form = f;
    out.value = word.substr(s.size());
    return true;
  };
  if (word == "$vehicle") {
    out.form = ScenarioRef::Form::Vehicle;
    return true;
  }
  if (prefixed("tag:", ScenarioRef::Form::Tag) || prefixed("name:", ScenarioRef::Form::Name)) {
    if (out.value.empty()) {
      error = "empty reference " + quoted(word);
      return false;
    }
    return true;
  }
  if (prefixed("path:", ScenarioRef::Form::Path)) {
    const std::string& p = out.value;
    if (p.empty() || p.front() == '/' || p.back() == '/' || p.find("//") != std::string::npos) {
      error = "bad object path " + quoted(word) + ": names separated by single '/'";
      return false;
    }
    return true;
  }
  if (!word.empty() && word[0] == '@') {
    std::string rest = word.substr(1);
    // The first dot ends the class name. '@A.b.c' leaves 'b.c' as the field, which then fails the
    // identifier test.
    size_t dot = rest.find('.');
    out.className = rest.substr(0, dot);
    if (!isIdent(out.className)) {
      error = "bad class name in reference " + quoted(word);
      return false;
    }
    if (dot == std::string::npos) {
      out.form = ScenarioRef::Form::Class;
      return true;
    }
    out.form = ScenarioRef::Form::ClassField;
    std::string f = rest.substr(dot + 1);
    size_t br = f.find('[');
    if (br != std::string::npos) {
      std::string idx = f.substr(br + 1);
      // For items[3] idx is '3]', so the size test refuses an empty index and the last character
      // must be the bracket. parseInt would accept '+3', hence the separate test for the sign.
      if (idx.size() < 2 || idx.back() != ']' || !parseInt(idx.substr(0, idx.size() - 1), out.index) ||
          out.index < 0 || idx[0] == '+') {
        error = "bad index in reference " + quoted(word) + ": expected @Class.field[N]";
        return false;
      }
      f = f.substr(0, br);
    }
    out.field = f;
    if (!isIdent(out.field)) {
      error = "bad field name in reference " + quoted(word);
      return false;
    }
    return true;
  }
  error = "unknown reference form " + quoted(word) +
          ": expected @Class, @Class.field[i], $vehicle, tag:, name: or path:";
  return false;
}

Scenario parseScenario(const std::string& text, const std::string& file) {
  Scenario s;
  s.file = file;
  // An editor's byte-order mark before the first line is not a word of it.
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  std::istringstream in(text.compare(0, kBom.size(), kBom) == 0 ? text.substr(kBom.size()) : text);
  std::string raw;
  int number = 0;
  while (std::getline(in, raw)) {
    // Counted before blank lines are skipped, so the numbers match those of an editor.
    ++number;
    Line line{file, number, {}};
    std::string error;
    if (!splitScenarioWords(raw, line.words, error)) line.fail(error);
    if (line.words.empty()) continue;
    s.commands.push_back(parseCommand(line));
  }
  // The seed shapes the run from its first scene, so it stands with the
  // set-up lines, once.
  bool timePassed = false, seeded = false;
  // Runs once all lines have parsed, so a typo anywhere is reported ahead of a misplaced seed. A
  // press may come before the seed, because it lets no time pass.
  for (const auto& c : s.commands) {
    if (c.kind == Cmd::Kind::Seed) {
      if (timePassed) throw ScenarioError(file, c.line, "seed must come before the first wait, waitfor or goto");
      if (seeded) throw ScenarioError(file, c.line, "a second seed: the run has one");
      seeded = true;
    }
    timePassed = timePassed || c.passesTime();
  }
  return s;
}

Scenario loadScenario(const std::string& path) {
  // A folder opens like a file and reads as empty: it would pass as a scenario without commands.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw ScenarioError(path, 0, "cannot read the scenario file: it is a folder");
  // One too large for memory is refused naming it, as a scene file is; what
  // was read of it has been let go by the time the message is made.
  try {
    // The try covers parsing as well as reading. A ScenarioError is not a bad_alloc and passes
    // through unchanged.
    std::string text, why;
    if (!readRegularFile(path, text, why)) throw ScenarioError(path, 0, "cannot read the scenario file (" + why + ")");
    return parseScenario(text, path);
  } catch (const std::bad_alloc&) {
    throw ScenarioError(path, 0, "out of memory while loading " + path);
  }
}

}  // namespace farm
