// The three symbols of glibc 2.32 and later that g++ 12's static C++ run-time refers to, for the
// programs built against Debian 11's glibc 2.31 (cmake/linux-compat.cmake). Each is hidden: the
// run-time linked into the program binds to it, nothing loaded later sees it (the Qt dialog's
// libraries keep the system's glibc and C++ run-time).
#include <errno.h>
#include <link.h>
#include <sys/random.h>

#include <cstdint>
#include <cstring>

#define Q3_HIDDEN __attribute__((visibility("hidden")))

extern "C" {

// glibc 2.32: "this process has one thread", letting the run-time skip atomic operations. Never
// claimed here: the run-time always takes the atomic way, which is right with any number of
// threads.
Q3_HIDDEN char __libc_single_threaded = 0;

// glibc 2.36: std::random_device's "arc4random" source, from the kernel's random bytes.
Q3_HIDDEN uint32_t arc4random() {
    uint32_t value = 0;
    auto* out = reinterpret_cast<unsigned char*>(&value);
    size_t left = sizeof value;
    while (left > 0) {
        const ssize_t n = ::getrandom(out, left, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            __builtin_trap();  // no random bytes at all: never go on with predictable ones
        }
        out += n;
        left -= static_cast<size_t>(n);
    }
    return value;
}

// glibc 2.35: the unwinder's way of finding the object that holds a code address and its
// exception-handling frame table (PT_GNU_EH_FRAME), as the unwinder did before it with
// dl_iterate_phdr. The layout is glibc's (bits/dl_find_object.h, x86-64).
struct dl_find_object {
    unsigned long long dlfo_flags;
    void* dlfo_map_start;
    void* dlfo_map_end;
    struct link_map* dlfo_link_map;
    void* dlfo_eh_frame;
    unsigned long long __dlfo_reserved[7];
};

namespace {

struct Search {
    uintptr_t address;
    dl_find_object* result;
    bool found;
};

int VisitObject(dl_phdr_info* info, size_t, void* data) {
    Search& search = *static_cast<Search*>(data);
    const ElfW(Phdr)* frames = nullptr;
    bool inside = false;
    uintptr_t start = UINTPTR_MAX, end = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_LOAD) {
            const uintptr_t from = info->dlpi_addr + segment.p_vaddr;
            const uintptr_t to = from + segment.p_memsz;
            inside = inside || (search.address >= from && search.address < to);
            start = from < start ? from : start;
            end = to > end ? to : end;
        } else if (segment.p_type == PT_GNU_EH_FRAME) {
            frames = &segment;
        }
    }
    if (!inside)
        return 0;
    std::memset(search.result, 0, sizeof *search.result);
    search.result->dlfo_map_start = reinterpret_cast<void*>(start);
    search.result->dlfo_map_end = reinterpret_cast<void*>(end);
    search.result->dlfo_eh_frame =
        frames != nullptr ? reinterpret_cast<void*>(info->dlpi_addr + frames->p_vaddr) : nullptr;
    search.found = true;
    return 1;
}

}  // namespace

Q3_HIDDEN int _dl_find_object(void* address, dl_find_object* result) {
    Search search{reinterpret_cast<uintptr_t>(address), result, false};
    ::dl_iterate_phdr(VisitObject, &search);
    return search.found ? 0 : -1;
}

}  // extern "C"
