// tpxtool pack: build, list and unpack pack archives.
//
// `create` writes exactly the engine's format: N, S, the entry table sorted by the engine's
// case-insensitive comparison, the name block (names in table order), then the data in the
// same order. Names on disk are UTF-8, in the archive cp932.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "command.h"
#include "output_limit.h"
#include "pack_util.h"
#include "platform/file.h"
#include "res/cp932.h"
#include "res/exception.h"
#include "res/heap.h"
#include "res/pack.h"

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "usage: tpxtool pack create OUT.bin DIR [--compress]\n"
    "       tpxtool pack list IN.bin\n"
    "       tpxtool pack extract IN.bin OUTDIR [NAME...] [--max-output SIZE]\n"
    "\n"
    "create   archive every file under DIR, named by its path under DIR with '/'\n"
    "         separators; --compress stores each entry as an hzc1 block\n"
    "list     one line an entry: name, offset, stored size, and 'hzc1' when compressed\n"
    "extract  write the entries (or only the NAMEs given) under OUTDIR, compressed ones\n"
    "         unpacked; nothing is written outside OUTDIR (no '..', no absolute names, no\n"
    "         writing through links)\n"
    "         --max-output SIZE  refuse when the entries would write more than SIZE bytes in\n"
    "         all (suffix K, M or G; default 1G)\n";

// Both helpers leave the verb by exception; RunVerb in pack_util.cpp prints the text and picks the
// exit status, 1 for ToolError and 2 for UsageError.
[[noreturn]] void Fail(const std::string& text) { throw ToolError{text}; }
[[noreturn]] void Usage(const std::string& text) { throw UsageError{text}; }

// Writes the lowest byte first whatever the host's byte order: 0x1234 becomes 34 12 00 00.
void PutLe32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += char(uint8_t(v >> (8 * i)));
}

struct SourceFile {
  std::string name;  // cp932, "/" separators
  fs::path path;
};

// Every regular file under `dir` except `output` itself (an archive written into its own
// folder must not swallow its previous version).
std::vector<SourceFile> CollectFiles(const fs::path& dir, const fs::path& output) {
  if (!fs::is_directory(dir)) Fail(dir.string() + ": not a folder");
  std::vector<SourceFile> files;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_regular_file()) continue;
    std::error_code ec;
    // The ec overload returns false instead of throwing when the output does not exist yet, so a
    // first run keeps every file.
    if (fs::equivalent(it->path(), output, ec)) continue;
    std::string relative = fs::relative(it->path(), dir).generic_string(), name;
    if (!Utf8ToCp932(relative, name)) Fail("'" + relative + "': the name cannot be written in cp932");
    files.push_back({name, it->path()});
  }
  // Besides giving the table its order, the sort brings names that differ only in case next to
  // each other, so the loop below needs to compare neighbours only.
  std::sort(files.begin(), files.end(),
            [](const SourceFile& a, const SourceFile& b) { return CompareTextNoCase(a.name.c_str(), b.name.c_str()) < 0; });
  for (size_t i = 1; i < files.size(); ++i)
    if (CompareTextNoCase(files[i - 1].name.c_str(), files[i].name.c_str()) == 0)
    {
      // Built by appends: GCC 12 warns falsely (-Wrestrict) about a literal + a temporary string.
      std::string text = "'";
      text += ToolDisplayName(files[i - 1].name);
      text += "' and '" + ToolDisplayName(files[i].name) + "' differ only in case: the engine could find only one of them";
      Fail(text);
    }
  return files;
}

// The engine asks for "folder/name" in a 260-byte buffer, folder being the archive's name
// without ".bin".
void CheckRequestLength(const std::string& archive, const SourceFile& file) {
  // For "data.bin" the stem is "data", so 4 + 1 + 254 = 259 bytes still passes and a 255-byte
  // entry name is refused. The length counts cp932 bytes, not characters.
  std::string stem = fs::path(archive).stem().string();
  if (stem.size() + 1 + file.name.size() >= size_t(kPackNameSize))
    Fail("'" + ToolDisplayName(file.name) + "': the request " + stem + "/... would be longer than 259 bytes");
}

HHeapBlock EntryData(const SourceFile& file, bool compress) {
  HHeapBlock plain;
  plain.ReadFile(file.path.c_str());
  if (!compress) return plain;
  HHeapBlock packed;
  plain.PackTo(packed, nullptr, 0);
  return packed;
}

