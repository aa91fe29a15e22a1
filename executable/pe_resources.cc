#include "executable/pe_resources.h"

#include "text/utf8.h"

namespace kovessa {

namespace {

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const std::vector<std::uint16_t>& units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    std::uint32_t unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size()) {
      const std::uint32_t next = units[i + 1];
      if (next >= 0xDC00 && next <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
    AppendUtf8(out, unit);
  }
  return out;
}

ResourceId ToResourceId(const PeResourceId& raw) {
  ResourceId id;
  id.numeric = !raw.named;
  if (raw.named) {
    id.text = Utf16ToUtf8(raw.text);
  } else {
    id.number = raw.number;
  }
  return id;
}

ResourceLocation ToLocation(const PeDataEntry& data) { return {data.fileOffset, data.size}; }

// Among `entries` from `from` on, the first whose id matches `query`; false when none does, or
// when it is no subdirectory. Sets `damaged` when an entry could not be judged.
bool FindSubdirectory(PeResourceWalker& walker, const std::vector<PeDirectoryEntry>& entries, const char* query,
                      std::size_t& from, bool& damaged) {
  for (; from < entries.size(); ++from) {
    PeResourceId id;
    if (!walker.ReadId(entries[from].idField, id)) {
      damaged = true;
      continue;
    }
    if (!ResourceIdMatches(ToResourceId(id), query)) continue;
    if (!entries[from].IsDirectory()) {
      damaged = true;
      return false;
    }
    return true;
  }
  return false;
}

}  // namespace

ResourceStatus FindPeResource(ByteReader& file, const PeImage& image, const char* type, const char* name,
                              ResourceLocation& location) {
  if (image.resourceRva == 0) return ResourceStatus::NotFound;
  PeResourceWalker walker(file, image);
  bool damaged = false;
  // Like the loader, take the first type and the first name that match: ids are unique in an
  // intact directory, and one path down keeps the work linear in the size of three directories.
  PeDirectoryHeader header;
  std::vector<PeDirectoryEntry> types;
  std::vector<PeDirectoryEntry> names;
  std::vector<PeDirectoryEntry> languages;
  std::size_t t = 0;
  std::size_t n = 0;
  if (!walker.ReadDirectory(0, header, types)) return ResourceStatus::Damaged;
  if (!FindSubdirectory(walker, types, type, t, damaged)) {
    return damaged ? ResourceStatus::Damaged : ResourceStatus::NotFound;
  }
  if (!walker.ReadDirectory(types[t].Target(), header, names)) return ResourceStatus::Damaged;
  if (!FindSubdirectory(walker, names, name, n, damaged)) {
    return damaged ? ResourceStatus::Damaged : ResourceStatus::NotFound;
  }
  if (!walker.ReadDirectory(names[n].Target(), header, languages)) return ResourceStatus::Damaged;
  for (const PeDirectoryEntry& language : languages) {
    PeDataEntry data;
    if (!language.IsDirectory() && walker.ReadData(language.Target(), data)) {
      location = ToLocation(data);
      return ResourceStatus::Ok;
    }
    damaged = true;
  }
  return damaged ? ResourceStatus::Damaged : ResourceStatus::NotFound;
}

ResourceStatus ListPeResources(ByteReader& file, const PeImage& image, std::vector<ResourceEntry>& entries) {
  entries.clear();
  return ListPeResources(file, image, [&entries](const ResourceEntry& entry) { entries.push_back(entry); });
}

ResourceStatus ListPeResources(ByteReader& file, const PeImage& image, const ResourceVisitor& visit) {
  // The tree is walked, not kept: one name at a time is held, however many there are.
  bool damaged = false;
  ResourceEntry entry;
  PeTreeVisitor walk;
  walk.type = [&entry](PeResourceType&& type) { entry.type = ToResourceId(type.id); };
  walk.name = [&entry](PeResourceName&& name) { entry.name = ToResourceId(name.id); };
  walk.leaf = [&](PeResourceLeaf&& leaf) {
    // A language is a number; a named one is damage.
    if (leaf.language.named) {
      damaged = true;
      return;
    }
    entry.language = leaf.language.number;
    entry.location = ToLocation(leaf.data);
    visit(entry);
  };
  const ResourceStatus status = WalkPeResourceTree(file, image, walk);
  return (damaged || status != ResourceStatus::Ok) ? ResourceStatus::Damaged : ResourceStatus::Ok;
}

}  // namespace kovessa
