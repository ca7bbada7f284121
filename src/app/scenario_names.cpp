// The checks a scenario passes before its first frame: every class, field and
// operation it names exists and every value fits, so a typo fails at once.
#include "app/scenario_runner.h"
#include "app/scenario_runner_internal.h"

namespace farm {

using namespace scenario_detail;

namespace {

// Whether `text` is a value of the field's kind; for enums, a name.
bool fitsField(const FieldInfo& f, const std::string& text) {
  Value v(text);
  // The Int, Float and Bool cases use the same detail:: conversions that evaluate() applies to a
  // condition's text, so text accepted here can also be read when the condition is checked. The
  // converted x is thrown away; the success flag is what counts.
  switch (f.kind) {
    case FieldKind::Int: { int x; return detail::valueToInt(v, x); }
    case FieldKind::Float: { float x; return detail::valueToFloat(v, x); }
    case FieldKind::Bool: { bool x; return detail::valueToBool(v, x); }
    case FieldKind::String: return true;
    // An enum value has to match a name exactly. With the names Idle and Busy, "Busy" fits, while
    // "busy" and "1" do not.
    case FieldKind::Enum:
      for (const auto& n : f.enumNames)
        if (n == text) return true;
      return false;
    default: return false;
  }
}

// Joins the names for the error message: Idle and Busy give "Idle, Busy", and an enum without
// names gives an empty text.
std::string enumList(const FieldInfo& f) {
  std::string s;
  for (size_t i = 0; i < f.enumNames.size(); ++i) s += (i ? ", " : "") + f.enumNames[i];
  return s;
}

}  // namespace

// Turns the text of an argument into a Value of the kind the method takes. On false, `out` is left
// as it was. For None the text is ignored, so a caller that wants to refuse a surplus argument has
// to test for it first.
bool scenario_detail::convertArg(ValueKind kind, const std::string& text, Value& out) {
  Value v(text);
  switch (kind) {
    case ValueKind::None: out = Value{}; return true;
    case ValueKind::Int: { int x; if (!detail::valueToInt(v, x)) return false; out = x; return true; }
    case ValueKind::Float: { float x; if (!detail::valueToFloat(v, x)) return false; out = x; return true; }
    case ValueKind::Bool: { bool x; if (!detail::valueToBool(v, x)) return false; out = x; return true; }
    case ValueKind::String: out = text; return true;
    case ValueKind::Object: return false;  // resolved as a reference by the caller
  }
  return false;
}

// Works from the registry alone and needs no scene or engine. It throws at the first mismatch, so
// a scenario with several mistakes reports them one run at a time.
void checkScenarioNames(const Scenario& s) {
  for (const Cmd& c : s.commands) {
    // Throws and so does not return. The code below relies on this: t, f and m are dereferenced
    // right after their null tests.
    auto fail = [&](const std::string& m) { throw ScenarioError(s.file, c.line, m); };
    // Returns the class (null for other forms) and checks the field's use.
    auto check = [&](const ScenarioRef& r, bool fieldRef, const std::string* value) -> const TypeInfo* {
      // The other forms name things in a scene, which cannot be looked up in the registry, so they
      // pass here and are resolved when the command runs.
      if (r.form != Form::Class && r.form != Form::ClassField) return nullptr;
      const TypeInfo* t = Registry::global().find(r.className);
      if (!t) fail("no class named " + q(r.className) + " (in " + q(r.text) + ")");
      if (r.form == Form::Class) return t;
      const FieldInfo* f = t->findField(r.field);
      if (!f) fail("class " + r.className + " has no field " + q(r.field) + " (in " + q(r.text) + ")");
      // A negative index means that the reference gave none.
      if (f->isArray && r.index < 0)
        fail(r.className + "." + r.field + " is an array: give an element, as in " + q(r.text + "[0]"));
      if (!f->isArray && r.index >= 0) fail(r.className + "." + r.field + " is not an array (in " + q(r.text) + ")");
      // With fieldRef the field itself is read or written, so it must be a scalar. Without it the
      // field is a way to reach an object, so it must be a reference.
      if (fieldRef) {
        if (!isScalar(f->kind))
          fail(q(r.text) + " is a " + std::string(fieldKindName(f->kind)) + " field, not an int, float, bool, "
               "string or enum");
        if (value && !fitsField(*f, *value))
          fail(q(*value) + " is not a value of " + r.className + "." + r.field + " (" + fieldKindName(f->kind) +
               (f->kind == FieldKind::Enum ? ": " + enumList(*f) : "") + ")");
      } else if (!isReference(f->kind)) {
        fail(q(r.text) + " is a " + std::string(fieldKindName(f->kind)) +
             " field, not a reference to an object or component");
      }
      return t;
    };
    switch (c.kind) {
      case Cmd::Kind::Press: case Cmd::Kind::Down: case Cmd::Kind::Up: case Cmd::Kind::Goto:
      case Cmd::Kind::Teleport: case Cmd::Kind::Controls: case Cmd::Kind::Show: case Cmd::Kind::Hide:
        check(c.ref, false, nullptr);
        break;
      case Cmd::Kind::SetField:
        check(c.ref, true, &c.value);
        break;
      case Cmd::Kind::Call: {
        const TypeInfo* t = check(c.ref, false, nullptr);
        // For a ClassField reference, t is the class that holds the field, not the class of what
        // the field points to. Looking up the operation in t would test the wrong method table, so
        // the check stops here.
        if (!t || c.ref.form != Form::Class) break;
        const MethodInfo* m = t->findMethod(c.key);
        if (!m) fail("class " + t->name + " has no operation " + q(c.key) + " in its method table");
        if (m->arg == ValueKind::None && c.hasArg)
          fail(t->name + "." + c.key + " takes no argument, got " + q(c.value));
        if (m->arg != ValueKind::None && !c.hasArg)
          fail(t->name + "." + c.key + " needs " + valueKindName(m->arg) + " argument");
        Value v;
        if (c.hasArg && m->arg != ValueKind::Object && !convertArg(m->arg, c.value, v))
          fail("bad argument " + q(c.value) + " for " + t->name + "." + c.key + " (" + valueKindName(m->arg) + ")");
        // An object argument is itself a reference, so it is parsed and put through the same
        // check: a class, or a field that refers to something, passes, and an int field does not.
        if (c.hasArg && m->arg == ValueKind::Object) {
          ScenarioRef r;
          std::string error;
          if (!parseScenarioRef(c.value, r, error)) fail(error);
          check(r, false, nullptr);
        }
        break;
      }
      case Cmd::Kind::WaitFor: case Cmd::Kind::Expect: {
        const Cond& k = c.cond;
        if (k.kind == Cond::Kind::Field) check(k.ref, true, &k.str);
        else if (k.kind != Cond::Kind::Store && k.kind != Cond::Kind::Scene && k.kind != Cond::Kind::TimeScale &&
                 k.kind != Cond::Kind::Traced && k.kind != Cond::Kind::NotTraced)
          check(k.ref, false, nullptr);
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace farm
