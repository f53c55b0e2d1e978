// tpxtool game check: what a game folder would fail on, found without playing it.
//
// The script image the engine would play is read (with its line table when one lies beside
// it) and refused the way the engine would refuse it; every string constant that reaches a
// resource-loading function (the string trace, script/const_trace.h) is looked up the way the
// engine looks it up — a loose file first, then the archive named by its folder — and what is
// found is checked against its use (a picture for GraphLoad, parts for PartsLoad, a mask of
// the window's size for Dissolve, RIFF/WAVE for SoundLoad). The archives of the folder are
// checked for damaged tables, duplicate names and entries a loose file hides.
//
// Output: one line a finding, "PLACE: error|warning: TEXT" (PLACE the source line of the
// call when the line table is there, else the image and the call's offset), then a summary.
// Exit status 1 when an error was found (something missing, of the wrong kind, or refused).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "command.h"
#include "gfx/graph.h"
#include "pack_util.h"
#include "platform/file.h"
#include "res/cp932.h"
#include "res/exception.h"
#include "res/pack.h"
#include "script/const_trace.h"
#include "script/disassembler.h"
#include "script/opcode_table.h"
#include "script/resource_use.h"
#include "script/source_lines.h"

namespace {

using namespace tpxscript;

const char kUsage[] =
    "usage: tpxtool game check GAME_DIR\n"
    "\n"
    "check    read the script image the engine would play (and its line table, NAME.bch.lines,\n"
    "         when present) and report, each with its source line:\n"
    "           - every picture, parts, mask, sound, stream, voice or movie a string constant\n"
    "             names that no loose file or archive entry provides (a stream, voice or\n"
    "             movie, which the engine skips, as a warning);\n"
    "           - resources whose kind does not fit their use (parts data given to GraphLoad,\n"
    "             a PNG file where visual data is read, a mask not of the window's size, a\n"
    "             sound that is not RIFF/WAVE);\n"
    "           - a script image the engine would refuse (damaged, unknown imports);\n"
    "           - damaged archives, and archive entries no request can reach (a duplicate\n"
    "             name, an entry a loose file of the same name hides).\n"
    "         A name built at run time (\"fx/spark\" + n) is checked by its first part: some file\n"
    "         or entry must begin with it.\n"
    "         Exit status 1 when something is missing, of the wrong kind or refused.\n";

struct Finding {
  std::string place;
  bool error;
  std::string text;
};

class GameCheck {
 public:
  explicit GameCheck(std::string folder) : folder_(std::move(folder)) {
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
  }

  int Run() {
    if (CheckImage()) CheckRequests();
    CheckArchives();
    return Report();
  }

 private:
  void Add(const std::string& place, bool error, const std::string& text) {
    for (const Finding& f : findings_)
      if (f.place == place && f.text == text) return;
    findings_.push_back({place, error, text});
  }

  std::string Display(const std::string& cp932) const { return ToolDisplayName(cp932); }

  // ---- the script image ---------------------------------------------------------------------

  bool CheckImage() {
    // From here on paths beneath the folder are game paths, resolved as the engine resolves
    // them (cp932 names, case ignored, regular files only, never outside the folder).
    packs_.SetFolder(folder_.c_str());
    std::vector<std::string> names;
    if (!ListFolder(folder_.c_str(), names)) throw ToolError{folder_ + ": not a folder that can be read"};
    std::vector<std::string> images;
    for (const std::string& n : names)
      if (n.size() > 4 && CompareTextNoCase(n.c_str() + n.size() - 4, ".bch") == 0) images.push_back(n);
    if (images.empty()) {
      Add(folder_, true, "no script image (*.bch): the engine would not start");
      return false;
    }
    std::sort(images.begin(), images.end(),
              [](const std::string& a, const std::string& b) { return CompareText(a.c_str(), b.c_str()) < 0; });
    imageName_ = Display(images.front());
    if (images.size() > 1)
      Add(imageName_, false, std::to_string(images.size()) + " script images; the engine plays this one, the first by name");
    if (!ReadImage(folder_ + "/" + images.front())) return false;
    try {
      program_ = DecodeImage(image_, imageName_);
    } catch (const ScriptError& e) {
      Add(imageName_, true, std::string("the engine would refuse the script image: ") + e.what());
      return false;
    }
    lines_ = ReadLineTable(folder_ + "/" + imageName_ + ".lines", image_, "tpxtool game check");
    bool linked = true;
    for (const ImportDef& im : program_.imports) {
      const std::string name = FieldName(im.field);
      const int argc = SystemFunctionArgc(name);
      if (argc == im.argc) continue;
      linked = false;
      Add(imageName_, true,
          "the engine would refuse the script image: it imports '" + Display(name) + "' " +
              (argc < 0 ? std::string("which is no system function")
                        : "with " + std::to_string(im.argc) + " arguments; it takes " + std::to_string(argc)));
    }
    return linked;
  }

