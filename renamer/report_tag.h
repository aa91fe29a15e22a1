// The tag that the rename program puts into every report (the wParam of its messages). The
// reports go to every top-level window; the tag names the target directory they are about, so
// that a window acts only on the reports of the rename program it started itself, even while
// another instance's rename program reports at the same moment.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kovessa {

// A 32-bit hash (FNV-1a) of the directory text exactly as it is given on the rename program's
// command line, as UTF-16 code units; never 0, which a report without a tag carries.
std::uint32_t RenameReportTag(const std::uint16_t* units, std::size_t count);

}  // namespace kovessa
