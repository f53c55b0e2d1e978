// Small helpers shared by the toolchain tests: in-memory compilation and byte access.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>

#include <gtest/gtest.h>
#include <string>

#include "script/tpx_toolchain.h"

namespace tpxtest {

inline std::string RoundTrip(const std::string& image) {
  return tpxscript::Assemble(tpxscript::Disassemble(image, "in.bch"), "in.tas");
}

// Compiles source held in memory; includes come from `files`. Every image compiled in the
// tests must also survive disasm then asm byte for byte.
inline std::string CompileText(const std::string& source, const std::map<std::string, std::string>& files = {}) {
  std::string image = tpxscript::CompileSource(source, "test.tps", [&](const std::string& path) {
    auto it = files.find(path);
    if (it == files.end()) throw tpxscript::ScriptError("cannot read '" + path + "': no such file");
    return it->second;
  });
  EXPECT_EQ(RoundTrip(image), image) << "disasm then asm changed the image of\n" << source;
  return image;
}

// The compile error's text, or "" when the source compiles.
inline std::string CompileError(const std::string& source) {
  try {
    CompileText(source);
  } catch (const tpxscript::ScriptError& e) {
    return e.what();
  }
  return "";
}

inline uint32_t U32At(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int k = 0; k < 4; ++k) v |= static_cast<uint32_t>(static_cast<unsigned char>(b.at(at + k))) << (8 * k);
  return v;
}

// Instructions of the code area, one mnemonic line each, without the offset comments.
inline std::string CodeLines(const std::string& image) {
  tpxscript::Program p = tpxscript::DecodeImage(image, "in.bch");
  std::string out;
  for (const tpxscript::Item& it : p.items) {
    if (it.kind != tpxscript::Item::Kind::Instruction) continue;
    out += it.op->name;
    for (const tpxscript::Operand& o : it.operands) {
      out += ' ';
      if (o.kind == tpxscript::Operand::Kind::Number) out += std::to_string(o.number);
      else if (o.kind == tpxscript::Operand::Kind::Label) out += o.name;
      else out += '"' + tpxscript::FieldName(o.bytes) + '"';
    }
    out += '\n';
  }
  return out;
}

}  // namespace tpxtest