  bool ReadImage(const std::string& gamePath) {
    std::unique_ptr<FileReader> reader = OpenFileForReading(gamePath.c_str());
    const int64_t size = reader ? reader->Size() : -1;
    if (size < 0 || size > INT32_MAX - 16) {
      Add(imageName_, true, reader ? "the script image is too large for the engine" : "the script image cannot be opened as a file");
      return false;
    }
    image_.resize(static_cast<size_t>(size));
    if (reader->Read(image_.data(), size) != size) {
      Add(imageName_, true, "the script image cannot be read");
      return false;
    }
    return true;
  }

  std::string Place(uint32_t offset) const {
    const HSourcePlace place = lines_.At(offset);
    if (place.file) return PlaceText(place);
    char text[32];
    std::snprintf(text, sizeof text, ":0x%X", offset);
    return imageName_ + text;
  }

  // ---- the requests -------------------------------------------------------------------------

  void CheckRequests() {
    std::set<std::tuple<std::string, int, uint32_t>> seen;
    for (const StringConstant& c : TraceStringConstants(program_)) {
      for (const StringReceiver& r : c.receivers) {
        const ResourceArgument* use = FindResourceArgument(r.function, r.argument);
        if (!use) continue;
        if (r.concatenated) {
          if (!seen.insert({c.text, -1, r.callOffset}).second) continue;
          if (r.prefix && c.text.find('/') != std::string::npos && use->kind != ResourceKind::Movie) {
            ++checked_;
            CheckPrefix(c.text, *use, Place(r.callOffset));
          } else {
            ++builtAtRunTime_;
          }
          continue;
        }
        if (!seen.insert({c.text, static_cast<int>(use->kind), r.callOffset}).second) continue;
        ++checked_;
        CheckRequest(c.text, *use, Place(r.callOffset));
      }
    }
  }

  void CheckRequest(const std::string& request, const ResourceArgument& use, const std::string& place) {
    const std::string what = std::string(ResourceKindName(use.kind)) + " '" + Display(request) + "' (" + use.function + ")";
    if (const std::string problem = ResourceNameProblem(request, use.kind); !problem.empty()) {
      Add(place, true, what + ": " + problem);
      return;
    }
    if (use.kind == ResourceKind::Movie) {
      // A movie is a loose file of the game folder (archives are not searched for it); the
      // engine goes on without a movie it cannot open.
      if (!FileExistsForReading((folder_ + "/" + request).c_str()))
        Add(place, false, "missing " + what + ": no file " + folder_ + "/" + Display(request) + "; the engine skips it");
      return;
    }
    try {
      if (!packs_.Lookup(request.c_str())) {
        // The engine skips a stream it cannot find in silence (music or a voice that never
        // plays); everything else it cannot find ends the game.
        if (IsStream(use.kind))
          Add(place, false, "missing " + what + ": " + WhereSearched(request) + "; the engine plays nothing for it");
        else
          Add(place, true, "missing " + what + ": " + WhereSearched(request));
        return;
      }
      if (IsStream(use.kind)) return;  // its format is the media reader's to judge
      packs_.Load(request.c_str());
    } catch (HException* e) {
      const std::string message = EnglishEngineMessage(*e);
      delete e;
      Add(place, true, what + ": " + message);
      return;
    }
    const std::string problem = KindProblem(use.kind);
    packs_.loaded.Resize(0);
    if (!problem.empty()) Add(place, true, what + ": " + problem);
  }

