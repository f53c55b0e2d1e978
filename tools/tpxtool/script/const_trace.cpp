// The string-constant trace: an abstract run of every function over sets of string constants,
// repeated until no variable, parameter or return value learns a new constant.
#include "const_trace.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

namespace tpxscript {

namespace {

// One constant on its way: the constant's number, and how it travelled.
constexpr uint32_t kViaVariable = 1;  // through a store (variable, parameter, return value)
constexpr uint32_t kViaConcat = 2;    // as a part of a concatenation
constexpr uint32_t kNotFirst = 4;     // ... and not its first part
constexpr uint32_t kFlagBits = 3;
using Flow = uint32_t;                // constant << kFlagBits | flags
using Flows = std::vector<Flow>;      // sorted, unique

Flow MakeFlow(uint32_t constant, uint32_t flags) { return constant << kFlagBits | flags; }
uint32_t ConstantOf(Flow f) { return f >> kFlagBits; }
uint32_t FlagsOf(Flow f) { return f & ((1u << kFlagBits) - 1); }

// Adds `from` (with extra flags) to `into`; true when `into` grew.
bool Merge(Flows& into, const Flows& from, uint32_t addFlags = 0) {
  bool grew = false;
  for (Flow f : from) {
    Flow g = f | addFlags;
    auto at = std::lower_bound(into.begin(), into.end(), g);
    if (at == into.end() || *at != g) {
      into.insert(at, g);
      grew = true;
    }
  }
  return grew;
}

bool Is(const Item& it, const char* name) {
  return it.kind == Item::Kind::Instruction && !std::strcmp(it.op->name, name);
}

class Tracer {
 public:
  explicit Tracer(const Program& p) : p_(p), offsets_(ItemOffsets(p)) {}

  std::vector<StringConstant> Run() {
    FindFunctionsAndConstants();
    // Every pass only adds; the cap keeps a crafted image from spinning (real scripts settle
    // in a few passes: one per level of calls a constant passes through).
    for (int pass = 0; pass < 64; ++pass) {
      grew_ = false;
      for (size_t f = 0; f < starts_.size(); ++f) RunFunction(f);
      if (!grew_) break;
    }
    for (const auto& [constant, call, argument, flags] : uses_) {
      StringReceiver r;
      r.callItem = call;
      r.callOffset = offsets_[call];
      r.function = CalleeName(p_.items[call]);
      r.argument = argument;
      r.direct = !(flags & kViaVariable);
      r.concatenated = flags & kViaConcat;
      r.prefix = r.concatenated && !(flags & kNotFirst);
      constants_[constant].receivers.push_back(r);
    }
    for (StringConstant& c : constants_)
      std::stable_sort(c.receivers.begin(), c.receivers.end(),
                       [](const StringReceiver& a, const StringReceiver& b) { return a.callItem < b.callItem; });
    return std::move(constants_);
  }

 private:
  // A function begins at each Enter and runs to the next one.
  void FindFunctionsAndConstants() {
    std::map<std::string, size_t> labelItems;
    std::string label;
    for (size_t i = 0; i < p_.items.size(); ++i) {
      const Item& it = p_.items[i];
      if (it.kind == Item::Kind::Label) {
        labelItems[it.label] = i;
        label = it.label;
        continue;
      }
      if (Is(it, "Enter")) {
        starts_.push_back(i);
        functionNames_.push_back(label);
        enterAt_[offsets_[i]] = i;
      }
      if (Is(it, "PushString") && !it.operands.empty()) {
        StringConstant c;
        c.item = i;
        c.offset = offsets_[i];
        c.textOffset = offsets_[i] + 2;  // after the opcode and the length byte
        const std::string& bytes = it.operands[0].bytes;
        c.text = bytes.substr(0, bytes.find('\0'));
        c.function = functionNames_.empty() ? std::string() : functionNames_.back();
        constantOfItem_[i] = static_cast<uint32_t>(constants_.size());
        constants_.push_back(std::move(c));
      }
      if (it.kind == Item::Kind::Instruction) label.clear();
    }
    for (const auto& [name, item] : labelItems) labelOffset_[name] = offsets_[item];
  }

