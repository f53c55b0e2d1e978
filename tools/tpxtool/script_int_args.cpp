// The integer arguments of calls: each function is run once over symbolic values (constants,
// parameters, variables, arithmetic on them), and a call's argument is then resolved through
// callers and stores on demand.
#include "script_int_args.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace tpxscript {

namespace {

// One symbolic value on the abstract stack.
struct Node {
  enum Kind { Unknown, Const, Slot, Global, Binary } kind = Unknown;
  int64_t value = 0;    // Const: the number; Slot, Global: the slot or variable index
  size_t function = 0;  // Slot: the function whose frame holds it
  char op = 0;          // Binary: + - * / %
  int left = 0, right = 0;
};

constexpr size_t kMaxValues = 64;     // more possible values than this: not worth knowing
constexpr int kResolveBudget = 20000; // steps for one question, so a crafted image cannot spin
constexpr int kMaxDepth = 200;        // values passed on deeper than this: not known

bool Is(const Item& it, const char* name) { return it.kind == Item::Kind::Instruction && !std::strcmp(it.op->name, name); }

int64_t Apply(char op, int64_t l, int64_t r) {
  const int32_t a = int32_t(l), b = int32_t(r);
  switch (op) {
    case '+': return int32_t(uint32_t(a) + uint32_t(b));
    case '-': return int32_t(uint32_t(a) - uint32_t(b));
    case '*': return int32_t(uint32_t(a) * uint32_t(b));
    case '/': return b == 0 || (a == INT32_MIN && b == -1) ? 0 : a / b;  // by zero gives 0
    default: return b == 0 || (a == INT32_MIN && b == -1) ? 0 : a % b;
  }
}

// Adds `from` to `into`; false when the result stops being known.
bool Join(IntValues& into, const IntValues& from) {
  if (!from.known) {
    into = IntValues{};
    return false;
  }
  std::vector<int64_t> merged;
  std::set_union(into.values.begin(), into.values.end(), from.values.begin(), from.values.end(), std::back_inserter(merged));
  into.values = std::move(merged);
  if (into.values.size() > kMaxValues) {
    into = IntValues{};
    return false;
  }
  return true;
}

}  // namespace

struct CallArguments::Impl {
  const Program& p;
  std::vector<Node> nodes;
  std::map<size_t, std::vector<int>> callArgs;          // call item -> argument nodes
  std::map<size_t, std::vector<size_t>> callers;        // function -> its Call items
  std::map<std::pair<size_t, int64_t>, std::vector<int>> slotStores;
  std::map<int64_t, std::vector<int>> globalStores;
  std::vector<size_t> starts;                           // the Enter item of each function
  std::set<size_t> entered;                             // functions the engine may start itself
  std::map<size_t, size_t> functionOfCall;

  // Resolution state of one question.
  mutable std::map<int, IntValues> memo;
  mutable std::set<int> active;
  mutable int budget = 0;
  mutable bool cycled = false;

  explicit Impl(const Program& program) : p(program) {
    nodes.push_back(Node{});  // node 0: unknown
    FindFunctions();
    for (size_t f = 0; f < starts.size(); ++f) Run(f);
  }

  int Add(Node n) {
    nodes.push_back(n);
    return int(nodes.size() - 1);
  }

  int ArgcOfEnter(size_t f) const {
    const Item& e = p.items[starts[f]];
    return e.operands.empty() ? 0 : int(e.operands[0].number);
  }

  void FindFunctions() {
    const std::vector<uint32_t> offsets = ItemOffsets(p);
    std::map<std::string, uint32_t> labels;
    std::map<uint32_t, size_t> functionAtOffset;
    for (size_t i = 0; i < p.items.size(); ++i) {
      if (p.items[i].kind == Item::Kind::Label) labels[p.items[i].label] = offsets[i];
      if (Is(p.items[i], "Enter")) {
        functionAtOffset[offsets[i]] = starts.size();
        starts.push_back(i);
      }
    }
    auto functionAt = [&](const Operand& o) -> size_t {
      int64_t target = o.number;
      if (o.kind == Operand::Kind::Label) {
        auto l = labels.find(o.name);
        if (l == labels.end()) return SIZE_MAX;
        target = l->second;
      }
      auto f = functionAtOffset.find(uint32_t(target));
      return f == functionAtOffset.end() ? SIZE_MAX : f->second;
    };
    // Calls by the script; the entry, exports and every function whose address is taken
    // (threads, handlers) the engine starts with arguments the script does not show.
    for (size_t i = 0; i < p.items.size(); ++i)
      if (Is(p.items[i], "Call") && !p.items[i].operands.empty())
        functionOfCall[i] = functionAt(p.items[i].operands[0]);
    for (const ExportDef& e : p.exports) entered.insert(functionAt(e.target));
    entered.insert(functionAt(p.entry));
    for (const Item& it : p.items)
      if (Is(it, "PushInt") && !it.operands.empty() && it.operands[0].kind == Operand::Kind::Label)
        entered.insert(functionAt(it.operands[0]));
  }