// Builds the whole archive in memory and writes it once at the end, so a failure while collecting
// or packing leaves an existing output file as it was. Arguments start after the verb, and
// --compress may stand anywhere among them.
int Create(int argc, char** argv) {
  bool compress = false;
  std::vector<const char*> paths;
  for (int i = 0; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--compress")) compress = true;
    else if (argv[i][0] == '-') Usage(std::string("unknown option '") + argv[i] + "'");
    else paths.push_back(argv[i]);
  }
  if (paths.size() != 2) Usage("needs OUT.bin and DIR");
  std::vector<SourceFile> files = CollectFiles(paths[1], paths[0]);
  for (const SourceFile& f : files) CheckRequestLength(paths[0], f);

  std::string names;
  std::vector<uint32_t> nameOffsets;
  for (const SourceFile& f : files) {
    // The offset is taken before the name is appended, so it points at the name's first byte,
    // counted from the start of the name block.
    nameOffsets.push_back(uint32_t(names.size()));
    names += f.name;
    names += '\0';
  }
  // The data starts after two 4-byte counts, 12 bytes per entry and the names with their NULs. For
  // "a.txt" and "b.txt" that is 8 + 24 + 12 = 44, the first entry's offset.
  const uint64_t tablesEnd = 8 + 12 * uint64_t(files.size()) + names.size();
  std::string table, data;
  uint64_t offset = tablesEnd;
  for (size_t i = 0; i < files.size(); ++i) {
    HHeapBlock block = EntryData(files[i], compress);
    // The sum is made in 64 bits so it cannot wrap. Staying within INT32_MAX matters because
    // EntryIsHzc1 and ExtractEntry cast offsets and sizes to int32_t.
    if (offset + uint64_t(block.size) > uint64_t(INT32_MAX)) Fail("the archive would be larger than 2 GiB");
    PutLe32(table, nameOffsets[i]);
    PutLe32(table, uint32_t(offset));
    // This is the stored size, after compression if any; it must match the bytes appended to data,
    // or the later offsets would be wrong.
    PutLe32(table, uint32_t(block.size));
    data.append(reinterpret_cast<const char*>(block.data), size_t(block.size));
    offset += uint64_t(block.size);
  }
  std::string archive;
  PutLe32(archive, uint32_t(files.size()));
  PutLe32(archive, uint32_t(names.size()));
  archive += table;
  archive += names;
  archive += data;
  // Cleared so that a stale code from an earlier call is not reported as the reason when the write
  // fails without setting errno.
  errno = 0;
  if (!WriteFileAtomically(paths[0], archive.data(), archive.size()))
    Fail(std::string("cannot write ") + paths[0] + (errno ? std::string(": ") + std::strerror(errno) : std::string()));
  return 0;
}

void OpenArchive(const char* path, HPackFile& pack) {
  // Readability is tested first so that a missing or closed file gets the system's reason, and
  // only a file that can be read is called damaged.
  if (const std::string reason = UnreadableReason(path); !reason.empty()) Fail("cannot open " + reason);
  if (!pack.Open(path, fs::path(path).filename().c_str())) Fail(std::string(path) + " is damaged or not a pack archive");
}

bool EntryIsHzc1(const char* path, const HPackEntry& e) {
  // An entry shorter than the header cannot be a block, and reading a full header for it would run
  // past the entry's end.
  if (e.size < uint32_t(kHzc1HeaderSize)) return false;
  HHeapBlock head;
  // Reads only the header bytes, so listing a large archive does not load its entries.
  head.ReadFileRange(path, int32_t(e.offset), kHzc1HeaderSize);
  return IsHzc1Block(head.data, head.size);
}

int List(int argc, char** argv) {
  if (argc != 1) Usage("needs IN.bin");
  HPackFile pack;
  OpenArchive(argv[0], pack);
  for (uint32_t i = 0; i < pack.entryCount; ++i) {
    const HPackEntry& e = pack.Entry(i);
    std::printf("%s\t%u\t%u%s\n", ToolDisplayName(pack.Name(i)).c_str(), e.offset, e.size,
                EntryIsHzc1(argv[0], e) ? "\thzc1" : "");
  }
  return 0;
}

