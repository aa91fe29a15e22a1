// Names of one container compared as Windows compares file names: ASCII letters in any case,
// never the second byte of a two-byte character.
#pragma once

#include <set>
#include <string>

namespace kovessa {

// `name` with its ASCII capitals made small, stepping over two-byte characters.
std::string FoldedName(const std::string& name);

class NameSet {
 public:
  void Add(const std::string& name) { names_.insert(FoldedName(name)); }
  bool Contains(const std::string& name) const { return names_.count(FoldedName(name)) != 0; }

 private:
  std::set<std::string> names_;
};

}  // namespace kovessa
