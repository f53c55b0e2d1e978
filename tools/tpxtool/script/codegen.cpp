// Code generation. Every expression leaves exactly one value on the stack; every statement
// leaves the stack as it found it, so a return always finds only the locals above the frame
// header, as the machine's return expects. The generator tracks the stack depth of each
// function to refuse one that could not fit the 256-slot stack.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include "compiler.h"
#include "const_trace.h"
#include "cp932.h"
#include "resource_use.h"
#include "source_lines.h"

namespace tpxscript {

namespace {

// GenFunction checks each function's own frame against this: arguments, header, locals and deepest
// temporaries together.
constexpr int kStackSlots = 256;
constexpr int kMaxArgs = 127;    // Enter's A is a signed byte
constexpr int kMaxLocals = 127;  // Enter's L is a signed byte

// `def` points into the Module given to the Generator, which has to stay alive and unchanged while
// these entries are in use.
struct FunctionInfo {
  const Function* def;
  int argc;
};

// Turns one checked module into one Program. An instance serves for a single Run, which moves the
// program out; Warnings reads a separate list and is meant to be called after it.
class Generator {
 public:
  explicit Generator(const Module& m) : m_(m) {}

  Program Run() {
    // Names of the whole module are gathered before any code is made, so a function can call one
    // that is defined further down and a body can use any global.
    CollectNames();
    const FunctionInfo* main = FindFunction("main");
    if (!main) throw ScriptError(m_.start, "no function main (the entry point)");
    if (main->argc != 0) throw ScriptError(main->def->pos, "main takes no arguments");
    p_.gameVariables = static_cast<int>(m_.globals.size());
    p_.systemVariables = m_.systemVariables;
    p_.screen = m_.screen;
    p_.titleField = m_.title + std::string(1, '\0');
    // A reference by name: the label it needs is placed by GenFunction when main's turn comes.
    p_.entry = Operand::Ref("main", main->def->pos);
    for (const Function& f : m_.functions) GenFunction(f);
    for (const Function& f : m_.functions)
      if (f.exported)
        p_.exports.push_back({f.name + std::string(1, '\0'), static_cast<int>(f.params.size()), Operand::Ref(f.name, f.pos), f.pos});
    // Needs the instructions of all functions in p_.items, so it comes after the last GenFunction
    // and before p_ is moved away.
    TraceIndirectArguments();
    return std::move(p_);
  }

  // The warnings found, each "file:line:col: warning: text", in source order.
  std::vector<std::string> Warnings() const {
    std::vector<std::string> out;
    for (const auto& [pos, text] : warnings_) out.push_back(FormatPos(pos) + ": warning: " + text);
    return out;
  }

 private:
  // ---- what would go wrong at run time -------------------------------------------------------

  struct PosLess {
    bool operator()(const SourcePos& a, const SourcePos& b) const {
      return std::tie(a.file, a.line, a.column) < std::tie(b.file, b.line, b.column);
    }
  };

  // The same text at the same position is kept once. One string can reach the same argument of a
  // function through several calls, and would otherwise be reported for each of them.
  void Warn(const SourcePos& pos, const std::string& text) {
    for (const auto& [p, t] : warnings_)
      if (!PosLess()(p, pos) && !PosLess()(pos, p) && t == text) return;
    warnings_.emplace_back(pos, text);
  }

  // The text of an expression known while compiling: a literal, a constant, or a
  // concatenation of them.
  bool ConstText(const Expr& e, std::string& out, int depth = 0) const {
    // CheckSystemArguments gets here before GenConstant has had a chance to refuse a constant that
    // refers to itself. The cap ends that recursion with "not known", and GenConstant then reports
    // the cycle when the argument is generated.
    if (depth > 64) return false;
    switch (e.kind) {
      case Expr::Kind::String: out = e.bytes; return true;
      case Expr::Kind::Name: {
        int slot;
        auto c = constants_.find(e.text);
        // A local or parameter hides a constant of the same name, and its value is not known while
        // compiling.
        if (FindLocal(e.text, slot) || c == constants_.end()) return false;
        return ConstText(*c->second->value, out, depth + 1);
      }
      case Expr::Kind::Binary: {
        std::string l, r;
        // Only + joins texts: "ab" + "cd" is known as the four bytes abcd. If either side is
        // unknown the whole is, and `out` is left as it was.
        if (e.text != "+" || !ConstText(*e.args[0], l, depth + 1) || !ConstText(*e.args[1], r, depth + 1)) return false;
        out = l + r;
        return true;
      }
      default: return false;
    }
  }

