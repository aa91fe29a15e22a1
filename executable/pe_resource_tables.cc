/*
 * Sizes a resource directory and fills in its bytes. LayOut alone decides where each region
 * begins, and both PeResourceDataStart and BuildPeResourceTables use it, so a caller can place the
 * data before the tables are built, provided the entries and names stay the same in between.
 * Building moves three cursors, for tables, strings and data entries, through those regions.
 * Entries are written in the order given, so SortPeResources has to run first.
 */
#include "executable/pe_resource_tables.h"

#include <algorithm>
#include <cstring>

namespace kovessa {

namespace {

constexpr std::uint32_t kHighBit = 0x80000000u;

// The unit must not be 0. With a unit of 8, 13 becomes 16 and 16 stays 16.
std::uint64_t AlignUp(std::uint64_t value, std::uint64_t unit) { return (value + unit - 1) / unit * unit; }

std::uint16_t UpperUnit(std::uint16_t u) { return (u >= 'a' && u <= 'z') ? static_cast<std::uint16_t>(u - 32) : u; }

// A name that is the beginning of another comes first. Exact units decide only between names alike
// in capitals and length: "AB" precedes "ab", as 0x41 is less than 0x61.
bool IdLess(const PeResourceId& a, const PeResourceId& b) {
  if (a.named != b.named) return a.named;
  if (!a.named) return a.number < b.number;
  const std::size_t n = std::min(a.text.size(), b.text.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint16_t x = UpperUnit(a.text[i]);
    const std::uint16_t y = UpperUnit(b.text[i]);
    if (x != y) return x < y;
  }
  if (a.text.size() != b.text.size()) return a.text.size() < b.text.size();
  return a.text < b.text;
}

// Offsets from the start of the section; the directory tables begin at 0.
struct Layout {
  std::uint64_t stringsAt = 0;
  std::uint64_t entriesAt = 0;
  std::uint64_t dataAt = 0;
};

// One numbered type with one name of 6 units and one numbered language needs three tables of 16 +
// 8 bytes, so the strings begin at 72. The string takes 2 + 12 bytes, the data entries begin at 88
// (86 rounded up to 4), and the data at 104.
Layout LayOut(const std::vector<PeResourceType>& types) {
  std::uint64_t size = 16 + 8ull * types.size();
  std::uint64_t strings = 0;
  std::uint64_t leafCount = 0;
  // A length word and the units, with no terminator. Equal names are counted each time they occur,
  // which must match how idField stores them below.
  auto stringSize = [](const PeResourceId& id) { return id.named ? 2 + 2ull * id.text.size() : 0; };
  for (const PeResourceType& type : types) {
    size += 16 + 8ull * type.names.size();
    strings += stringSize(type.id);
    for (const PeResourceName& name : type.names) {
      size += 16 + 8ull * name.leaves.size();
      strings += stringSize(name.id);
      for (const PeResourceLeaf& leaf : name.leaves) strings += stringSize(leaf.language);
      leafCount += name.leaves.size();
    }
  }
  Layout layout;
  layout.stringsAt = size;
  layout.entriesAt = AlignUp(layout.stringsAt + strings, 4);
  layout.dataAt = AlignUp(layout.entriesAt + 16 * leafCount, kPeResourceDataAlignment);
  return layout;
}

}  // namespace

// Types and names share one comparison because both call their key id; leaves are compared by
// language. Children move along with their parent, so the levels can be sorted from the top down.
void SortPeResources(std::vector<PeResourceType>& types) {
  auto byId = [](const auto& a, const auto& b) { return IdLess(a.id, b.id); };
  std::stable_sort(types.begin(), types.end(), byId);
  for (PeResourceType& type : types) {
    std::stable_sort(type.names.begin(), type.names.end(), byId);
    for (PeResourceName& name : type.names) {
      std::stable_sort(name.leaves.begin(), name.leaves.end(),
                       [](const PeResourceLeaf& a, const PeResourceLeaf& b) { return IdLess(a.language, b.language); });
    }
  }
}

std::uint64_t PeResourceDataStart(const std::vector<PeResourceType>& types) { return LayOut(types).dataAt; }

bool BuildPeResourceTables(const PeDirectoryHeader& rootHeader, const std::vector<PeResourceType>& types,
                           std::uint32_t sectionRva, std::vector<std::uint8_t>& bytes, std::string& message) {
  // A table stores its numbers of named and numbered entries in 16-bit fields.
  if (types.size() > 0xFFFF) {
    message = "too many resource types";
    return false;
  }
  for (const PeResourceType& type : types) {
    if (type.names.size() > 0xFFFF) {
      message = "too many resources of one type";
      return false;
    }
  }
  const Layout layout = LayOut(types);
  // The zero fill also supplies the padding between the regions.
  bytes.assign(static_cast<std::size_t>(layout.dataAt), 0);
  std::uint64_t nextDirectory = 0;
  std::uint64_t nextString = layout.stringsAt;
  std::uint64_t nextEntry = layout.entriesAt;
  auto put16 = [&](std::uint64_t at, std::uint16_t v) { StoreLe16(&bytes[static_cast<std::size_t>(at)], v); };
  auto put32 = [&](std::uint64_t at, std::uint32_t v) { StoreLe32(&bytes[static_cast<std::size_t>(at)], v); };
  // Storing a name moves nextString, so this must be called exactly once for each id. The result
  // is the number itself, or the string's section offset with the high bit set.
  auto idField = [&](const PeResourceId& id) -> std::uint32_t {
    if (!id.named) return id.number;
    const auto at = static_cast<std::uint32_t>(nextString);
    put16(at, static_cast<std::uint16_t>(id.text.size()));
    for (std::size_t i = 0; i < id.text.size(); ++i) put16(at + 2 + 2 * i, id.text[i]);
    nextString += 2 + 2ull * id.text.size();
    return kHighBit | at;
  };
  // A table for `items`, its named entries first (the items are in compiler order).
  auto directory = [&](const PeDirectoryHeader& header, const auto& items, auto idOf) {
    std::size_t named = 0;
    for (const auto& item : items) named += idOf(item).named ? 1 : 0;
    const auto at = static_cast<std::uint32_t>(nextDirectory);
    std::memcpy(&bytes[at], header.bytes, sizeof header.bytes);
    put16(at + 12, static_cast<std::uint16_t>(named));
    put16(at + 14, static_cast<std::uint16_t>(items.size() - named));
    nextDirectory += 16 + 8ull * items.size();
    return at;
  };
  auto typeId = [](const PeResourceType& t) -> const PeResourceId& { return t.id; };
  auto nameId = [](const PeResourceName& n) -> const PeResourceId& { return n.id; };
  auto languageId = [](const PeResourceLeaf& l) -> const PeResourceId& { return l.language; };

  // Breadth first: the root, then each type's table, then each name's table.
  const std::uint32_t root = directory(rootHeader, types, typeId);
  // Every table gets its offset before any entry is written, because entries point to the tables
  // below them. The order of these calls fixes the offsets: in the example at LayOut the root lies
  // at 0, the type's table at 24 and the name's at 48.
  std::vector<std::uint32_t> typeTables;
  for (const PeResourceType& type : types) typeTables.push_back(directory(type.header, type.names, nameId));
  std::vector<std::vector<std::uint32_t>> nameTables(types.size());
  for (std::size_t t = 0; t < types.size(); ++t) {
    for (const PeResourceName& name : types[t].names) {
      nameTables[t].push_back(directory(name.header, name.leaves, languageId));
    }
  }
  for (std::size_t t = 0; t < types.size(); ++t) {
    const std::uint32_t at = root + 16 + 8 * static_cast<std::uint32_t>(t);
    put32(at, idField(types[t].id));
    // The high bit marks an offset that leads to another table. A leaf's offset leaves it clear,
    // since it leads to a data entry.
    put32(at + 4, kHighBit | typeTables[t]);
    for (std::size_t n = 0; n < types[t].names.size(); ++n) {
      const PeResourceName& name = types[t].names[n];
      const std::uint32_t nameAt = typeTables[t] + 16 + 8 * static_cast<std::uint32_t>(n);
      put32(nameAt, idField(name.id));
      put32(nameAt + 4, kHighBit | nameTables[t][n]);
      for (std::size_t l = 0; l < name.leaves.size(); ++l) {
        const PeResourceLeaf& leaf = name.leaves[l];
        const std::uint32_t leafAt = nameTables[t][n] + 16 + 8 * static_cast<std::uint32_t>(l);
        put32(leafAt, idField(leaf.language));
        const auto entry = static_cast<std::uint32_t>(nextEntry);
        put32(leafAt + 4, entry);
        // The one address here that counts from the image base; the other offsets count from the
        // section's start. Data at offset 0x68 in a section at 0x5000 gets 0x5068.
        put32(entry, sectionRva + leaf.data.rva);
        put32(entry + 4, leaf.data.size);
        put32(entry + 8, leaf.data.codePage);
        put32(entry + 12, leaf.data.reserved);
        nextEntry += 16;
      }
    }
  }
  return true;
}

}  // namespace kovessa
