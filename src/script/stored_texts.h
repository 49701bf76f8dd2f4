// The two texts the installer carries with every byte shifted by 128. The loader restores them
// in place on its first run; the first becomes the credit line, the second is shown nowhere.
#pragma once

// The stored text 0 (the credit line) or 1, as it stands now: still shifted before the first
// load, restored after it. Null for any other index.
const char* G_StoredText(int index);
// Restores both texts in place; only the first call does anything.
void G_RestoreStoredTexts();
