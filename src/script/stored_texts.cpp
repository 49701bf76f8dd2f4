// The two stored texts: each is kept with 128 added to every byte and a zero byte at its end, in
// a writable buffer that the loader restores in place once per process.
#include "script/stored_texts.h"

#include <array>
#include <cstddef>
#include <mutex>

namespace {

template <size_t N>
constexpr std::array<unsigned char, N> Shifted(const char (&text)[N]) {
    std::array<unsigned char, N> out{};
    for (size_t i = 0; i + 1 < N; ++i)
        out[i] = static_cast<unsigned char>((static_cast<unsigned char>(text[i]) + 128) & 0xFF);
    out[N - 1] = 0;
    return out;
}

constinit auto g_storedCredit = Shifted("Quake3 add-on installer, free software");
constinit auto g_storedSecond =
    Shifted("Nobody reads this line; it rides along in every copy of the installer.");

std::once_flag g_restoreOnce;

void Restore(unsigned char* text) {
    for (; *text != 0; ++text)
        *text = static_cast<unsigned char>((*text + 128) & 0xFF);
}

}  // namespace

void G_RestoreStoredTexts() {
    std::call_once(g_restoreOnce, [] {
        Restore(g_storedCredit.data());
        Restore(g_storedSecond.data());
    });
}

const char* G_StoredText(int index) {
    if (index == 0)
        return reinterpret_cast<const char*>(g_storedCredit.data());
    if (index == 1)
        return reinterpret_cast<const char*>(g_storedSecond.data());
    return nullptr;
}