  // The Enter item a Call operand leads to, or SIZE_MAX.
  size_t CallTarget(const Operand& o) const {
    int64_t target = o.number;
    if (o.kind == Operand::Kind::Label) {
      auto l = labelOffset_.find(o.name);
      if (l == labelOffset_.end()) return SIZE_MAX;
      target = l->second;
    }
    auto e = enterAt_.find(static_cast<uint32_t>(target));
    return e == enterAt_.end() ? SIZE_MAX : e->second;
  }

  std::string CalleeName(const Item& call) const {
    const Operand& o = call.operands[0];
    if (o.kind == Operand::Kind::Label) return o.name;
    if (o.number >= 0 && o.number < static_cast<int64_t>(p_.imports.size()))
      return FieldName(p_.imports[static_cast<size_t>(o.number)].field);
    return std::string();
  }

  int SystemArgc(const Item& call) const {
    const Operand& o = call.operands[0];
    if (o.kind == Operand::Kind::Number && o.number >= 0 && o.number < static_cast<int64_t>(p_.imports.size()))
      return p_.imports[static_cast<size_t>(o.number)].argc;
    return SystemFunctionArgc(CalleeName(call));
  }

  static int EnterArgs(const Item& enter) {
    return enter.operands.empty() ? 0 : static_cast<int>(enter.operands[0].number);
  }

  // ---- the abstract stack -------------------------------------------------------------------

  Flows Pop() {
    if (stack_.empty()) return {};
    Flows v = std::move(stack_.back());
    stack_.pop_back();
    return v;
  }
  void Push(Flows v = {}) { stack_.push_back(std::move(v)); }
  void Drop(int n) {
    for (int k = 0; k < n; ++k) Pop();
  }

  // A store keeps what passed whole; a concatenation stored away is another text, no longer
  // this constant.
  void Store(Flows& into, const Flows& value) {
    Flows whole;
    for (Flow f : value)
      if (!(FlagsOf(f) & kViaConcat)) whole.push_back(f);
    if (Merge(into, whole, kViaVariable)) grew_ = true;
  }

  Flows& Local(size_t function, int64_t slot) { return locals_[{function, slot}]; }

  void CallSystem(size_t item) {
    const int argc = SystemArgc(p_.items[item]);
    if (argc < 0) {
      stack_.clear();
      return;
    }
    const size_t depth = stack_.size();
    for (int k = 0; k < argc; ++k) {
      const size_t slot = depth + static_cast<size_t>(k);
      if (slot < static_cast<size_t>(argc)) continue;  // below the stack: unknown
      for (Flow f : stack_[slot - static_cast<size_t>(argc)]) uses_.insert({ConstantOf(f), item, k, FlagsOf(f)});
    }
    Drop(argc);
    result_.clear();
  }

  void Call(size_t item) {
    const size_t target = CallTarget(p_.items[item].operands[0]);
    if (target == SIZE_MAX) {
      stack_.clear();
      result_.clear();
      return;
    }
    const size_t callee = static_cast<size_t>(std::find(starts_.begin(), starts_.end(), target) - starts_.begin());
    const int argc = EnterArgs(p_.items[target]);
    const size_t depth = stack_.size();
    for (int k = 0; k < argc; ++k) {
      const size_t slot = depth + static_cast<size_t>(k);
      if (slot < static_cast<size_t>(argc)) continue;
      Store(Local(callee, k - argc - 1), stack_[slot - static_cast<size_t>(argc)]);
    }
    Drop(argc);
    result_ = returns_[callee];
  }

  void RunFunction(size_t f) {
    stack_.clear();
    result_.clear();
    const size_t end = f + 1 < starts_.size() ? starts_[f + 1] : p_.items.size();
    for (size_t i = starts_[f] + 1; i < end; ++i) Step(f, i);
  }

