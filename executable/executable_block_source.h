// Blocks held as resources of a Windows executable (PE32, PE32+ or 16-bit NE), read from the
// file without running it. The resource tables are read once when the source is opened; each
// Acquire then reads just that resource's bytes, so a large container is never held whole.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "seams/block_source.h"
#include "executable/resource_reader.h"

namespace kovessa {

enum class ExecutableFormat { Pe32, Pe32Plus, Ne };

enum class ExecutableOpenStatus {
  Ok = 0,
  NotExecutable,  // neither a PE nor an NE image
  Damaged,        // a PE or NE signature, but headers that run past the end of the file
};

class ExecutableBlockSource : public BlockSource {
 public:
  // Reads the headers and the resource tables of `file`. On Ok, `source` is set. Damage inside
  // the resource tables does not fail the opening: the intact resources stay usable, and
  // resourceStatus() says Damaged.
  static ExecutableOpenStatus Open(std::unique_ptr<ByteReader> file, std::unique_ptr<ExecutableBlockSource>& source);

  ExecutableFormat format() const { return format_; }
  ResourceStatus resourceStatus() const { return resourceStatus_; }
  // Every resource found, in the tables' order (for diagnostics).
  const std::vector<ResourceEntry>& resources() const { return resources_; }
  // Whether Acquire(name, type) would find a resource, without reading it.
  bool Contains(const char* name, const char* type) const;

  BlockView Acquire(const char* name, const char* type) override;
  void Release(const BlockView& view) override;

 private:
  ExecutableBlockSource() = default;
  const ResourceLocation* Find(const char* name, const char* type) const;

  std::unique_ptr<ByteReader> file_;
  ExecutableFormat format_ = ExecutableFormat::Pe32;
  ResourceStatus resourceStatus_ = ResourceStatus::Ok;
  std::vector<ResourceEntry> resources_;
  std::map<std::string, ResourceLocation> index_;  // type key, '/', name key -> first language
  std::map<std::uint32_t, std::vector<std::uint8_t>> open_;
  std::uint32_t nextHandle_ = 1;
};

const char* ExecutableFormatName(ExecutableFormat format);

}  // namespace kovessa
