// The translated TextPrint texts laid out in their windows.
#include "script_strings_check.h"

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "app/input.h"
#include "res/exception.h"
#include "platform/freetype/freetype_rasterizer.h"
#include "script/disassembler.h"
#include "script/program.h"
#include "script/system.h"
#include "text/extended_chars.h"
#include "text/glyph_surface.h"
#include "text/text_styler.h"
#include "translation/catalog.h"
#include "translation/translation.h"

namespace tpxscript {
namespace {

bool Is(const Item& it, const char* name) { return it.kind == Item::Kind::Instruction && !std::strcmp(it.op->name, name); }

int ItemBytes(const Item& it) {
  if (it.kind == Item::Kind::Label) return 0;
  if (it.kind == Item::Kind::Data) return int(it.data.size());
  int size = 1;
  for (int k = 0; k < it.op->operandCount; ++k) {
    size += OperandWidth(it.op->operands[k]);
    if (it.op->operands[k] == OperandKind::Str && k < int(it.operands.size())) size += int(it.operands[k].bytes.size());
  }
  return size;
}

// What a pushed argument is, when it is a constant.
struct Pushed {
  enum Kind { Unknown, Int, String } kind = Unknown;
  int64_t value = 0;     // Int
  uint32_t offset = 0;   // String: the text's offset
};

// A styler's window and font as the constant calls before a print set them (-1: not set).
struct Geometry {
  int width = -1, height = -1;
  int size = 16, edge = 2, charSpacing = 0, lineSpacing = 0, lineWidth = -1, font = 0;
  std::string hyphens;
  bool hasHyphens = false;
};

struct Print {
  int styler = 0;
  uint32_t offset = 0;
  Geometry geometry;
};

// The prints of string constants, with the geometry each one's styler has at that point.
std::vector<Print> FindPrints(const Program& p) {
  std::vector<Print> prints;
  std::map<int, Geometry> stylers;
  std::vector<Pushed> stack;
  uint32_t offset = 4;  // the code starts after the header offset word
  for (const Item& it : p.items) {
    const uint32_t at = offset;
    offset += uint32_t(ItemBytes(it));
    if (it.kind != Item::Kind::Instruction) {
      stack.clear();  // a jump may land here: nothing known
      continue;
    }
    if (Is(it, "PushInt") || Is(it, "PushShort") || Is(it, "PushByte")) {
      stack.push_back(Pushed{Pushed::Int, it.operands.empty() ? 0 : it.operands[0].number, 0});
    } else if (Is(it, "PushString")) {
      stack.push_back(Pushed{Pushed::String, 0, at + 2});
    } else if (Is(it, "Negate") && !stack.empty() && stack.back().kind == Pushed::Int) {
      stack.back().value = -stack.back().value;
    } else if (Is(it, "CallSystem") && !it.operands.empty()) {
      // The import by its number, or by its name (as the decoder writes it).
      const Operand& o = it.operands[0];
      int64_t k = o.kind == Operand::Kind::Label ? -1 : o.number;
      for (size_t i = 0; k < 0 && o.kind == Operand::Kind::Label && i < p.imports.size(); ++i)
        if (FieldName(p.imports[i].field) == o.name) k = int64_t(i);
      const std::string name = k >= 0 && k < int64_t(p.imports.size()) ? FieldName(p.imports[size_t(k)].field) : "";
      const int argc = k >= 0 && k < int64_t(p.imports.size()) ? p.imports[size_t(k)].argc : 0;
      std::vector<Pushed> args(size_t(argc > 0 ? argc : 0));
      for (int a = argc - 1; a >= 0 && !stack.empty(); --a) {
        args[size_t(a)] = stack.back();
        stack.pop_back();
      }
      stack.clear();
      if (args.empty() || args[0].kind != Pushed::Int) continue;
      const int styler = int(args[0].value);
      Geometry& g = stylers[styler];
      auto num = [&](size_t a, int& field) {
        if (a < args.size() && args[a].kind == Pushed::Int) field = int(args[a].value);
      };
      if (name == "TextBuff") {
        num(1, g.width), num(2, g.height);
        g.lineWidth = g.width;
      } else if (name == "TextSize") {
        num(1, g.size);
      } else if (name == "TextOutSize") {
        num(1, g.edge);
      } else if (name == "TextSpace") {
        num(1, g.charSpacing), num(2, g.lineSpacing);
      } else if (name == "TextFont") {
        num(1, g.font);
      } else if (name == "TextHyphenation") {
        num(1, g.lineWidth);
        if (args.size() > 2 && args[2].kind == Pushed::String) {
          g.hasHyphens = true;
          g.hyphens = std::to_string(args[2].offset);  // resolved when laid out
        }
      } else if (name == "TextPrint" && args.size() > 1 && args[1].kind == Pushed::String) {
        prints.push_back(Print{styler, args[1].offset, g});
      }
    } else {
      stack.clear();  // anything else: the values on the stack are no longer known
    }
  }
  return prints;
}

std::string Hex(uint32_t offset) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", offset);
  return text;
}

}  // namespace

