// Preloaded into the real program by bench/startup/run.sh: each time a window's backing
// store goes to the screen, "flush MS" goes to standard error, MS since QN_BENCH_T0 (the
// launcher's clock in ns, date +%s%N). The program is timed as it ships, with nothing of
// the bench built in.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double msSinceLaunch(void) {
    static long long t0 = -1;
    if (t0 < 0) {
        const char *launched = getenv("QN_BENCH_T0");
        t0 = launched ? atoll(launched) : 0;
    }
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (double)((long long)now.tv_sec * 1000000000LL + now.tv_nsec - t0) / 1e6;
}

// QBackingStore::flush(const QRegion &, QWindow *, const QPoint &), through which the
// widgets' repaint manager puts every frame on the screen.
void _ZN13QBackingStore5flushERK7QRegionP7QWindowRK6QPoint(void *store, const void *region,
                                                           void *window, const void *offset) {
    typedef void (*Flush)(void *, const void *, void *, const void *);
    static Flush real;
    if (!real)
        real = (Flush)dlsym(RTLD_NEXT, "_ZN13QBackingStore5flushERK7QRegionP7QWindowRK6QPoint");
    real(store, region, window, offset);
    fprintf(stderr, "flush %.2f\n", msSinceLaunch());
}
