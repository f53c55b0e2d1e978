// The translated texts that reach TextPrint, laid out in their stylers' windows.
#include "script_strings_check.h"

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "app/input.h"
#include "platform/freetype/freetype_rasterizer.h"
#include "res/exception.h"
#include "script/const_trace.h"
#include "script/disassembler.h"
#include "script/program.h"
#include "script/system.h"
#include "script_int_args.h"
#include "text/extended_chars.h"
#include "text/glyph_surface.h"
#include "text/text_styler.h"
#include "translation/catalog.h"
#include "translation/translation.h"

namespace tpxscript {
namespace {

std::string Hex(uint32_t offset) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", offset);
  return text;
}

// One setting of a styler: not set (the engine's default), a known value, or why not known.
struct Setting {
  bool set = false, known = true;
  int64_t value = 0;
  std::string why;

  void Give(int64_t v, const std::string& where) {
    if (!known) return;
    if (set && value != v) {
      Unknown("set to " + std::to_string(value) + " and to " + std::to_string(v) + " (" + where + ")");
      return;
    }
    set = true, value = v;
  }
  void Unknown(const std::string& reason) {
    if (known) known = false, why = reason;
  }
};

enum Field { kWidth, kHeight, kSize, kEdge, kCharSpacing, kLineSpacing, kFont, kLineWidth, kHyphens, kFieldCount };
const char* const kFieldNames[kFieldCount] = {"width",      "height", "font size",  "outline",   "character spacing",
                                              "line spacing", "font", "line width", "hyphenation characters"};

// The calls that shape a styler's layout: which argument gives which setting, and the values
// the engine takes (others it ignores).
struct SetterArgument {
  const char* function;
  int argument;
  Field field;
  int64_t min, max;
};
constexpr SetterArgument kSetters[] = {
    {"TextBuff", 1, kWidth, 0, 32767},       {"TextBuff", 2, kHeight, 0, 32767},
    {"TextSize", 1, kSize, 8, 64},           {"TextOutSize", 1, kEdge, 0, 8},
    {"TextSpace", 1, kCharSpacing, -32768, 32767}, {"TextSpace", 2, kLineSpacing, -32768, 32767},
    {"TextFont", 1, kFont, -1, 1},           {"TextHyphenation", 1, kLineWidth, -32768, 32767},
};

struct Setup {
  Setting fields[kFieldCount];
};

// Every styler's settings as the image's Text* calls give them. Settings made by a call whose
// styler is not known apply to every styler (`anyStyler`).
class Stylers {
 public:
  Stylers(const CallArguments& args, const std::vector<StringConstant>& trace, const std::vector<uint32_t>& offsets) {
    for (const SetterArgument& s : kSetters)
      for (size_t call : args.SystemCalls(s.function)) {
        const std::string where = std::string(s.function) + " at " + Hex(offsets[call]);
        const IntValues value = args.Values(call, s.argument);
        ForStylers(args.Values(call, 0), where, s.field, [&](Setting& setting) {
          if (!value.known) return setting.Unknown(where + " gives it a value known only when the game runs");
          for (int64_t v : value.values)
            if (v >= s.min && v <= s.max) setting.Give(v, where);
        });
      }
    // The hyphenation characters: the string constants the trace brings to the call.
    std::map<size_t, std::set<uint32_t>> hyphens;
    for (const StringConstant& c : trace)
      for (const StringReceiver& r : c.receivers)
        if (r.function == "TextHyphenation" && r.argument == 2) hyphens[r.callItem].insert(r.concatenated ? 0 : c.textOffset);
    for (const auto& [call, texts] : hyphens) {
      const std::string where = "TextHyphenation at " + Hex(offsets[call]);
      ForStylers(args.Values(call, 0), where, kHyphens, [&](Setting& setting) {
        if (texts.size() != 1 || texts.count(0)) return setting.Unknown(where + " gives them a text built while the game runs");
        setting.Give(*texts.begin(), where);
      });
    }
  }

  // The setting `field` of `styler`, or null with `why` when it is not known.
  const Setting* Get(int64_t styler, Field field, std::string& why) const {
    const Setting& any = anyStyler_.fields[field];
    auto s = setups_.find(styler);
    const Setting* own = s == setups_.end() ? nullptr : &s->second.fields[field];
    for (const Setting* setting : {&any, own})
      if (setting && !setting->known) {
        why = std::string("its ") + kFieldNames[field] + " is not known without running: " + setting->why;
        return nullptr;
      }
    static const Setting kNotSet;
    return own ? own : &kNotSet;
  }