std::string CheckStrings(const std::string& image, const std::string& imageName, const std::string& po,
                         const std::string& poName, int& overflows, bool imported) {
  overflows = 0;
  const Program program = DecodeImage(image, imageName);
  HCatalog catalog;
  std::string error;
  if (!ReadPoCatalog(po, catalog, error)) throw ScriptError(poName + ": " + error);
  std::map<uint32_t, int> entryLines;
  for (const HCatalogEntry& e : catalog.entries) {
    uint32_t o = 0;
    if (e.hasContext && std::sscanf(e.context.c_str(), "0x%x", &o) == 1) entryLines[o] = e.line;
  }
  // The engine's own pieces: a script machine holding the translation, a styler, the faces.
  auto system = std::make_unique<HSystem>();
  system->image.Assign(reinterpret_cast<const uint8_t*>(image.data()), uint32_t(image.size()));
  const HTranslationCounts counts =
      ApplyCatalog(catalog, system->image.Bytes(), system->image.size, system->stringOverrides, ExtendedCharacters());
  std::unique_ptr<GlyphRasterizer> rasterizer = CreateFreeTypeRasterizer();
  auto glyphs = std::make_unique<HGlyphSurface>();
  glyphs->Prepare(rasterizer.get());
  auto input = std::make_unique<HInput>();
  auto styler = std::make_unique<HTextStyler>();
  styler->Bind(*glyphs, *system, *input);

  std::string report;
  int checked = 0, unknown = 0;
  for (const Print& print : FindPrints(program)) {
    const char* text = system->stringOverrides.Find(print.offset);
    if (!text) continue;  // not translated
    const Geometry& g = print.geometry;
    if (g.width <= 0 || g.height <= 0) {
      ++unknown;
      continue;
    }
    ++checked;
    HTextStyler& s = *styler;
    s.Create(g.width, g.height);
    s.fontSize = int8_t(g.size), s.edgeWidth = uint8_t(g.edge), s.fontKind = int8_t(g.font == 1 ? 1 : 0);
    s.charSpacing = int16_t(g.charSpacing), s.lineSpacing = int16_t(g.lineSpacing);
    const int32_t lineWidth = g.lineWidth;
    const char* hyphens = nullptr;
    if (g.hasHyphens) hyphens = system->AsString(HValue::String(uint32_t(std::stoul(g.hyphens))));
    s.SetHyphenation(&lineWidth, hyphens);
    s.speed = 0;
    const int line = entryLines.count(print.offset) ? entryLines[print.offset] : 0;
    const std::string where = poName + ":" + std::to_string(line) + ": entry " + Hex(print.offset) + ": ";
    try {
      s.Print(text, 0, !imported);
    } catch (HException* e) {
      delete e;
      ++overflows;
      report += where + "the text holds more than " + std::to_string(kGlyphsPerPage) +
                " glyphs: the game would end with the page-limit error\n";
      continue;
    }
    // The lines as the records place them; the pen below the last one tells the height of a
    // page past the records' 128 glyphs too.
    const int lineStep = s.fontSizeMade + s.lineSpacing;
    const int lines = lineStep > 0 ? s.penY / lineStep : 0;
    const int fit = lineStep > 0 ? (g.height - s.fontSizeMade) / lineStep + 1 : 0;
    for (int k = fit + 1; k <= lines; ++k) {
      ++overflows;
      report += where + "line " + std::to_string(k) +
                " of the text lies below the window of styler " + std::to_string(print.styler) + " (" +
                std::to_string(lines) + " lines of " + std::to_string(lineStep) + " pixels; the window is " +
                std::to_string(g.width) + " x " + std::to_string(g.height) + " and holds " + std::to_string(fit) + ")\n";
    }
  }
  report += imageName + ": " + std::to_string(counts.applied) + " translated entries; " + std::to_string(checked) +
            " printed by TextPrint laid out, " + std::to_string(unknown) + " in a window not known without running; " +
            std::to_string(overflows) + " line" + (overflows == 1 ? "" : "s") + " overflow\n";
  if (counts.mismatched)
    report += poName + ": " + std::to_string(counts.mismatched) + " entries do not match " + imageName + " (skipped)\n";
  styler->ReleaseSurface();
  glyphs->Release();
  return report;
}

}  // namespace tpxscript
