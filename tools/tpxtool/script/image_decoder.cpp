// Decoding an image into a Program. The code area (offset 4 up to the header) is swept from
// its start; every offset something points at — the entry point, the exports, jump and call
// targets, the label pushed for ThreadStart — is forced to be an item boundary, so a byte run
// that would decode across such a point is kept as data instead. The sweep repeats until the
// set of forced boundaries stops growing.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "disassembler.h"

namespace tpxscript {

namespace {

// Bounds-checked little-endian reads. Each read takes its cursor by reference and moves it past
// what it read, so the order of calls is the order of the fields. Both strings are held by
// reference and must outlive the reader.
class Reader {
 public:
  Reader(const std::string& bytes, const std::string& file) : b_(bytes), file_(file) {}
  uint32_t U8(size_t& at) { return Take(at, 1); }
  int S8(size_t& at) { return static_cast<int8_t>(Take(at, 1)); }
  int S16(size_t& at) { return static_cast<int16_t>(Take(at, 2)); }
  uint32_t U32(size_t& at) { return Take(at, 4); }
  std::string Bytes(size_t& at, size_t n) {
    Need(at, n);
    std::string s = b_.substr(at, n);
    at += n;
    return s;
  }
  [[noreturn]] void Fail(const std::string& why) const {
    throw ScriptError(file_ + ": not a well-formed script image: " + why);
  }

 private:
  void Need(size_t at, size_t n) const {
    // The cursor is compared with the size first, since the unsigned subtraction would wrap around
    // if it lay beyond the end.
    if (at > b_.size() || b_.size() - at < n) Fail("the header or its tables run past the end of the file");
  }
  uint32_t Take(size_t& at, size_t n) {
    Need(at, n);
    uint32_t v = 0;
    for (size_t k = 0; k < n; ++k) v |= static_cast<uint32_t>(static_cast<unsigned char>(b_[at + k])) << (8 * k);
    at += n;
    return v;
  }
  const std::string& b_;
  const std::string& file_;
};

// One swept piece of code: an instruction, or a single byte that did not decode. For a string
// operand, values holds its length and str its bytes.
struct Decoded {
  uint32_t offset = 0;
  uint32_t length = 1;
  const OpInfo* op = nullptr;  // nullptr: one data byte
  int64_t values[2] = {0, 0};
  std::string str;
};

bool IsPushInt(const Decoded& d) {
  return d.op && (!std::strcmp(d.op->name, "PushByte") || !std::strcmp(d.op->name, "PushShort") ||
                  !std::strcmp(d.op->name, "PushInt"));
}

class Decoder {
 public:
  Decoder(const std::string& image, Program& p) : img_(image), p_(p) {}

  void Run(uint32_t codeEnd) {
    end_ = codeEnd;
    if (p_.entry.number >= 4 && p_.entry.number < end_) forced_.insert(static_cast<uint32_t>(p_.entry.number));
    for (const ExportDef& ex : p_.exports)
      if (ex.target.number >= 4 && ex.target.number < end_) forced_.insert(static_cast<uint32_t>(ex.target.number));
    // Each pass can only add boundaries. Real images settle in a pass or two; a crafted one
    // could keep revealing new targets, so the passes are capped. Stopping early costs only
    // labels (targets that are not boundaries print as numbers), never exactness.
    constexpr int kMaxPasses = 64;
    for (int pass = 0;; ++pass) {
      Sweep();
      // Must follow the sweep and precede CollectTargets, which looks up pushed values among the
      // Enter offsets of this pass.
      NoteEnters();
      // Leaving before CollectTargets means no boundary is added after the last sweep, so each
      // forced offset really starts an item in decoded_. BuildItems depends on that: a label at an
      // offset where no item starts would be referred to but not defined.
      if (pass == kMaxPasses) break;
      size_t before = forced_.size();
      CollectTargets();
      if (forced_.size() == before) break;
    }
    NameLabels();
    BuildItems();
  }

