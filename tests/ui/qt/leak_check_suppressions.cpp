// For the address-sanitizer build: the font library keeps its caches until the process ends,
// which the leak checker reports as leaks. Nothing of ours is suppressed.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