  int SystemArgc(const Item& call) const {
    const Operand& o = call.operands[0];
    if (o.kind == Operand::Kind::Number)
      return o.number >= 0 && o.number < int64_t(p.imports.size()) ? p.imports[size_t(o.number)].argc : -1;
    return SystemFunctionArgc(o.name);
  }

  // Takes the top `argc` values as the arguments of call `item`.
  void TakeArguments(std::vector<int>& stack, size_t item, int argc) {
    std::vector<int> args(size_t(argc > 0 ? argc : 0), 0);
    for (int a = argc - 1; a >= 0 && !stack.empty(); --a) {
      args[size_t(a)] = stack.back();
      stack.pop_back();
    }
    callArgs[item] = std::move(args);
  }

  void Run(size_t f) {
    std::vector<int> stack;
    auto pop = [&] {
      if (stack.empty()) return 0;
      const int v = stack.back();
      stack.pop_back();
      return v;
    };
    const size_t end = f + 1 < starts.size() ? starts[f + 1] : p.items.size();
    for (size_t i = starts[f] + 1; i < end; ++i) {
      const Item& it = p.items[i];
      if (it.kind == Item::Kind::Label) continue;  // compiled code has the same depth at every label
      if (it.kind == Item::Kind::Data) {
        stack.clear();
        continue;
      }
      const std::string name = it.op->name;
      const int64_t operand = it.operands.empty() ? 0 : it.operands[0].number;
      const bool numeric = it.operands.empty() || it.operands[0].kind == Operand::Kind::Number;
      if ((name == "PushInt" || name == "PushShort" || name == "PushByte") && numeric) {
        stack.push_back(Add(Node{Node::Const, operand}));
      } else if (name == "PushLocal") {
        stack.push_back(Add(Node{Node::Slot, operand, f}));
      } else if (name == "PushGlobal") {
        stack.push_back(Add(Node{Node::Global, operand}));
      } else if (name == "StoreLocal") {
        slotStores[{f, operand}].push_back(pop());
      } else if (name == "StoreGlobal") {
        globalStores[operand].push_back(pop());
      } else if (name == "StoreLocalElement" || name == "StoreGlobalElement") {
        pop(), pop();  // the variable now holds an array: no number
        (name == "StoreLocalElement" ? slotStores[{f, operand}] : globalStores[operand]).push_back(0);
      } else if (name == "IndexLocal" || name == "IndexGlobal") {
        pop();
        stack.push_back(0);
      } else if (name == "Dup") {
        stack.push_back(stack.empty() ? 0 : stack.back());
      } else if (name == "Negate") {
        const int v = pop();
        stack.push_back(Add(Node{Node::Binary, 0, 0, '-', Add(Node{Node::Const, 0}), v}));
      } else if (name == "Add" || name == "Sub" || name == "Mul" || name == "Div" || name == "Mod") {
        const int r = pop(), l = pop();
        const char op = name == "Add" ? '+' : name == "Sub" ? '-' : name == "Mul" ? '*' : name == "Div" ? '/' : '%';
        stack.push_back(Add(Node{Node::Binary, 0, 0, op, l, r}));
      } else if (name == "CallSystem" && !it.operands.empty()) {
        const int argc = SystemArgc(it);
        if (argc < 0) {
          stack.clear();
          continue;
        }
        TakeArguments(stack, i, argc);
      } else if (name == "Call" && !it.operands.empty()) {
        const size_t callee = functionOfCall[i];
        if (callee == SIZE_MAX) {
          stack.clear();
          continue;
        }
        callers[callee].push_back(i);
        TakeArguments(stack, i, ArgcOfEnter(callee));
      } else if (name == "ReturnValue" || name == "JumpIfFalse") {
        pop();
      } else if (name == "Return" || name == "Jump" || name == "Nop") {
      } else if (name.rfind("Push", 0) == 0) {
        stack.push_back(0);  // False, True, a float, a string, the result: no number
      } else {
        pop(), pop();  // comparisons, BitTest, And, Or
        stack.push_back(0);
      }
    }
  }

