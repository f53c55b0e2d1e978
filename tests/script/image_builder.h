// A tiny byte-code builder for tests, fuzz seeds and benchmarks: writes script images by
// hand (code, header, import and export records) without the compiler.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "script/opcodes.h"

struct ImageBuilder {
  std::vector<uint8_t> bytes{0, 0, 0, 0};  // offset 0: the header offset, patched by Build
  struct Import {
    std::string name;
    int8_t argc;
  };
  struct Export {
    std::string name;
    int8_t argc;
    uint32_t address;
  };
  std::vector<Import> imports;
  std::vector<Export> exports;
  int16_t gameVariables = 8;
  int16_t systemVariables = 4;
  uint8_t screen = 0;
  std::string title = "test";
  bool titleField = true;  // false: title length 0
  uint32_t entry = 4;

  uint32_t Here() const { return static_cast<uint32_t>(bytes.size()); }
  ImageBuilder& U8(uint8_t v) { bytes.push_back(v); return *this; }
  ImageBuilder& S8(int8_t v) { return U8(static_cast<uint8_t>(v)); }
  ImageBuilder& S16(int16_t v) { U8(v & 0xFF); return U8((v >> 8) & 0xFF); }
  ImageBuilder& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) U8((v >> (8 * i)) & 0xFF);
    return *this;
  }
  ImageBuilder& Op(HOpcode op) { return U8(op); }

  ImageBuilder& Enter(int8_t a, int8_t l) { return Op(kOpEnter).S8(a).S8(l); }
  ImageBuilder& PushInt(int32_t v) { return Op(kOpPushInt).U32(static_cast<uint32_t>(v)); }
  ImageBuilder& PushFloat(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return Op(kOpPushFloat).U32(u);
  }
  ImageBuilder& PushString(const std::string& s) {
    Op(kOpPushString).U8(static_cast<uint8_t>(s.size() + 1));
    for (char c : s) U8(static_cast<uint8_t>(c));
    return U8(0);
  }
  ImageBuilder& Global(HOpcode op, int16_t index) { return Op(op).S16(index); }
  ImageBuilder& Local(HOpcode op, int8_t k) { return Op(op).S8(k); }
  // Jumps and calls: the operand's position, for Patch when the target comes later.
  uint32_t Jump(HOpcode op, uint32_t target = 0) {
    Op(op);
    uint32_t at = Here();
    U32(target);
    return at;
  }
  void Patch(uint32_t at, uint32_t target) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = (target >> (8 * i)) & 0xFF;
  }
  // CallSystem of `name`, imported with `argc` arguments (added to the imports once).
  ImageBuilder& Sys(const std::string& name, int8_t argc) {
    int16_t index = -1;
    for (size_t i = 0; i < imports.size(); ++i)
      if (imports[i].name == name && imports[i].argc == argc) index = static_cast<int16_t>(i);
    if (index < 0) {
      index = static_cast<int16_t>(imports.size());
      imports.push_back({name, argc});
    }
    return Op(kOpCallSystem).S16(index);
  }
  // Debmess(label, <the value on top>): the value must already be pushed after the label.
  ImageBuilder& Debmess() { return Sys("Debmess", 2); }

  std::vector<uint8_t> Build() const {
    std::vector<uint8_t> out = bytes;
    uint32_t h = static_cast<uint32_t>(out.size());
    for (int i = 0; i < 4; ++i) out[i] = (h >> (8 * i)) & 0xFF;
    auto u8 = [&](uint8_t v) { out.push_back(v); };
    auto s16 = [&](int16_t v) { u8(v & 0xFF); u8((v >> 8) & 0xFF); };
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) u8((v >> (8 * i)) & 0xFF); };
    auto field = [&](const std::string& s) {
      u8(static_cast<uint8_t>(s.size() + 1));
      for (char c : s) u8(static_cast<uint8_t>(c));
      u8(0);
    };
    u32(entry);
    s16(gameVariables);
    s16(systemVariables);
    u8(screen);
    u8(0);
    if (titleField) field(title);
    else u8(0);
    s16(static_cast<int16_t>(imports.size()));
    for (const Import& i : imports) {
      u8(static_cast<uint8_t>(i.argc));
      field(i.name);
    }
    s16(static_cast<int16_t>(exports.size()));
    for (const Export& e : exports) {
      u32(e.address);
      u8(static_cast<uint8_t>(e.argc));
      field(e.name);
    }
    return out;
  }
};