 private:
  template <typename F>
  void ForStylers(const IntValues& stylers, const std::string& where, Field field, F apply) {
    if (!stylers.known) {
      anyStyler_.fields[field].Unknown(where + " sets it for a styler known only when the game runs");
      return;
    }
    for (int64_t s : stylers.values) apply(setups_[s].fields[field]);
  }

  std::map<int64_t, Setup> setups_;
  Setup anyStyler_;
};

// A styler's layout, all settings known.
struct Geometry {
  int width = 0, height = 0, size = 16, edge = 2, charSpacing = 0, lineSpacing = 0, font = 0, lineWidth = 0;
  int64_t hyphens = -1;  // the text offset of the hyphenation characters, -1: the engine's own
};

// The layout of `styler`, or false with `why`.
bool GeometryOf(const Stylers& stylers, int64_t styler, Geometry& g, std::string& why) {
  const Setting* f[kFieldCount];
  for (int k = 0; k < kFieldCount; ++k)
    if (!(f[k] = stylers.Get(styler, Field(k), why))) return false;
  if (!f[kWidth]->set || !f[kHeight]->set) {
    why = "its window is not made by a TextBuff with known values";
    return false;
  }
  g.width = int(f[kWidth]->value), g.height = int(f[kHeight]->value);
  if (g.width <= 0 || g.height <= 0) {
    why = "its window is empty";
    return false;
  }
  auto value = [&](Field k, int& into) {
    if (f[k]->set) into = int(f[k]->value);
  };
  value(kSize, g.size), value(kEdge, g.edge), value(kCharSpacing, g.charSpacing);
  value(kLineSpacing, g.lineSpacing), value(kFont, g.font);
  g.lineWidth = g.width;
  value(kLineWidth, g.lineWidth);
  if (f[kHyphens]->set) g.hyphens = f[kHyphens]->value;
  return true;
}

// Where a translated constant is printed: the stylers of the TextPrint calls that print it
// whole; `whole` false when it only reaches them as a part of a longer text.
struct Printed {
  bool any = false, whole = false;
  std::set<int64_t> stylers;
  std::string unknownStyler;  // the first print whose styler is not known
};

Printed PrintsOf(const StringConstant& c, const CallArguments& args, const std::vector<uint32_t>& offsets) {
  Printed p;
  for (const StringReceiver& r : c.receivers) {
    if (r.function != "TextPrint" || r.argument != 1) continue;
    p.any = true;
    if (r.concatenated) continue;
    p.whole = true;
    const IntValues stylers = args.Values(r.callItem, 0);
    if (!stylers.known) {
      if (p.unknownStyler.empty()) p.unknownStyler = "TextPrint at " + Hex(offsets[r.callItem]);
      continue;
    }
    p.stylers.insert(stylers.values.begin(), stylers.values.end());
  }
  return p;
}

// The engine's own pieces the texts are laid out with: a script machine holding the
// translation, a styler, the faces.
class Layout {
 public:
  Layout(const std::string& image, const HCatalog& catalog) : system_(std::make_unique<HSystem>()) {
    system_->image.Assign(reinterpret_cast<const uint8_t*>(image.data()), uint32_t(image.size()));
    counts_ = ApplyCatalog(catalog, system_->image.Bytes(), system_->image.size, system_->stringOverrides,
                           ExtendedCharacters());
    rasterizer_ = CreateFreeTypeRasterizer();
    glyphs_ = std::make_unique<HGlyphSurface>();
    glyphs_->Prepare(rasterizer_.get());
    input_ = std::make_unique<HInput>();
    styler_ = std::make_unique<HTextStyler>();
    styler_->Bind(*glyphs_, *system_, *input_);
  }
  ~Layout() {
    styler_->ReleaseSurface();
    glyphs_->Release();
  }
  const HTranslationCounts& Counts() const { return counts_; }
  const char* Translation(uint32_t textOffset) const { return system_->stringOverrides.Find(textOffset); }

  // Prints `text` in a styler shaped as `g`; false when the page limit would end the game.
  // `lines`: the lines it takes; `fit`: the lines the window holds; `step`: pixels a line.
  bool Print(const Geometry& g, const char* text, bool translated, int& lines, int& fit, int& step) {
    HTextStyler& s = *styler_;
    s.Create(g.width, g.height);
    s.fontSize = int8_t(g.size), s.edgeWidth = uint8_t(g.edge), s.fontKind = int8_t(g.font == 1 ? 1 : 0);
    s.charSpacing = int16_t(g.charSpacing), s.lineSpacing = int16_t(g.lineSpacing);
    const int32_t lineWidth = g.lineWidth;
    const char* hyphens = g.hyphens >= 0 ? system_->AsString(HValue::String(uint32_t(g.hyphens))) : nullptr;
    s.SetHyphenation(&lineWidth, hyphens);
    s.speed = 0;
    try {
      s.Print(text, 0, translated);
    } catch (HException* e) {
      delete e;
      return false;
    }
    // The lines as the records place them; the pen below the last one tells the height of a
    // page past the records' 128 glyphs too.
    step = s.fontSizeMade + s.lineSpacing;
    lines = step > 0 ? s.penY / step : 0;
    fit = step > 0 ? (g.height - s.fontSizeMade) / step + 1 : 0;
    return true;
  }

