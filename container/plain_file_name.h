#pragma once

namespace kovessa {

// Reduces a stored name in place to a plain file name: everything up to and including the last
// "\", "/" or ":" is dropped, scanning the text as code page 932 so that the second byte of a
// two-byte character is never taken for a separator. No stored name can then lead outside the
// target directory.
void ReduceToPlainFileName(char* name);

// 1 when a reduced name can be written: not empty, not "." and not "..", and whole code page
// 932 text (a name with a broken two-byte character has no form on any host, and the short
// name made from it could pair its bytes differently).
int IsWritableFileName(const char* name);

}  // namespace kovessa
