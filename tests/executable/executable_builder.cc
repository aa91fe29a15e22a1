/*
 * Builds PE and NE executable images in memory and reports the file offsets of fields that callers
 * may want to overwrite. Both writers use small little-endian put helpers that grow the vector on
 * demand. For PE, the resource section is laid out first as a tree sorted by type, name and
 * language, then copied behind fixed headers and a code section. For NE, name records go out
 * grouped by type with blank data fields, which are patched once the other tables are written and
 * the data positions are known.
 */
#include "executable_builder.h"

#include <algorithm>
#include <map>

#include "text/utf8.h"

namespace kovessa::testing {

namespace {

// Integer division makes this work for any nonzero unit, not just powers of two. With unit 8, 13
// gives 20 / 8 * 8 = 16, while 16 and 0 stay as they are.
std::size_t AlignUp(std::size_t value, std::size_t unit) { return (value + unit - 1) / unit * unit; }

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Resource compiler order: strings (ignoring ASCII case) before numbers.
bool IdLess(const ResourceId& a, const ResourceId& b) {
  if (a.numeric != b.numeric) return !a.numeric;
  if (a.numeric) return a.number < b.number;
  // Texts that differ only in ASCII case are neither less nor greater, so a map with this order
  // treats them as one key.
  return Upper(a.text) < Upper(b.text);
}

struct IdOrder {
  bool operator()(const ResourceId& a, const ResourceId& b) const { return IdLess(a, b); }
};

std::vector<std::uint16_t> Utf16(const std::string& text) {
  std::vector<std::uint16_t> units;
  for (std::uint32_t code : DecodeUtf8(text)) {
    // Splits into a surrogate pair: 0x1F600 leaves 0xF600 after the subtraction, which gives
    // 0xD83D and 0xDE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      units.push_back(static_cast<std::uint16_t>(0xD800 + (code >> 10)));
      units.push_back(static_cast<std::uint16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      units.push_back(static_cast<std::uint16_t>(code));
    }
  }
  return units;
}

// A write past the end enlarges the vector with zeros in any gap, so fields that are skipped read
// as zero.
void Put(std::vector<std::uint8_t>& bytes, std::size_t at, const void* data, std::size_t size) {
  if (bytes.size() < at + size) bytes.resize(at + size);
  std::copy_n(static_cast<const std::uint8_t*>(data), size, bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

void PutU64(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t value) {
  PutU32(bytes, at, static_cast<std::uint32_t>(value));
  PutU32(bytes, at + 4, static_cast<std::uint32_t>(value >> 32));
}

// The resource section of a PE image, laid out from `base` (its image address).
struct ResourceSection {
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> dataEntries;      // offset in the section, in input order
  std::vector<std::size_t> nameDirectories;  // offset in the section, sorted type order
};

// Goes over the same sorted tree twice: first to add up the size of each area, then to fill the
// areas through running cursors. Directories come first, then data entries, id strings and data.
// One resource with a numbered type, the name "AB" and one language needs 3 * 24 = 72 bytes of
// directories, a data entry at 72, a 6-byte string at 88, and data from 94 rounded up to 96.
ResourceSection LayOutResources(const std::vector<TestResource>& resources, std::uint32_t base) {
  using Languages = std::map<std::uint16_t, std::size_t>;  // language -> input index
  using Names = std::map<ResourceId, Languages, IdOrder>;
  std::map<ResourceId, Names, IdOrder> tree;
  for (std::size_t i = 0; i < resources.size(); ++i) {
    // A later resource with the same type, name and language takes over the slot; the earlier one
    // is not written and its data entry offset stays 0.
    tree[resources[i].type][resources[i].name][resources[i].language] = i;
  }
  // Sizes of each area, then their places.
  std::size_t directories = 16 + 8 * tree.size();
  std::size_t strings = 0;
  // Must agree with what nameField writes: a 16-bit length and the UTF-16 units. A name used under
  // two types is stored, and so counted, twice.
  auto stringSize = [](const ResourceId& id) { return id.numeric ? 0 : 2 + 2 * Utf16(id.text).size(); };
  for (const auto& [type, names] : tree) {
    directories += 16 + 8 * names.size();
    strings += stringSize(type);
    for (const auto& [name, languages] : names) {
      directories += 16 + 8 * languages.size();
      strings += stringSize(name);
    }
  }
  const std::size_t dataEntryStart = directories;
  const std::size_t stringStart = dataEntryStart + 16 * resources.size();
  std::size_t dataStart = AlignUp(stringStart + strings, 8);

  ResourceSection section;
  section.dataEntries.resize(resources.size());
  std::vector<std::uint8_t>& out = section.bytes;
  std::size_t nextDirectory = 0;
  std::size_t nextString = stringStart;
  std::size_t nextDataEntry = dataEntryStart;
  std::size_t nextData = dataStart;

  auto writeDirectory = [&](std::size_t at, std::size_t named, std::size_t numbered) {
    PutU16(out, at + 12, static_cast<std::uint16_t>(named));
    PutU16(out, at + 14, static_cast<std::uint16_t>(numbered));
  };
  // The high bit tells a string offset, counted from the section start, from a number. Each call
  // for a string uses up string space, so call it once per directory entry.
  auto nameField = [&](const ResourceId& id) -> std::uint32_t {
    if (id.numeric) return id.number;
    const std::vector<std::uint16_t> units = Utf16(id.text);
    const std::size_t at = nextString;
    PutU16(out, at, static_cast<std::uint16_t>(units.size()));
    for (std::size_t k = 0; k < units.size(); ++k) PutU16(out, at + 2 + 2 * k, units[k]);
    nextString += 2 + 2 * units.size();
    return 0x80000000u | static_cast<std::uint32_t>(at);
  };
  auto countNamed = [](const auto& map) {
    return static_cast<std::size_t>(std::count_if(map.begin(), map.end(), [](const auto& p) { return !p.first.numeric; }));
  };

  out.assign(dataStart, 0);
  const std::size_t root = nextDirectory;
  nextDirectory += 16 + 8 * tree.size();
  writeDirectory(root, countNamed(tree), tree.size() - countNamed(tree));
  std::size_t typeSlot = root + 16;
  for (const auto& [type, names] : tree) {
    const std::size_t nameDirectory = nextDirectory;
    section.nameDirectories.push_back(nameDirectory);
    nextDirectory += 16 + 8 * names.size();
    writeDirectory(nameDirectory, countNamed(names), names.size() - countNamed(names));
    PutU32(out, typeSlot, nameField(type));
    // The high bit marks an offset that leads to another directory. Language entries leave it
    // clear because they lead to a data entry.
    PutU32(out, typeSlot + 4, 0x80000000u | static_cast<std::uint32_t>(nameDirectory));
    typeSlot += 8;
    std::size_t nameSlot = nameDirectory + 16;
    for (const auto& [name, languages] : names) {
      const std::size_t languageDirectory = nextDirectory;
      nextDirectory += 16 + 8 * languages.size();
      writeDirectory(languageDirectory, 0, languages.size());
      PutU32(out, nameSlot, nameField(name));
      PutU32(out, nameSlot + 4, 0x80000000u | static_cast<std::uint32_t>(languageDirectory));
      nameSlot += 8;
      std::size_t languageSlot = languageDirectory + 16;
      for (const auto& [language, index] : languages) {
        const std::vector<std::uint8_t>& data = resources[index].bytes;
        const std::size_t entry = nextDataEntry;
        nextDataEntry += 16;
        section.dataEntries[index] = entry;
        PutU32(out, languageSlot, language);
        PutU32(out, languageSlot + 4, static_cast<std::uint32_t>(entry));
        languageSlot += 8;
        // This is an image address, not a section offset: with base 0x3000, data at 96 is stored
        // as 0x3060.
        PutU32(out, entry, base + static_cast<std::uint32_t>(nextData));
        PutU32(out, entry + 4, static_cast<std::uint32_t>(data.size()));
        PutU32(out, entry + 8, 1252);
        // An empty resource writes nothing. The cursor is already a multiple of 8 and stays put,
        // so the entry has size 0 and shares its address with whatever data follows.
        if (!data.empty()) Put(out, nextData, data.data(), data.size());
        nextData = AlignUp(nextData + data.size(), 8);
        if (out.size() < nextData) out.resize(nextData);
      }
    }
  }
  return section;
}

}  // namespace

ResourceId Named(const std::string& text) {
  ResourceId id;
  id.text = text;
  return id;
}

ResourceId Numbered(std::uint16_t number) {
  ResourceId id;
  id.numeric = true;
  id.number = number;
  return id;
}

void PutU16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
  const std::uint8_t raw[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
  Put(bytes, at, raw, 2);
}

void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  PutU16(bytes, at, static_cast<std::uint16_t>(value));
  PutU16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

// Multiplying by 31 repeats every 256 positions, so the i >> 8 term moves each block on by one:
// with seed 1, byte 0 is 17 and byte 256 is 18.
std::vector<std::uint8_t> PatternBytes(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed * 17 + i * 31 + (i >> 8));
  return bytes;
}

// The file has code at 0x200 and resources at 0x400, while the image has them at 0x1000 and
// 0x3000. The sections are shifted by 0xE00 and 0x2C00, so the shift of one cannot map an address
// in the other.
BuiltPe BuildPe(const std::vector<TestResource>& resources, bool pe32Plus) {
  constexpr std::size_t kPeHeader = 0x80;
  constexpr std::uint32_t kFileAlignment = 0x200;
  constexpr std::uint32_t kSectionAlignment = 0x1000;
  constexpr std::uint32_t kCodeRva = 0x1000;
  constexpr std::uint32_t kResourceRva = 0x3000;
  constexpr std::size_t kCodeRaw = 0x200;
  constexpr std::size_t kResourceRaw = 0x400;

  BuiltPe built;
  std::vector<std::uint8_t>& out = built.bytes;
  const ResourceSection section = LayOutResources(resources, kResourceRva);
  // The section size decides the file size: 96 bytes of resources round up to 0x200, for a file of
  // 0x600 bytes. Header fields not set below keep this zero fill.
  out.assign(kResourceRaw + AlignUp(section.bytes.size(), kFileAlignment), 0);

  out[0] = 'M';
  out[1] = 'Z';
  PutU32(out, 0x3C, kPeHeader);
  Put(out, kPeHeader, "PE\0\0", 4);
  const std::size_t coff = kPeHeader + 4;
  const std::uint16_t optionalSize = pe32Plus ? 240 : 224;
  PutU16(out, coff, pe32Plus ? 0x8664 : 0x014C);
  PutU16(out, coff + 2, 2);  // sections
  PutU16(out, coff + 16, optionalSize);
  PutU16(out, coff + 18, pe32Plus ? 0x2022 : 0x2102);  // executable DLL

  const std::size_t optional = coff + 20;
  built.optionalHeader = optional;
  PutU16(out, optional, pe32Plus ? 0x20B : 0x10B);
  PutU32(out, optional + 4, kFileAlignment);  // size of code
  PutU32(out, optional + 20, kCodeRva);       // base of code
  // PE32+ has a 64-bit image base at 24, where PE32 has its base of data and then a 32-bit image
  // base at 28. Both end at 32, so the next fields share their offsets.
  if (pe32Plus) {
    PutU64(out, optional + 24, 0x180000000ull);
  } else {
    PutU32(out, optional + 28, 0x10000000u);
  }
  PutU32(out, optional + 32, kSectionAlignment);
  PutU32(out, optional + 36, kFileAlignment);
  PutU16(out, optional + 40, 4);  // operating system version
  PutU16(out, optional + 48, 4);  // subsystem version
  const std::uint32_t imageSize =
      static_cast<std::uint32_t>(AlignUp(kResourceRva + section.bytes.size(), kSectionAlignment));
  PutU32(out, optional + 56, imageSize);
  PutU32(out, optional + 60, kFileAlignment);  // size of headers
  PutU16(out, optional + 68, 2);               // GUI subsystem
  const std::size_t directories = optional + (pe32Plus ? 112 : 96);
  PutU32(out, directories - 4, 16);
  built.resourceDataDirectory = directories + 16;
  PutU32(out, built.resourceDataDirectory, kResourceRva);
  PutU32(out, built.resourceDataDirectory + 4, static_cast<std::uint32_t>(section.bytes.size()));

  // For PE32+, the larger case, the table starts at 0x188 and its two 40-byte headers end at
  // 0x1D8, which still fits below the code at 0x200.
  const std::size_t table = optional + optionalSize;
  Put(out, table, ".text\0\0\0", 8);
  PutU32(out, table + 8, kFileAlignment);
  PutU32(out, table + 12, kCodeRva);
  PutU32(out, table + 16, kFileAlignment);
  PutU32(out, table + 20, static_cast<std::uint32_t>(kCodeRaw));
  PutU32(out, table + 36, 0x60000020u);
  std::fill_n(out.begin() + kCodeRaw, kFileAlignment, std::uint8_t{0xCC});

  built.resourceSectionHeader = table + 40;
  Put(out, table + 40, ".rsrc\0\0\0", 8);
  PutU32(out, table + 48, static_cast<std::uint32_t>(section.bytes.size()));
  PutU32(out, table + 52, kResourceRva);
  PutU32(out, table + 56, static_cast<std::uint32_t>(AlignUp(section.bytes.size(), kFileAlignment)));
  PutU32(out, table + 60, static_cast<std::uint32_t>(kResourceRaw));
  PutU32(out, table + 76, 0x40000040u);
  if (!section.bytes.empty()) Put(out, kResourceRaw, section.bytes.data(), section.bytes.size());

  built.resourceRaw = kResourceRaw;
  built.resourceRva = kResourceRva;
  for (std::size_t entry : section.dataEntries) built.dataEntries.push_back(kResourceRaw + entry);
  for (std::size_t directory : section.nameDirectories) built.nameDirectories.push_back(kResourceRaw + directory);
  return built;
}

// BuildNe stores exactly this result, so tests can compare against it. 44 bytes become 48 with
// shift 4 and 512 with shift 9; empty input stays empty.
std::vector<std::uint8_t> PaddedToUnits(std::vector<std::uint8_t> bytes, std::uint16_t alignShift) {
  bytes.resize(AlignUp(bytes.size(), std::size_t{1} << alignShift), 0);
  return bytes;
}

BuiltNe BuildNe(const std::vector<TestResource>& resources, std::uint16_t alignShift) {
  constexpr std::size_t kNeHeader = 0x40;
  constexpr std::size_t kResourceTable = kNeHeader + 0x40;
  const std::size_t unit = std::size_t{1} << alignShift;

  // Group the records by type, in order of first appearance.
  std::vector<ResourceId> types;
  // Runs parallel to types: members[t] holds the input indexes for types[t]. Texts are compared
  // exactly, so types that differ in case form separate groups, unlike in the PE tree.
  std::vector<std::vector<std::size_t>> members;
  for (std::size_t i = 0; i < resources.size(); ++i) {
    std::size_t t = 0;
    while (t < types.size() && (types[t].numeric != resources[i].type.numeric ||
                                types[t].number != resources[i].type.number || types[t].text != resources[i].type.text)) {
      ++t;
    }
    if (t == types.size()) {
      types.push_back(resources[i].type);
      members.emplace_back();
    }
    members[t].push_back(i);
  }

  BuiltNe built;
  built.neHeader = kNeHeader;
  built.resourceTable = kResourceTable;
  built.nameRecords.resize(resources.size());
  std::vector<std::uint8_t>& out = built.bytes;
  out.assign(kResourceTable, 0);
  out[0] = 'M';
  out[1] = 'Z';
  PutU32(out, 0x3C, kNeHeader);

  // The table: shift, type records, terminator, then the strings they name.
  std::size_t recordsSize = 2 + 2;
  // The total is needed before any record is written, because records hold the offsets of strings
  // that come after them. Two types with three resources between them take 4 + 2 * 8 + 3 * 12 = 56
  // bytes.
  for (const auto& group : members) recordsSize += 8 + 12 * group.size();
  std::size_t nextString = kResourceTable + recordsSize;
  std::vector<std::uint8_t> strings;
  // A set top bit marks a number; otherwise the value is an offset from the start of the resource
  // table. A string is one length byte and its UTF-8 bytes, so the text must be shorter than 256
  // bytes.
  auto idField = [&](const ResourceId& id) -> std::uint16_t {
    if (id.numeric) return static_cast<std::uint16_t>(0x8000 | id.number);
    const std::size_t at = nextString + strings.size();
    strings.push_back(static_cast<std::uint8_t>(id.text.size()));
    strings.insert(strings.end(), id.text.begin(), id.text.end());
    return static_cast<std::uint16_t>(at - kResourceTable);
  };
  PutU16(out, kResourceTable, alignShift);
  std::size_t at = kResourceTable + 2;
  std::vector<std::pair<std::size_t, std::size_t>> pending;  // record offset, resource index
  for (std::size_t t = 0; t < types.size(); ++t) {
    PutU16(out, at, idField(types[t]));
    PutU16(out, at + 2, static_cast<std::uint16_t>(members[t].size()));
    at += 8;
    for (std::size_t index : members[t]) {
      built.nameRecords[index] = at;
      PutU16(out, at + 4, 0x0C30);  // moveable, pure, preload
      PutU16(out, at + 6, idField(resources[index].name));
      pending.emplace_back(at, index);
      at += 12;
    }
  }
  // A zero type id ends the records. After it, at equals nextString, which is what makes the
  // offsets given out by idField right.
  PutU16(out, at, 0);
  at += 2;
  strings.push_back(0);
  Put(out, at, strings.data(), strings.size());
  at += strings.size();

  // Resident names (the module name, ordinal 0), no module references, no imported names, an
  // empty entry table, and the non-resident names (the description).
  const std::size_t residentNames = at;
  const std::string module = "KOVTEST";
  out.push_back(static_cast<std::uint8_t>(module.size()));
  out.insert(out.end(), module.begin(), module.end());
  out.push_back(0);
  out.push_back(0);
  out.push_back(0);
  const std::size_t moduleReferences = out.size();
  const std::size_t importedNames = out.size();
  out.push_back(0);
  const std::size_t entryTable = out.size();
  out.push_back(0);
  out.push_back(0);
  const std::size_t nonResidentNames = out.size();
  const std::string description = "test image";
  out.push_back(static_cast<std::uint8_t>(description.size()));
  out.insert(out.end(), description.begin(), description.end());
  out.push_back(0);
  out.push_back(0);
  out.push_back(0);
  const std::size_t nonResidentSize = out.size() - nonResidentNames;

  const std::size_t ne = kNeHeader;
  out[ne] = 'N';
  out[ne + 1] = 'E';
  out[ne + 2] = 5;  // linker version
  // Table positions count from the NE header, except the one at 0x2C for the non-resident names,
  // which counts from the start of the file.
  PutU16(out, ne + 0x04, static_cast<std::uint16_t>(entryTable - ne));
  PutU16(out, ne + 0x06, 2);
  PutU16(out, ne + 0x0C, 0x0300);  // a program for the Windows API
  PutU16(out, ne + 0x20, static_cast<std::uint16_t>(nonResidentSize));
  PutU16(out, ne + 0x22, static_cast<std::uint16_t>(kResourceTable - ne));  // no segments
  PutU16(out, ne + 0x24, static_cast<std::uint16_t>(kResourceTable - ne));
  PutU16(out, ne + 0x26, static_cast<std::uint16_t>(residentNames - ne));
  PutU16(out, ne + 0x28, static_cast<std::uint16_t>(moduleReferences - ne));
  PutU16(out, ne + 0x2A, static_cast<std::uint16_t>(importedNames - ne));
  PutU32(out, ne + 0x2C, static_cast<std::uint32_t>(nonResidentNames));
  PutU16(out, ne + 0x32, alignShift);
  PutU16(out, ne + 0x34, static_cast<std::uint16_t>(resources.size()));
  out[ne + 0x36] = 2;  // Windows
  PutU16(out, ne + 0x3E, 0x030A);  // expected Windows version 3.10

  // The data, each at a whole unit and padded to whole units.
  for (const auto& [record, index] : pending) {
    // Starting at a whole unit means the shift loses no bits: with shift 4, offset 336 is stored
    // as 21. Both fields are 16-bit unit counts, so with shift 4 the data must start below 1 MiB.
    out.resize(AlignUp(out.size(), unit), 0);
    const std::size_t start = out.size();
    const std::vector<std::uint8_t> data = PaddedToUnits(resources[index].bytes, alignShift);
    out.insert(out.end(), data.begin(), data.end());
    PutU16(out, record, static_cast<std::uint16_t>(start >> alignShift));
    PutU16(out, record + 2, static_cast<std::uint16_t>(data.size() >> alignShift));
  }
  return built;
}

}  // namespace kovessa::testing