  void Step(size_t f, size_t i) {
    const Item& it = p_.items[i];
    if (it.kind == Item::Kind::Label) return;
    if (it.kind == Item::Kind::Data) {
      stack_.clear();
      return;
    }
    const std::string name = it.op->name;
    const int64_t operand = it.operands.empty() ? 0 : it.operands[0].number;
    if (name == "PushString") {
      Push({MakeFlow(constantOfItem_.at(i), 0)});
    } else if (name == "PushGlobal") {
      Flows v;
      Merge(v, globals_[operand]);
      Push(std::move(v));
    } else if (name == "PushLocal") {
      Flows v;
      Merge(v, Local(f, operand));
      Push(std::move(v));
    } else if (name == "IndexGlobal" || name == "IndexLocal") {
      Pop();
      Flows v;
      Merge(v, name == "IndexGlobal" ? globals_[operand] : Local(f, operand));
      Push(std::move(v));
    } else if (name == "StoreGlobal" || name == "StoreLocal") {
      Flows v = Pop();
      Store(name == "StoreGlobal" ? globals_[operand] : Local(f, operand), v);
    } else if (name == "StoreGlobalElement" || name == "StoreLocalElement") {
      Flows v = Pop();
      Pop();
      Store(name == "StoreGlobalElement" ? globals_[operand] : Local(f, operand), v);
    } else if (name == "Dup") {
      Flows v = stack_.empty() ? Flows() : stack_.back();
      Push(std::move(v));
    } else if (name == "PushResult") {
      Push(result_);
      result_.clear();
    } else if (name == "Add") {
      Flows r = Pop(), l = Pop();
      Flows v;
      Merge(v, l, kViaConcat);
      Merge(v, r, kViaConcat | kNotFirst);
      Push(std::move(v));
    } else if (name == "ReturnValue") {
      Store(returns_[static_cast<size_t>(f)], Pop());
    } else if (name == "CallSystem") {
      CallSystem(i);
    } else if (name == "Call") {
      Call(i);
    } else if (name == "JumpIfFalse") {
      Pop();
    } else if (name == "Negate") {
      Pop();
      Push();
    } else if (name.rfind("Push", 0) == 0) {
      Push();  // a number or a boolean
    } else if (name == "Return" || name == "Jump" || name == "Nop") {
      // the stack is left alone: compiled code has the same depth at every label
    } else {
      Drop(2);  // the two-operand instructions: arithmetic, comparisons, BitTest, And, Or
      Push();
    }
  }

  const Program& p_;
  std::vector<uint32_t> offsets_;
  std::vector<size_t> starts_;             // the Enter item of each function
  std::vector<std::string> functionNames_;
  std::map<uint32_t, size_t> enterAt_;     // offset → Enter item
  std::map<std::string, uint32_t> labelOffset_;
  std::map<size_t, uint32_t> constantOfItem_;
  std::vector<StringConstant> constants_;

  std::map<int64_t, Flows> globals_;
  std::map<std::pair<size_t, int64_t>, Flows> locals_;
  std::map<size_t, Flows> returns_;
  std::set<std::tuple<uint32_t, size_t, int, uint32_t>> uses_;  // constant, call, argument, flags
  std::vector<Flows> stack_;
  Flows result_;
  bool grew_ = false;
};

}  // namespace

std::vector<StringConstant> TraceStringConstants(const Program& program) { return Tracer(program).Run(); }

std::string ReceiverNames(const StringConstant& constant) {
  std::vector<std::string> names;
  for (const StringReceiver& r : constant.receivers)
    if (!r.function.empty() && std::find(names.begin(), names.end(), r.function) == names.end())
      names.push_back(r.function);
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

bool ReachesArgument(const StringConstant& constant, const char* function, int argument) {
  for (const StringReceiver& r : constant.receivers)
    if (r.argument == argument && r.function == function) return true;
  return false;
}

}  // namespace tpxscript