  static std::string Shown(const std::string& cp932) {
    std::string shown(1, '"');  // appended: "\"" + a temporary trips a false -Wrestrict of GCC 12
    shown += Cp932ToUtf8Lossy(cp932);
    shown += '"';
    return shown;
  }

  // The first control character of a text, or -1 (a trail byte of a double-byte character is
  // never one).
  static int ControlCharacter(const std::string& text) {
    // Double-byte characters are stepped over as pairs, because a trail byte can itself lie in the
    // lead range. In 83 83 0A the second 83 belongs to the first, so 0A is examined and returned;
    // taking the second 83 for a lead would skip it.
    for (size_t i = 0; i < text.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
        ++i;
        continue;
      }
      if (c < 0x20 || c == 0x7F) return c;
    }
    return -1;
  }

  // The checks of one string that reaches `function`'s argument k. `constant`: the argument is
  // that text itself, known here (not a value that may reach the call through a variable).
  void CheckText(const std::string& function, int k, const std::string& text, const SourcePos& pos, bool constant) {
    // Added to the warnings of traced strings, whose position is that of the string and may be far
    // from the call.
    const std::string via = constant ? "" : " (it reaches " + function + " through a variable)";
    // `k` counts from 0, so this is the second argument of TextPrint. Sizes below are cp932 bytes
    // without the terminator.
    if (function == "TextPrint" && k == 1) {
      if (const int c = ControlCharacter(text); c >= 0) {
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", c);
        Warn(pos, std::string("the text given to TextPrint holds a control character (") +
                      (c == '\n' ? "\\n, " : c == '\t' ? "\\t, " : c == '\r' ? "\\r, " : "") + code +
                      "), which draws as a box; the line break of a message is ~" + via);
      }
      if (text.size() > 511)
        Warn(pos, "the text given to TextPrint is " + std::to_string(text.size()) +
                      " bytes; TextPrint takes at most 511, the game ends with a fatal error when it prints this" + via);
    }
    if (function == "SaveName" && k == 0 && text.size() > 24) {
      const std::string what = "the save caption " + Shown(text) + " is " + std::to_string(text.size()) +
                               " bytes; a save file keeps 24, the save list cuts it there (also inside a character)";
      // A caption written in the call itself is certain to be cut, so compilation stops. A traced
      // one may belong to a path that does not run, so it gets a warning.
      if (constant) throw ScriptError(pos, what);
      Warn(pos, what + via);
    }
    if (function == "SaveName" && k == 1 && text.size() > 16)
      Warn(pos, "the save comment " + Shown(text) + " is " + std::to_string(text.size()) +
                    " bytes; a save file keeps 16, the save list cuts it there (also inside a character)" + via);
    // Functions without a resource argument at `k` yield null here, and an empty problem means the
    // name passes.
    if (const ResourceArgument* r = FindResourceArgument(function, k))
      if (const std::string problem = ResourceNameProblem(text, r->kind); !problem.empty())
        Warn(pos, function + " " + Shown(text) + ": " + problem + via);
  }

  // Handles the arguments ConstText can work out; the rest are left to TraceIndirectArguments. It
  // has to run while the caller's scopes are in place, since ConstText asks FindLocal whether a
  // local hides a constant.
  void CheckSystemArguments(const Expr& call) {
    for (size_t k = 0; k < call.args.size(); ++k) {
      std::string text;
      if (ConstText(*call.args[k], text)) CheckText(call.text, static_cast<int>(k), text, StartOf(*call.args[k]), true);
    }
  }