 private:
  // S32 is sign-extended while U32 and F32 stay unsigned: FF FF FF FF gives -1 for the first and
  // 4294967295 for the others. Encode accepts either and writes the same bytes.
  int64_t ReadOperand(size_t at, OperandKind k) const {
    auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(img_[at + i])); };
    switch (k) {
      case OperandKind::S8: return static_cast<int8_t>(byte(0));
      case OperandKind::S16: return static_cast<int16_t>(byte(0) | byte(1) << 8);
      case OperandKind::S32: return static_cast<int32_t>(byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24);
      case OperandKind::U32:
      case OperandKind::F32: return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
      case OperandKind::Str: return byte(0);
    }
    return 0;
  }

  // The instruction at p if it lies wholly in the code and crosses no forced boundary.
  bool TryDecode(uint32_t p, Decoded& d) const {
    const OpInfo* op = OpByCode(static_cast<unsigned char>(img_[p]));
    if (!op) return false;
    uint64_t at = p + 1;
    for (int k = 0; k < op->operandCount; ++k) {
      uint64_t w = OperandWidth(op->operands[k]);
      if (at + w > end_) return false;
      d.values[k] = ReadOperand(at, op->operands[k]);
      at += w;
      if (op->operands[k] == OperandKind::Str) {
        if (at + d.values[k] > end_) return false;
        d.str = img_.substr(at, d.values[k]);
        at += d.values[k];
      }
    }
    // The first boundary strictly after p decides. For an instruction at 10 ending at 15, a
    // boundary at 12 rejects it, while one at 15 is just the start of the next item.
    auto next = forced_.upper_bound(p);
    if (next != forced_.end() && *next < at) return false;
    d.op = op;
    d.length = static_cast<uint32_t>(at - p);
    return true;
  }

  // Starts again from 4 each time, because a new boundary can change how the code behind it
  // decodes. Each step moves on by at least one byte and the pieces leave no gap, so together they
  // cover the whole code area.
  void Sweep() {
    decoded_.clear();
    for (uint32_t p = 4; p < end_;) {
      Decoded d;
      d.offset = p;
      if (!TryDecode(p, d)) {
        // A failed TryDecode may already have filled in values or str; the reset turns the piece
        // back into a plain data byte of length 1.
        d = Decoded();
        d.offset = p;
      }
      p += d.length;
      decoded_.push_back(std::move(d));
    }
  }

  bool IsThreadStartCall(const Decoded& d) const {
    if (!d.op || std::strcmp(d.op->name, "CallSystem")) return false;
    int64_t i = d.values[0];
    return i >= 0 && i < static_cast<int64_t>(p_.imports.size()) && FieldName(p_.imports[i].field) == "ThreadStart";
  }

  void AddTarget(int64_t t, bool function) {
    if (t < 4 || t >= end_) return;
    forced_.insert(static_cast<uint32_t>(t));
    if (function) functions_.insert(static_cast<uint32_t>(t));
  }

  void CollectTargets() {
    for (size_t i = 0; i < decoded_.size(); ++i) {
      const Decoded& d = decoded_[i];
      if (!d.op) continue;
      for (int k = 0; k < d.op->operandCount; ++k)
        if (d.op->operands[k] == OperandKind::U32) AddTarget(d.values[k], !std::strcmp(d.op->name, "Call"));
      // The value pushed right before a ThreadStart call is taken as a function offset, whatever
      // the width of the push.
      if (IsPushInt(d) && i + 1 < decoded_.size() && IsThreadStartCall(decoded_[i + 1])) AddTarget(d.values[0], true);
      // A 32-bit push that hits an Enter instruction counts as a function reference even if
      // nothing calls that offset.
      if (IsPushInt32(d) && enters_.count(static_cast<uint32_t>(d.values[0]))) AddTarget(d.values[0], true);
    }
  }

