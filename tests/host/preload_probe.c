// A library for the App preload's tests: loaded by nothing else, so whether it is mapped
// tells who holds it.
int qn_preload_probe(void) {
    return 42;
}