  // Where an expression's text begins (a binary expression keeps its operator's position).
  static const SourcePos& StartOf(const Expr& e) {
    // Follows the left operands down: for ("a" + "b") + "c" the result is the position of "a".
    return e.kind == Expr::Kind::Binary ? StartOf(*e.args[0]) : e.pos;
  }

  // Strings that reach a system function through variables, parameters or return values: the
  // same checks, as warnings at the string (the analysis cannot tell which path runs).
  void TraceIndirectArguments() {
    for (const StringConstant& c : TraceStringConstants(p_))
      for (const StringReceiver& r : c.receivers)
        if (!r.direct && !r.concatenated) CheckText(r.function, r.argument, c.text, p_.items[c.item].pos, false);
    // Sorts the warnings made during generation together with the traced ones. The sort is stable,
    // so several warnings at one position stay in the order they were found.
    std::stable_sort(warnings_.begin(), warnings_.end(),
                     [](const auto& a, const auto& b) { return PosLess()(a.first, b.first); });
  }
  // ---- names -------------------------------------------------------------------------------

  void Claim(const std::string& name, const SourcePos& pos, const char* what) {
    // emplace leaves an existing entry alone, so on a clash it->second is still the first
    // declaration. Globals, system names and constants share this table; functions are kept apart
    // in functions_, so a function and a variable may have the same name.
    auto [it, fresh] = topNames_.emplace(name, pos);
    if (!fresh) throw ScriptError(pos, std::string(what) + " '" + name + "' is already declared at " + FormatPos(it->second));
  }

  void CollectNames() {
    if (m_.globals.size() + m_.systemVariables > 32767)
      throw ScriptError(m_.systemVariablesPos.line ? m_.systemVariablesPos : m_.start, "too many variables (at most 32767 in all)");
    for (size_t i = 0; i < m_.globals.size(); ++i) {
      Claim(m_.globals[i].name, m_.globals[i].pos, "name");
      variables_[m_.globals[i].name] = static_cast<int>(i);
    }
    for (const SystemName& s : m_.systemNames) {
      Claim(s.name, s.pos, "name");
      if (s.index < 0 || s.index >= m_.systemVariables)
        throw ScriptError(s.pos, "system variable " + std::to_string(s.index) + " does not exist (there are " +
                                     std::to_string(m_.systemVariables) + ")");
      // System variables are numbered after the globals: with 3 globals, system variable 2 gets
      // index 5. Adding a global therefore shifts the index of each system variable.
      variables_[s.name] = static_cast<int>(m_.globals.size() + s.index);
    }
    for (const Constant& c : m_.constants) {
      Claim(c.name, c.pos, "name");
      constants_[c.name] = &c;
    }
    for (const Function& f : m_.functions) {
      // GenCall looks for a script function first, so without this check a definition could take
      // the place of the system function in all calls.
      if (SystemFunctionArgc(f.name) >= 0) throw ScriptError(f.pos, "'" + f.name + "' is a system function");
      if (functions_.count(f.name))
        throw ScriptError(f.pos, "function '" + f.name + "' is already defined at " + FormatPos(functions_[f.name].def->pos));
      if (static_cast<int>(f.params.size()) > kMaxArgs)
        throw ScriptError(f.pos, "too many arguments (at most 127)");
      functions_[f.name] = {&f, static_cast<int>(f.params.size())};
    }
  }

  const FunctionInfo* FindFunction(const std::string& name) const {
    auto it = functions_.find(name);
    return it == functions_.end() ? nullptr : &it->second;
  }

  // A variable as the machine addresses it: a frame slot (local) or a variable index (global).
  struct VarRef {
    bool local;
    int index;
  };

  // Searches from the innermost scope outwards. `slot` is written only when the name is found.
  bool FindLocal(const std::string& name, int& slot) const {
    for (auto scope = scopes_.rbegin(); scope != scopes_.rend(); ++scope) {
      auto it = scope->find(name);
      if (it != scope->end()) {
        slot = it->second;
        return true;
      }
    }
    return false;
  }