  static bool IsPushInt32(const Decoded& d) { return d.op && !std::strcmp(d.op->name, "PushInt"); }

  void NoteEnters() {
    enters_.clear();
    for (const Decoded& d : decoded_)
      if (d.op && !std::strcmp(d.op->name, "Enter")) enters_.insert(d.offset);
  }

  static bool IsIdentifier(const std::string& s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
  }

  // An offset keeps its first name and a name belongs to one offset. On false nothing has changed,
  // and the caller may try another name.
  bool TakeName(uint32_t off, const std::string& name) {
    if (labels_.count(off) || !IsIdentifier(name) || used_.count(name)) return false;
    labels_[off] = name;
    used_.insert(name);
    return true;
  }

  // Names are handed out by priority: export names, then main for the entry point, then generated
  // ones. An entry that is also exported under a usable name therefore keeps its export name.
  void NameLabels() {
    for (const ExportDef& ex : p_.exports)
      if (ex.target.number >= 4 && ex.target.number < end_ && ex.field == FieldName(ex.field) + '\0')
        TakeName(static_cast<uint32_t>(ex.target.number), FieldName(ex.field));
    if (p_.entry.number >= 4 && p_.entry.number < end_) TakeName(static_cast<uint32_t>(p_.entry.number), "main");
    char buf[32];
    for (uint32_t off : forced_) {
      bool fn = functions_.count(off) || off == p_.entry.number;
      // Offset 26 becomes func_001A or L_001A. If an export already took that name, the loop below
      // tries L_001A_2 and so on; it stops at once for offsets that are already named.
      std::snprintf(buf, sizeof buf, "%s_%04X", fn ? "func" : "L", off);
      for (int n = 2; !TakeName(off, buf) && !labels_.count(off); ++n)
        std::snprintf(buf, sizeof buf, "%s_%04X_%d", fn ? "func" : "L", off, n);
    }
    for (const ExportDef& ex : p_.exports) exported_.insert(static_cast<uint32_t>(ex.target.number));
  }

  // An Int is shown as a label when it feeds ThreadStart, or when a 32-bit push carries the
  // offset of a function (exported, called, started as a thread, or an Enter the push points
  // at): those are code offsets and must follow the code when it moves. Byte and short
  // pushes of small numbers that merely equal an offset stay numbers, so an edit cannot
  // change a constant.
  bool IntIsLabel(size_t i) const {
    int64_t v = decoded_[i].values[0];
    if (v < 4 || v >= end_ || !labels_.count(static_cast<uint32_t>(v))) return false;
    bool feedsThread = i + 1 < decoded_.size() && IsThreadStartCall(decoded_[i + 1]);
    if (feedsThread) return true;
    return IsPushInt32(decoded_[i]) && (exported_.count(static_cast<uint32_t>(v)) || functions_.count(static_cast<uint32_t>(v)));
  }

  tpxscript::Operand MakeOperand(const Decoded& d, int k, size_t i) const {
    OperandKind kind = d.op->operands[k];
    int64_t v = d.values[k];
    if (kind == OperandKind::Str) return tpxscript::Operand::Str(d.str);
    if (kind == OperandKind::U32 && labels_.count(static_cast<uint32_t>(v))) return tpxscript::Operand::Ref(labels_.at(static_cast<uint32_t>(v)));
    if (IsPushInt(d) && IntIsLabel(i)) return tpxscript::Operand::Ref(labels_.at(static_cast<uint32_t>(v)));
    if (!std::strcmp(d.op->name, "CallSystem") && v >= 0 && v < static_cast<int64_t>(p_.imports.size())) {
      const std::string& field = p_.imports[v].field;
      std::string name = FieldName(field);
      // The name is used only if encoding it finds this very import again. With two imports called
      // Foo at 1 and 3, a call to 3 stays a number, since ResolveImports would turn the name into
      // 1.
      if (field == name + '\0' && IsIdentifier(name) && FirstImport(name) == v) return tpxscript::Operand::Ref(name);
    }
    return tpxscript::Operand::Num(v);
  }