// An entry name becomes a relative path (UTF-8) under OUTDIR only if it stays there.
fs::path OutputPath(const std::string& cp932) {
  std::string utf8;
  if (!Cp932ToUtf8(cp932, utf8)) Fail("an entry name is not valid cp932");
  fs::path relative;
  std::string part;
  auto add = [&] {
    if (part == "..") Fail("'" + utf8 + "' would leave the output folder");
    if (!part.empty() && part != ".") relative /= part;
    part.clear();
  };
  if (cp932.empty() || cp932[0] == '/' || cp932[0] == '\\') Fail("'" + utf8 + "' is not a relative name");
  for (size_t i = 0; i < cp932.size(); ++i) {
    uint8_t c = uint8_t(cp932[i]);
    if (IsCp932LeadByte(c) && i + 1 < cp932.size()) {
      part += cp932.substr(i, 2);
      ++i;
    } else if (c == '/' || c == '\\') {
      add();
    } else {
      part += char(c);
    }
  }
  add();
  if (relative.empty()) Fail("'" + utf8 + "' names no file");
  std::string relativeUtf8;
  if (!Cp932ToUtf8(relative.generic_string(), relativeUtf8)) Fail("an entry name is not valid cp932");
  return relativeUtf8;
}

// The folder `relative`'s file goes in, made beneath OUTDIR one component at a time. A
// component that is a symbolic link (or anything but a folder) is refused, so a link left in
// the output folder cannot carry an entry out of it.
void MakeFoldersBeneath(const fs::path& outDir, const fs::path& relative) {
  // The folder named on the command line, links and all; when it cannot be made, the write
  // says why.
  std::error_code ec;
  fs::create_directories(outDir, ec);
  fs::path at = outDir;
  for (const fs::path& part : relative.parent_path()) {
    at /= part;
    struct stat st;
    if (lstat(at.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      Fail(at.string() + (S_ISLNK(st.st_mode) ? ": a link in the output folder; entries are not written through links"
                                              : ": not a folder"));
    }
    if (mkdir(at.c_str(), 0777) != 0 && errno != EEXIST) Fail(at.string() + ": " + std::strerror(errno));
  }
}

// The bytes an entry writes: its unpacked size for an hzc1 block (read from its header), its
// stored size otherwise.
int64_t EntryOutputSize(const char* archive, const HPackEntry& e) {
  if (e.size < uint32_t(kHzc1HeaderSize)) return e.size;
  HHeapBlock head;
  head.ReadFileRange(archive, int32_t(e.offset), kHzc1HeaderSize);
  return IsHzc1Block(head.data, head.size) ? UnpackedSize(head.data, head.size) : e.size;
}

void ExtractEntry(const char* archive, const HPackFile& pack, uint32_t i, const fs::path& outDir) {
  const HPackEntry& e = pack.Entry(i);
  const fs::path relative = OutputPath(pack.Name(i));
  HHeapBlock data;
  if (e.size) data.ReadPackedRange(archive, int32_t(e.offset), int32_t(e.size));
  MakeFoldersBeneath(outDir, relative);
  data.WriteFile((outDir / relative).c_str());
}

int Extract(int argc, char** argv) {
  int64_t limit = kDefaultMaxOutput;
  std::vector<const char*> args;
  for (int i = 0; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--max-output")) {
      if (i + 1 >= argc || !ParseByteCount(argv[++i], limit)) Usage("--max-output needs a size (bytes, or with K, M or G)");
    } else {
      args.push_back(argv[i]);
    }
  }
  if (args.size() < 2) Usage("needs IN.bin and OUTDIR");
  HPackFile pack;
  OpenArchive(args[0], pack);
  const fs::path outDir = args[1];
  std::vector<uint32_t> chosen;
  if (args.size() == 2)
    for (uint32_t i = 0; i < pack.entryCount; ++i) chosen.push_back(i);
  for (size_t k = 2; k < args.size(); ++k) {
    std::string name;
    if (!Utf8ToCp932(args[k], name)) Fail(std::string("'") + args[k] + "': the name cannot be written in cp932");
    int32_t i = pack.Search(name.c_str());
    if (i < 0) Fail(std::string("no entry '") + args[k] + "'");
    chosen.push_back(uint32_t(i));
  }
  // Every entry is named and sized before anything is written: a bad name or an output past
  // the limit leaves the output folder untouched. Entries that share one block each write
  // it, so each counts.
  int64_t total = 0;
  for (uint32_t i : chosen) {
    OutputPath(pack.Name(i));
    total += EntryOutputSize(args[0], pack.Entry(i));
    if (total > limit) Fail(OutputTooLarge(outDir.string(), total, limit));
  }
  for (uint32_t i : chosen) ExtractEntry(args[0], pack, i, outDir);
  return 0;
}

int Run(int argc, char** argv) {
  return RunToolVerbs("pack", kUsage, {{"create", Create}, {"list", List}, {"extract", Extract}}, argc, argv);
}

// A namespace-scope object, constructed at program start; main finds the command by walking the
// list from TpxToolCommand::First() and calls Run with argv[0] as "pack".
TpxToolCommand command("pack", "build, list and unpack pack archives (create, list, extract)", Run);

}  // namespace