  // A local hides a global of the same name. The lookups after the first two merely choose a more
  // helpful error.
  VarRef Variable(const std::string& name, const SourcePos& pos) const {
    int slot;
    if (FindLocal(name, slot)) return {true, slot};
    auto g = variables_.find(name);
    if (g != variables_.end()) return {false, g->second};
    if (constants_.count(name)) throw ScriptError(pos, "'" + name + "' is a constant, not a variable");
    if (functions_.count(name)) throw ScriptError(pos, "'" + name + "' is a function (write &" + name + " for its offset)");
    throw ScriptError(pos, "unknown variable '" + name + "'");
  }

  // ---- emission and stack depth ------------------------------------------------------------

  void Emit(const char* op, std::vector<Operand> operands, const SourcePos& pos, int depthChange) {
    p_.Emit(op, std::move(operands), pos);
    depth_ += depthChange;
    if (depth_ > maxDepth_) maxDepth_ = depth_;
  }
  void Emit(const char* op, const SourcePos& pos, int depthChange) { Emit(op, {}, pos, depthChange); }

  // The counter runs on through the whole module and is not reset by GenFunction, because the
  // labels of all functions go into the same Program.
  std::string NewLabel() { return ".L" + std::to_string(++labelCount_); }
  void Place(const std::string& label) { p_.Label(label); }

  // Takes the shortest push that holds the value: 127 goes out as PushByte, 128 as PushShort,
  // 40000 as PushInt. A negative literal arrives already negated, so -2147483648 passes while
  // 2147483648 is refused.
  void PushInt(int64_t v, const SourcePos& pos) {
    if (v < -2147483648LL || v > 2147483647LL) throw ScriptError(pos, "integer " + std::to_string(v) + " does not fit 32 bits");
    const char* op = v >= -128 && v <= 127 ? "PushByte" : v >= -32768 && v <= 32767 ? "PushShort" : "PushInt";
    Emit(op, {Operand::Num(v, pos)}, pos, 1);
  }

  // The operand carries the bit pattern of the 32-bit float, not its numeric value: 1.5 becomes
  // 0x3FC00000.
  void PushFloat(const std::string& text, const SourcePos& pos) {
    float f = std::strtof(text.c_str(), nullptr);
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    Emit("PushFloat", {Operand::Num(bits, pos)}, pos, 1);
  }

  void PushString(const std::string& bytes, const SourcePos& pos) {
    // The terminator is added after the check, so the operand is at most 255 bytes. The limit is
    // for one literal; pieces joined with + are pushed separately and added at run time.
    if (bytes.size() > 254)
      throw ScriptError(pos, "string of " + std::to_string(bytes.size()) + " bytes in cp932 is longer than 254 bytes");
    Emit("PushString", {Operand::Str(bytes + std::string(1, '\0'), pos)}, pos, 1);
  }

  void Load(const VarRef& v, const SourcePos& pos) {
    Emit(v.local ? "PushLocal" : "PushGlobal", {Operand::Num(v.index, pos)}, pos, 1);
  }
  void Store(const VarRef& v, const SourcePos& pos) {
    Emit(v.local ? "StoreLocal" : "StoreGlobal", {Operand::Num(v.index, pos)}, pos, -1);
  }

  // ---- expressions -------------------------------------------------------------------------

  void GenConstant(const Constant& c) {
    if (!constantsInProgress_.insert(c.name).second) throw ScriptError(c.pos, "constant '" + c.name + "' refers to itself");
    const Expr& e = *c.value;
    switch (e.kind) {
      case Expr::Kind::Int:
      case Expr::Kind::Float:
      case Expr::Kind::String:
      case Expr::Kind::True:
      case Expr::Kind::False: Gen(e, true); break;
      case Expr::Kind::Name:
        if (!constants_.count(e.text)) throw ScriptError(e.pos, "a constant's value is a literal or another constant");
        GenConstant(*constants_.at(e.text));
        break;
      default: throw ScriptError(e.pos, "a constant's value is a literal or another constant");
    }
    constantsInProgress_.erase(c.name);
  }

