/* A small Windows program with resources of many kinds, cross-built as a stub for the tests of
   the resource rewriter. Run (for example under Wine) it lists the container blocks it finds
   through the loader, with a checksum of each, and reads back one string. */
#include <stdio.h>
#include <windows.h>

int main(void) {
  HMODULE self = GetModuleHandleA(NULL);
  char name[16];
  char text[64] = {0};
  for (int i = 0;; ++i) {
    sprintf(name, "BLOCK%d", i);
    HRSRC found = FindResourceA(self, name, "ZEFAFILE");
    if (found == NULL) {
      printf("blocks %d\n", i);
      break;
    }
    const unsigned char* bytes = (const unsigned char*)LockResource(LoadResource(self, found));
    const DWORD size = SizeofResource(self, found);
    unsigned long sum = 0;
    for (DWORD k = 0; k < size; ++k) sum = sum * 31u + bytes[k];
    printf("%s %lu %08lx\n", name, (unsigned long)size, sum);
  }
  LoadStringA(self, 2, text, sizeof text);
  printf("string %s\n", text);
  return 0;
}