 private:
  std::unique_ptr<HSystem> system_;
  HTranslationCounts counts_;
  std::unique_ptr<GlyphRasterizer> rasterizer_;
  std::unique_ptr<HGlyphSurface> glyphs_;
  std::unique_ptr<HInput> input_;
  std::unique_ptr<HTextStyler> styler_;
};

std::map<uint32_t, int> EntryLines(const HCatalog& catalog) {
  std::map<uint32_t, int> lines;
  for (const HCatalogEntry& e : catalog.entries) {
    uint32_t o = 0;
    if (e.hasContext && std::sscanf(e.context.c_str(), "0x%x", &o) == 1) lines[o] = e.line;
  }
  return lines;
}

}  // namespace

StringsCheck CheckStrings(const std::string& image, const std::string& imageName, const std::string& po,
                          const std::string& poName, bool imported) {
  const Program program = DecodeImage(image, imageName);
  HCatalog catalog;
  std::string error;
  if (!ReadPoCatalog(po, catalog, error)) throw ScriptError(poName + ": " + error);
  const std::map<uint32_t, int> entryLines = EntryLines(catalog);
  const std::vector<uint32_t> offsets = ItemOffsets(program);
  const std::vector<StringConstant> trace = TraceStringConstants(program);
  const CallArguments args(program);
  const Stylers stylers(args, trace, offsets);
  Layout layout(image, catalog);

  StringsCheck out;
  int checked = 0, partOnly = 0;
  for (const StringConstant& c : trace) {
    const char* text = layout.Translation(c.textOffset);
    if (!text) continue;  // not translated
    const Printed printed = PrintsOf(c, args, offsets);
    if (!printed.any) continue;
    if (!printed.whole) {
      ++partOnly;
      continue;
    }
    auto line = entryLines.find(c.textOffset);
    const std::string where = poName + ":" + std::to_string(line == entryLines.end() ? 0 : line->second) + ": entry " +
                              Hex(c.textOffset) + ": ";
    bool laidOut = false, notLaidOut = false;
    auto note = [&](const std::string& why) {
      out.report += where + "not laid out: " + why + "\n";
      notLaidOut = true;
    };
    if (!printed.unknownStyler.empty()) note(printed.unknownStyler + " prints it with a styler known only when the game runs");
    for (int64_t styler : printed.stylers) {
      Geometry g;
      std::string why;
      if (!GeometryOf(stylers, styler, g, why)) {
        note("the layout of styler " + std::to_string(styler) + " is not known: " + why);
        continue;
      }
      laidOut = true;
      int lines = 0, fit = 0, step = 0;
      if (!layout.Print(g, text, !imported, lines, fit, step)) {
        ++out.pageLimits;
        out.report += where + "the text holds more than " + std::to_string(kGlyphsPerPage) +
                      " glyphs: the game would end with the page-limit error\n";
        continue;
      }
      for (int k = fit + 1; k <= lines; ++k) {
        out.overflows.push_back(where + "line " + std::to_string(k) + " of the text lies below the window of styler " +
                                std::to_string(styler) + " (" + std::to_string(lines) + " lines of " +
                                std::to_string(step) + " pixels; the window is " + std::to_string(g.width) + " x " +
                                std::to_string(g.height) + " and holds " + std::to_string(fit) + ")");
        out.report += out.overflows.back() + "\n";
      }
    }
    checked += laidOut;
    out.unknown += notLaidOut;
  }
  const int failures = out.Failures();
  out.report += imageName + ": " + std::to_string(layout.Counts().applied) + " translated entries; " +
                std::to_string(checked) + " printed by TextPrint laid out, " + std::to_string(out.unknown) +
                " in a window not known without running" +
                (partOnly ? ", " + std::to_string(partOnly) + " printed only as a part of a longer text" : std::string()) +
                "; " + std::to_string(failures) + " line" + (failures == 1 ? "" : "s") + " overflow\n";
  if (layout.Counts().mismatched)
    out.report += poName + ": " + std::to_string(layout.Counts().mismatched) + " entries do not match " + imageName +
                  " (skipped)\n";
  return out;
}

}  // namespace tpxscript