  // A call: script functions by Call, system functions by CallSystem; the result is pushed
  // only when the value is used.
  void GenCall(const Expr& e, bool wanted) {
    const FunctionInfo* f = FindFunction(e.text);
    int argc = f ? f->argc : SystemFunctionArgc(e.text);
    if (argc < 0) throw ScriptError(e.pos, "unknown function '" + e.text + "'");
    if (static_cast<int>(e.args.size()) != argc)
      throw ScriptError(e.pos, "function '" + e.text + "' takes " + std::to_string(argc) + " argument" +
                                   (argc == 1 ? "" : "s") + ", " + std::to_string(e.args.size()) + " given");
    if (!f) CheckSystemArguments(e);
    // Arguments are evaluated left to right, so the last one ends up on top, which is the order
    // GenFunction assumes when it gives the parameters their slots.
    for (const ExprPtr& a : e.args) Gen(*a, true);
    if (f) {
      Emit("Call", {Operand::Ref(e.text, e.pos)}, e.pos, 0);
      if (depth_ + 1 > maxDepth_) maxDepth_ = depth_ + 1;  // Call writes the header slot at sp
    } else {
      Emit("CallSystem", {Operand::Ref(e.text, e.pos)}, e.pos, 0);
    }
    // The arguments are gone once the call returns. They are taken off here and not in Emit, so
    // that the peak includes them: f(a, b) from an empty stack reaches 2, or 3 with the header of
    // a script function, then falls to 0, and PushResult makes it 1. An unused result was not
    // pushed, so there is nothing to drop.
    depth_ -= argc;
    if (wanted) Emit("PushResult", e.pos, 1);
  }

  // Both operands are evaluated in all cases, for && and || too: there is no short circuit, and a
  // call on the right runs even when the left side already decides the result.
  void GenBinary(const Expr& e) {
    static const std::map<std::string, const char*> kOps = {
        {"+", "Add"},     {"-", "Sub"},          {"*", "Mul"},  {"/", "Div"},       {"%", "Mod"},
        {"&&", "And"},    {"||", "Or"},          {"==", "Equal"}, {"!=", "NotEqual"}, {">", "Greater"},
        {">=", "GreaterEqual"}, {"<", "Less"}, {"<=", "LessEqual"}};
    Gen(*e.args[0], true);
    Gen(*e.args[1], true);
    Emit(kOps.at(e.text), e.pos, -1);
  }

  // `wanted` is false just for an expression statement. Refusing all but calls there keeps the
  // statement from leaving a value on the stack.
  void Gen(const Expr& e, bool wanted) {
    if (!wanted && e.kind != Expr::Kind::Call)
      throw ScriptError(e.pos, "this expression does nothing: only a call can stand alone as a statement");
    switch (e.kind) {
      case Expr::Kind::Int: PushInt(e.intValue, e.pos); return;
      case Expr::Kind::Float: PushFloat(e.text, e.pos); return;
      case Expr::Kind::String: PushString(e.bytes, e.pos); return;
      case Expr::Kind::True: Emit("PushTrue", e.pos, 1); return;
      case Expr::Kind::False: Emit("PushFalse", e.pos, 1); return;
      case Expr::Kind::Name:
        // The same rule as in ConstText: a local comes before a constant. What remains is a
        // variable, or a name for which Variable throws.
        if (int slot; !FindLocal(e.text, slot) && constants_.count(e.text)) {
          GenConstant(*constants_.at(e.text));
          return;
        }
        Load(Variable(e.text, e.pos), e.pos);
        return;
      case Expr::Kind::Index: {
        VarRef v = Variable(e.text, e.pos);
        Gen(*e.args[0], true);
        // The key is replaced by the element it selects, so the depth stays the same.
        Emit(v.local ? "IndexLocal" : "IndexGlobal", {Operand::Num(v.index, e.pos)}, e.pos, 0);
        return;
      }
      case Expr::Kind::Call: GenCall(e, wanted); return;
      case Expr::Kind::AddrOf:
        if (!FindFunction(e.text)) {
          if (SystemFunctionArgc(e.text) >= 0) throw ScriptError(e.pos, "'" + e.text + "' is a system function: it has no code offset");
          throw ScriptError(e.pos, "unknown function '" + e.text + "'");
        }
        // A code offset always takes the 32-bit push, so it stays valid when code moves.
        Emit("PushInt", {Operand::Ref(e.text, e.pos)}, e.pos, 1);
        return;
      case Expr::Kind::Unary:
        Gen(*e.args[0], true);
        if (e.text == "-") {
          Emit("Negate", e.pos, 0);
        } else {
          // The machine has no Not: x == false is True exactly when x is False.
          Emit("PushFalse", e.pos, 1);
          Emit("Equal", e.pos, -1);
        }
        return;
      case Expr::Kind::Binary: GenBinary(e); return;
      case Expr::Kind::BitTest:
        Gen(*e.args[0], true);
        Gen(*e.args[1], true);
        Emit("BitTest", e.pos, -1);
        return;
    }
  }

