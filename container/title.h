#pragma once

namespace kovessa {

struct ContainerContext;

// Fills context.title with the container's title, cut to its first 31 bytes (the cut may split
// a two-byte character). Returns 1, or 0 when no block is open or the header is damaged (the
// title is then left unchanged).
int ReadTitle(ContainerContext& context);

}  // namespace kovessa