  static bool StartsWithNoCase(const std::string& name, const std::string& prefix) {
    if (name.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      unsigned char a = static_cast<unsigned char>(name[i]), b = static_cast<unsigned char>(prefix[i]);
      if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a + 32);
      if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b + 32);
      if (a != b) return false;
    }
    return true;
  }

  // A name built at run time from a constant first part ("fx/spark" + n): at least one loose
  // file or archive entry must begin with it, else no name it can become is there.
  void CheckPrefix(const std::string& prefix, const ResourceArgument& use, const std::string& place) {
    const size_t slash = prefix.find('/');
    const std::string folder = prefix.substr(0, slash), start = prefix.substr(slash + 1);
    std::vector<std::string> names;
    if (ListFolder((folder_ + "/" + folder).c_str(), names))
      for (const std::string& n : names)
        if (StartsWithNoCase(n, start)) return;
    HPackFile pack;
    const std::string archive = folder + ".bin";
    try {
      if (pack.Open((folder_ + "/" + archive).c_str(), archive.c_str()))
        for (uint32_t i = 0; i < pack.entryCount; ++i)
          if (StartsWithNoCase(pack.Name(i), start)) return;
    } catch (HException* e) {
      delete e;
    }
    const std::string what = std::string(ResourceKindName(use.kind)) + " '" + Display(prefix) + "…' (" + use.function + ")";
    const std::string text = "no file of " + folder_ + "/" + Display(folder) + " and no entry of " + Display(archive) +
                             " begins with '" + Display(start) + "', so no name built from it is there";
    if (IsStream(use.kind))
      Add(place, false, "missing " + what + ": " + text);
    else
      Add(place, true, "missing " + what + ": " + text);
  }

  static bool IsStream(ResourceKind kind) { return kind == ResourceKind::Stream || kind == ResourceKind::Voice; }

  std::string WhereSearched(const std::string& request) const {
    std::string text = "no file " + folder_ + "/" + Display(request);
    const size_t slash = request.find('/');
    if (slash == std::string::npos) return text + " (a name without a folder names no archive)";
    const std::string archive = request.substr(0, slash) + ".bin";
    if (!FileExistsForReading((folder_ + "/" + archive).c_str())) return text + ", no archive " + Display(archive);
    return text + ", no entry '" + Display(request.substr(slash + 1)) + "' in " + Display(archive);
  }

  // What the engine would say about the loaded data for this use, or "".
  std::string KindProblem(ResourceKind kind) const {
    const uint8_t* data = packs_.loaded.data;
    const int32_t size = static_cast<int32_t>(packs_.loaded.size);
    if (kind == ResourceKind::Sound) {
      if (size < 12 || std::memcmp(data, "RIFF", 4) || std::memcmp(data + 8, "WAVE", 4))
        return "not RIFF/WAVE data, which SoundLoad reads (compressed audio plays through AudioLoad)";
      return std::string();
    }
    if (size >= 8 && !std::memcmp(data, "\x89PNG", 4))
      return "a PNG file, not visual data: convert it with `tpxtool image encode`";
    if (!HVisualHeader::HasMagic(data, size)) return "not visual data (no TPXG header): make it with `tpxtool image encode`";
    const HVisualHeader h = HVisualHeader::Read(data);
    const int64_t payload = h.PayloadSize();
    if (payload < 0 || payload > int64_t(size) - 32) return "damaged visual data (its payload is shorter than its header says)";
    static const char* const kKinds[] = {"a picture without alpha", "a picture with alpha", "parts data", "mask data"};
    const char* is = h.kind < 4 ? kKinds[h.kind] : "undefined data";
    if (kind == ResourceKind::Picture && h.kind > 1) return std::string(is) + ", not a picture: GraphLoad would end the game";
    if (kind == ResourceKind::Parts && h.kind != 2) return std::string(is) + ", not parts data: PartsLoad would end the game";
    if (kind == ResourceKind::Mask) {
      if (h.kind != 3) return std::string(is) + ", not a mask: Dissolve would end the game";
      const int w = program_.screen == 0 ? 640 : 800, hgt = program_.screen == 0 ? 480 : 600;
      if (h.width != w || h.height != hgt)
        return "a mask of " + std::to_string(h.width) + " x " + std::to_string(h.height) + "; the window is " +
               std::to_string(w) + " x " + std::to_string(hgt) + ", so Dissolve would end the game";
    }
    return std::string();
  }

  // ---- the archives -------------------------------------------------------------------------

  void CheckArchives() {
    std::vector<std::string> names;
    if (!ListFolder(folder_.c_str(), names)) return;
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
      if (n.size() <= 4 || CompareTextNoCase(n.c_str() + n.size() - 4, ".bin") != 0) continue;
      const std::string path = folder_ + "/" + n;
      HPackFile pack;
      if (!OpenArchive(pack, path, n)) continue;
      CheckEntries(pack, n);
    }
  }

  bool OpenArchive(HPackFile& pack, const std::string& path, const std::string& name) {
    // The system save and the game saves (saveNNN.bin) lie beside the archives and are no
    // archives; any other .bin file is one.
    if (name.size() == 11 && CompareTextNoCase(name.substr(0, 4).c_str(), "save") == 0 &&
        std::all_of(name.begin() + 4, name.begin() + 7, [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    try {
      if (pack.Open(path.c_str(), name.c_str())) return true;
    } catch (HException* e) {
      delete e;
    }
    Add(Display(name), true, "a damaged archive (its header or table does not fit the file): the engine finds nothing in it");
    return false;
  }

  void CheckEntries(const HPackFile& pack, const std::string& archive) {
    const std::string folder = archive.substr(0, archive.size() - 4);
    std::vector<std::string> entries;
    for (uint32_t i = 0; i < pack.entryCount; ++i) entries.push_back(pack.Name(i));
    std::sort(entries.begin(), entries.end(),
              [](const std::string& a, const std::string& b) { return CompareTextNoCase(a.c_str(), b.c_str()) < 0; });
    for (size_t i = 0; i < entries.size(); ++i) {
      const std::string& e = entries[i];
      if (i + 1 < entries.size() && CompareTextNoCase(e.c_str(), entries[i + 1].c_str()) == 0)
        Add(Display(archive), false,
            "entries '" + Display(e) + "' and '" + Display(entries[i + 1]) +
                "' have the same name (case is ignored): only one of them can be found");
      if (e.empty()) Add(Display(archive), false, "an entry with an empty name: no request reaches it");
      else if (FileExistsForReading((folder_ + "/" + folder + "/" + e).c_str()))
        Add(Display(archive), false,
            "entry '" + Display(e) + "' is hidden by the loose file " + Display(folder + "/" + e) + ", which the engine reads instead");
    }
  }

  int Report() const {
    int errors = 0, warnings = 0;
    for (const Finding& f : findings_) {
      std::printf("%s: %s: %s\n", f.place.c_str(), f.error ? "error" : "warning", f.text.c_str());
      (f.error ? errors : warnings)++;
    }
    std::printf("%s: %d resource request%s checked, %d built at run time not checked; %d error%s, %d warning%s\n",
                folder_.c_str(), checked_, checked_ == 1 ? "" : "s", builtAtRunTime_, errors, errors == 1 ? "" : "s",
                warnings, warnings == 1 ? "" : "s");
    std::fflush(stdout);
    return errors ? kToolFailed : 0;
  }

  std::string folder_;
  std::string imageName_;
  std::string image_;
  Program program_;
  HLineTable lines_;
  HPackManager packs_;
  std::vector<Finding> findings_;
  int checked_ = 0;
  int builtAtRunTime_ = 0;
};

int Check(int argc, char** argv) {
  std::vector<std::string> files;
  for (int i = 0; i < argc; ++i) {
    if (argv[i][0] == '-' && argv[i][1] != '\0') throw UsageError{std::string("unknown option '") + argv[i] + "'"};
    files.push_back(argv[i]);
  }
  if (files.size() != 1) throw UsageError{"needs GAME_DIR"};
  return GameCheck(files[0]).Run();
}

int Run(int argc, char** argv) { return RunToolVerbs("game", kUsage, {{"check", Check}}, argc, argv); }

TpxToolCommand command("game", "check a game folder for missing or unfit resources (check)", Run);

}  // namespace