  // ---- statements --------------------------------------------------------------------------

  struct Loop {
    std::string breakLabel, continueLabel;
  };

  // Null for a plain "=", which tells the callers that the old value is not needed.
  static const char* CompoundOp(const std::string& op) {
    if (op == "+=") return "Add";
    if (op == "-=") return "Sub";
    if (op == "*=") return "Mul";
    if (op == "/=") return "Div";
    if (op == "%=") return "Mod";
    return nullptr;
  }

  void GenAssign(const Stmt& s) {
    VarRef v = Variable(s.name, s.pos);
    if (const char* op = CompoundOp(s.op)) {
      // The old value is pushed before the right side runs. x -= 2 becomes push x, push 2, Sub,
      // store x; the order matters for Sub, Div and Mod, and also when a call on the right changes
      // x.
      Load(v, s.pos);
      Gen(*s.value, true);
      Emit(op, s.pos, -1);
    } else {
      Gen(*s.value, true);
    }
    Store(v, s.pos);
  }

  // For a[k] += v the stack goes: k; k k; k old; k old v; k new; then the store takes both. The
  // key expression is evaluated once, so a call inside it runs once.
  void GenAssignIndex(const Stmt& s) {
    VarRef v = Variable(s.name, s.pos);
    Gen(*s.index, true);
    if (const char* op = CompoundOp(s.op)) {
      Emit("Dup", s.pos, 1);  // the key once for reading, once for storing
      Emit(v.local ? "IndexLocal" : "IndexGlobal", {Operand::Num(v.index, s.pos)}, s.pos, 0);
      Gen(*s.value, true);
      Emit(op, s.pos, -1);
    } else {
      Gen(*s.value, true);
    }
    Emit(v.local ? "StoreLocalElement" : "StoreGlobalElement", {Operand::Num(v.index, s.pos)}, s.pos, -2);
  }

  void GenVar(const Stmt& s) {
    // All open scopes are searched, the parameters' included, so a local cannot hide another local
    // or a parameter. It can hide a global, and blocks side by side can use the same name.
    for (auto scope = scopes_.rbegin(); scope != scopes_.rend(); ++scope)
      if (scope->count(s.name)) throw ScriptError(s.pos, "local '" + s.name + "' is already declared");
    if (locals_ >= kMaxLocals)
      throw ScriptError(s.pos, "too many locals in one function (at most 127)");
    // Slots are not given back when a scope ends: two blocks in a row that each declare i take
    // slots 0 and 1. The limit of 127 thus counts all the declarations in the function.
    int slot = locals_++;
    if (s.value) {
      Gen(*s.value, true);
    } else if (!loops_.empty()) {
      Emit("PushFalse", s.pos, 1);  // a fresh false on every pass, not the previous pass's value
    }
    // Because the name is entered after the value is generated, var x = x reads the global or
    // constant x.
    scopes_.back()[s.name] = slot;  // visible after its own initializer
    // The condition has to match the branches above that push a value; otherwise the store would
    // take something that is not there, or leave a value behind.
    if (s.value || !loops_.empty()) Emit("StoreLocal", {Operand::Num(slot, s.pos)}, s.pos, -1);
  }