  IntValues JoinAll(const std::vector<int>& sources) const {
    IntValues all{true, {}};
    for (int s : sources)
      if (!Join(all, Resolve(s))) break;
    return all;
  }

  IntValues ResolveSlot(const Node& n) const {
    std::vector<int> sources;
    auto stores = slotStores.find({n.function, n.value});
    if (stores != slotStores.end()) sources = stores->second;
    if (n.value < 0) {  // a parameter: what every caller passes
      if (entered.count(n.function)) return {};
      const int k = int(n.value) + ArgcOfEnter(n.function) + 1;
      auto calls = callers.find(n.function);
      if (k < 0 || calls == callers.end()) return {};
      for (size_t call : calls->second) {
        const std::vector<int>& args = callArgs.at(call);
        if (size_t(k) >= args.size()) return {};  // a slot above the arguments (a crafted image)
        sources.push_back(args[size_t(k)]);
      }
    }
    if (sources.empty()) return {};  // never given a value: False
    return JoinAll(sources);
  }

  IntValues Resolve(int id) const {
    if (--budget < 0 || int(active.size()) > kMaxDepth) return {};
    if (auto m = memo.find(id); m != memo.end()) return m->second;
    if (active.count(id)) {
      cycled = true;
      return {true, {}};  // a value passed around a loop adds nothing new
    }
    const Node& n = nodes[size_t(id)];
    IntValues v;
    active.insert(id);
    const bool cycledBefore = cycled;
    cycled = false;
    switch (n.kind) {
      case Node::Unknown: break;
      case Node::Const: v = {true, {int64_t(int32_t(n.value))}}; break;
      case Node::Slot: v = ResolveSlot(n); break;
      case Node::Global: {
        auto stores = globalStores.find(n.value);
        if (stores != globalStores.end()) v = JoinAll(stores->second);
        break;
      }
      case Node::Binary: {
        const IntValues l = Resolve(n.left), r = Resolve(n.right);
        if (!l.known || !r.known || l.values.size() * r.values.size() > kMaxValues) break;
        std::set<int64_t> out;
        for (int64_t a : l.values)
          for (int64_t b : r.values) out.insert(Apply(n.op, a, b));
        v = {true, std::vector<int64_t>(out.begin(), out.end())};
        break;
      }
    }
    active.erase(id);
    if (!cycled && budget >= 0) memo[id] = v;  // a result seen mid-loop may still grow
    cycled = cycled || cycledBefore;
    return v;
  }
};

CallArguments::CallArguments(const Program& program) : impl_(std::make_unique<Impl>(program)) {}
CallArguments::~CallArguments() = default;

std::vector<size_t> CallArguments::SystemCalls(const std::string& name) const {
  std::vector<size_t> calls;
  for (const auto& [item, args] : impl_->callArgs) {
    const Item& it = impl_->p.items[item];
    if (!Is(it, "CallSystem")) continue;
    const Operand& o = it.operands[0];
    const bool byNumber = o.kind == Operand::Kind::Number && o.number >= 0 && o.number < int64_t(impl_->p.imports.size());
    const std::string callee = byNumber ? FieldName(impl_->p.imports[size_t(o.number)].field) : o.name;
    if (callee == name) calls.push_back(item);
  }
  return calls;
}

IntValues CallArguments::Values(size_t callItem, int argument) const {
  auto call = impl_->callArgs.find(callItem);
  if (call == impl_->callArgs.end() || argument < 0 || size_t(argument) >= call->second.size()) return {};
  impl_->budget = kResolveBudget;
  impl_->cycled = false;
  impl_->memo.clear();
  impl_->active.clear();
  return impl_->Resolve(call->second[size_t(argument)]);
}

}  // namespace tpxscript