  int64_t FirstImport(const std::string& name) const {
    for (size_t i = 0; i < p_.imports.size(); ++i)
      if (FieldName(p_.imports[i].field) == name) return static_cast<int64_t>(i);
    return -1;
  }

  void BuildItems() {
    for (size_t i = 0; i < decoded_.size(); ++i) {
      const Decoded& d = decoded_[i];
      auto label = labels_.find(d.offset);
      if (label != labels_.end()) p_.Label(label->second);
      if (!d.op) {
        // Data bytes gather into items of up to 16 bytes. A label ends the run, so that its offset
        // stays the start of an item.
        bool extend = !p_.items.empty() && p_.items.back().kind == Item::Kind::Data &&
                      p_.items.back().data.size() < 16 && label == labels_.end();
        if (!extend) {
          Item it;
          it.kind = Item::Kind::Data;
          p_.items.push_back(it);
        }
        p_.items.back().data += img_[d.offset];
        continue;
      }
      Item it;
      it.kind = Item::Kind::Instruction;
      it.op = d.op;
      for (int k = 0; k < d.op->operandCount; ++k) it.operands.push_back(MakeOperand(d, k, i));
      p_.items.push_back(std::move(it));
    }
    // Replaced last, because NameLabels works on the numeric offsets. An entry or export without a
    // label remains a number.
    auto entry = labels_.find(static_cast<uint32_t>(p_.entry.number));
    if (entry != labels_.end()) p_.entry = tpxscript::Operand::Ref(entry->second);
    for (ExportDef& ex : p_.exports) {
      auto at = labels_.find(static_cast<uint32_t>(ex.target.number));
      if (at != labels_.end()) ex.target = tpxscript::Operand::Ref(at->second);
    }
  }

  const std::string& img_;
  Program& p_;
  uint32_t end_ = 4;
  // All four hold offsets: forced_ and functions_ grow over the passes, enters_ is rebuilt in
  // each, and exported_ is filled once the names are settled.
  std::set<uint32_t> forced_, functions_, exported_, enters_;
  std::vector<Decoded> decoded_;
  std::map<uint32_t, std::string> labels_;
  std::set<std::string> used_;
};

}  // namespace

Program DecodeImage(const std::string& image, const std::string& fileName) {
  Reader r(image, fileName);
  size_t at = 0;
  uint32_t h = r.U32(at);
  // The value 4 means an empty code area. A header offset at the very end of the file passes here
  // and fails at the next read.
  if (h < 4 || h > image.size()) r.Fail("the header offset must lie between 4 and the end of the file");
  Program p;
  at = h;
  p.entry = Operand::Num(r.U32(at));
  p.gameVariables = r.S16(at);
  p.systemVariables = r.S16(at);
  p.screen = static_cast<int>(r.U8(at));
  p.reserved = static_cast<int>(r.U8(at));
  p.titleField = r.Bytes(at, r.U8(at));
  int imports = r.S16(at);
  if (imports < 0) r.Fail("negative import count");
  for (int i = 0; i < imports; ++i) {
    ImportDef im;
    im.argc = r.S8(at);
    im.field = r.Bytes(at, r.U8(at));
    p.imports.push_back(std::move(im));
  }
  int exports = r.S16(at);
  if (exports < 0) r.Fail("negative export count");
  for (int i = 0; i < exports; ++i) {
    ExportDef ex;
    ex.target = Operand::Num(r.U32(at));
    ex.argc = r.S8(at);
    ex.field = r.Bytes(at, r.U8(at));
    p.exports.push_back(std::move(ex));
  }
  p.trailing = image.substr(at);
  // Needs the header and tables read above: the entry point and exports give the first boundaries,
  // and the imports tell which calls start threads.
  Decoder(image, p).Run(h);
  return p;
}

}  // namespace tpxscript