  // Both branches leave the depth as it was, so counting straight through the code gives the right
  // depth at either label. Without an else, `end` is neither placed nor referred to.
  void GenIf(const Stmt& s) {
    std::string otherwise = NewLabel(), end = NewLabel();
    Gen(*s.value, true);
    Emit("JumpIfFalse", {Operand::Ref(otherwise)}, s.pos, -1);
    GenScoped(*s.then);
    if (s.otherwise) {
      Emit("Jump", {Operand::Ref(end)}, s.pos, 0);
      Place(otherwise);
      GenScoped(*s.otherwise);
      Place(end);
    } else {
      Place(otherwise);
    }
  }

  void GenLoop(const Stmt& s) {
    bool isFor = s.kind == Stmt::Kind::For;
    scopes_.emplace_back();  // a for's init variable lives in the loop
    // The first clause runs once, before the top label and before this loop is entered in loops_.
    if (isFor && s.body[0]) GenStmt(*s.body[0]);
    std::string top = NewLabel(), next = NewLabel(), end = NewLabel();
    Place(top);
    // Without a condition there is no exit test, and the loop ends by a break or return in its
    // body.
    if (s.value) {
      Gen(*s.value, true);
      Emit("JumpIfFalse", {Operand::Ref(end)}, s.pos, -1);
    }
    // In a for loop continue goes to `next`, so the step still runs; in a while loop it goes
    // straight back to the condition.
    loops_.push_back({end, isFor ? next : top});
    GenScoped(*s.then);
    loops_.pop_back();
    if (isFor) {
      Place(next);
      if (s.body[1]) GenStmt(*s.body[1]);
    }
    Emit("Jump", {Operand::Ref(top)}, s.pos, 0);
    Place(end);
    scopes_.pop_back();
  }

  // Gives a branch or loop body its own scope even when it is a single statement without a block,
  // so a variable declared there is not visible afterwards.
  void GenScoped(const Stmt& s) {
    scopes_.emplace_back();
    GenStmt(s);
    scopes_.pop_back();
  }

  void GenStmt(const Stmt& s) {
    switch (s.kind) {
      case Stmt::Kind::Block:
        // A block marked "var" opens no scope: what it declares stays visible to the statements
        // that follow it.
        if (s.name == "var") {
          for (const StmtPtr& v : s.body) GenStmt(*v);
        } else {
          scopes_.emplace_back();
          for (const StmtPtr& c : s.body) GenStmt(*c);
          scopes_.pop_back();
        }
        return;
      case Stmt::Kind::Var: GenVar(s); return;
      case Stmt::Kind::Assign: GenAssign(s); return;
      case Stmt::Kind::AssignIndex: GenAssignIndex(s); return;
      case Stmt::Kind::If: GenIf(s); return;
      case Stmt::Kind::While:
      case Stmt::Kind::For: GenLoop(s); return;
      case Stmt::Kind::Break:
      case Stmt::Kind::Continue:
        if (loops_.empty()) throw ScriptError(s.pos, std::string(s.kind == Stmt::Kind::Break ? "break" : "continue") + " outside a loop");
        // A plain jump is enough: no temporaries are on the stack between statements, and locals
        // keep their slots for the whole function.
        Emit("Jump", {Operand::Ref(s.kind == Stmt::Kind::Break ? loops_.back().breakLabel : loops_.back().continueLabel)}, s.pos, 0);
        return;
      case Stmt::Kind::Return:
        if (s.value) {
          Gen(*s.value, true);
          Emit("ReturnValue", s.pos, -1);
        } else {
          Emit("Return", s.pos, 0);
        }
        return;
      case Stmt::Kind::Expression: Gen(*s.value, false); return;
    }
  }

  // Looks at the last top-level statement alone. A body ending in an if whose branches both return
  // still gets a closing Return, which costs one instruction.
  static bool EndsInReturn(const Stmt& body) {
    return !body.body.empty() && body.body.back()->kind == Stmt::Kind::Return;
  }

  void GenFunction(const Function& f) {
    // Scope 0 is for the parameters. The per-function state is cleared here; the label counter,
    // the names and the warnings carry on.
    scopes_.assign(1, {});
    loops_.clear();
    locals_ = 0;
    depth_ = maxDepth_ = 0;
    int argc = static_cast<int>(f.params.size());
    for (int j = 0; j < argc; ++j) {
      if (scopes_[0].count(f.params[j].name)) throw ScriptError(f.params[j].pos, "parameter '" + f.params[j].name + "' is given twice");
      // With two parameters the slots are -3 and -2. Slot -1 is the frame header, and locals start
      // at 0.
      scopes_[0][f.params[j].name] = j - argc - 1;  // argument j+1 of A lies at fp + (j+1) − A − 2
    }
    p_.Label(f.name, f.pos);
    p_.Emit("Enter", {Operand::Num(argc), Operand::Num(0)}, f.pos);
    // The number of locals is known only after the body is generated, so Enter goes out with 0 and
    // is patched below. An index is kept because a reference might not survive the growth of
    // p_.items.
    size_t enter = p_.items.size() - 1;
    // Comes after Enter and before the body, while scope 0 is still empty, so names in the
    // initializers cannot meet a local of main. Their temporaries count towards main's depth.
    if (f.name == "main") GenGlobalInitializers();
    scopes_.emplace_back();  // the body's own block shares the parameters' frame
    for (const StmtPtr& s : f.body->body) GenStmt(*s);
    scopes_.pop_back();
    if (!EndsInReturn(*f.body)) Emit("Return", f.pos, 0);
    p_.items[enter].operands[1] = Operand::Num(locals_);
    // For example 2 arguments, the header, 3 locals and a peak of 4 temporaries make 10 slots. The
    // frames of called functions are not included, apart from the header slot GenCall allows for.
    int slots = argc + 1 + locals_ + maxDepth_;
    if (slots > kStackSlots)
      throw ScriptError(f.pos, "function '" + f.name + "' needs " + std::to_string(slots) +
                                   " stack slots (arguments, frame header, locals and temporaries); the stack has 256");
  }

  // Globals with an initial value get it when main starts, in declaration order.
  void GenGlobalInitializers() {
    // An initializer can be any expression. It may use globals declared above it; those below have
    // not yet received their initial values.
    for (size_t i = 0; i < m_.globals.size(); ++i) {
      const Global& g = m_.globals[i];
      if (!g.init) continue;
      Gen(*g.init, true);
      Store({false, static_cast<int>(i)}, g.pos);
    }
  }

  // Held by reference, and constants_ and functions_ point into it, so the module must outlive the
  // generator.
  const Module& m_;
  Program p_;
  std::map<std::string, SourcePos> topNames_;
  std::map<std::string, int> variables_;
  std::map<std::string, const Constant*> constants_;
  std::set<std::string> constantsInProgress_;
  std::map<std::string, FunctionInfo> functions_;
  // Name to frame slot: the parameters first, then one map for each open scope.
  std::vector<std::map<std::string, int>> scopes_;
  std::vector<Loop> loops_;
  int locals_ = 0;
  // Temporaries now on the stack, and their peak in the current function.
  int depth_ = 0, maxDepth_ = 0;
  int labelCount_ = 0;
  std::vector<std::pair<SourcePos, std::string>> warnings_;
};

}  // namespace

// Warnings are dropped in this form; errors are still thrown.
Program GenerateProgram(const Module& module) { return Generator(module).Run(); }

Program GenerateProgram(const Module& module, std::vector<std::string>& warnings) {
  Generator g(module);
  Program p = g.Run();
  // Replaces whatever the caller's list held. If Run throws, the list is left untouched.
  warnings = g.Warnings();
  return p;
}

std::string CompileSource(const std::string& source, const std::string& fileName, const SourceReader& read) {
  Module m = ParseModule(source, fileName, read);
  Program p = GenerateProgram(m);
  return Encode(p);
}

CompiledScript CompileScript(const std::string& source, const std::string& fileName, const SourceReader& read) {
  Module m = ParseModule(source, fileName, read);
  CompiledScript out;
  Program p = GenerateProgram(m, out.warnings);
  out.image = Encode(p);
  // Takes the encoded image as well as the program, so it has to follow Encode.
  out.lines = BuildLineTable(p, out.image);
  return out;
}

}  // namespace tpxscript
