// Processor feature detection for the kernels.
#include "engine/simd.h"

namespace engine {

namespace {

// Each level needs all the features named in its target attribute in simdops.h, since the compiler
// may use any of them in that level's kernels.
SimdLevel detect() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512dq"))
        return SimdLevel::avx512;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return SimdLevel::avx2;
#endif
    return SimdLevel::scalar;
}

} // namespace

SimdLevel bestSimdLevel() {
    // Detection runs once, on the first call; initialisation of a local static is thread-safe.
    static const SimdLevel level = detect();
    return level;
}

bool simdSupported(SimdLevel level) {
    switch (level) {
    case SimdLevel::best:
    case SimdLevel::scalar:
        return true;
    case SimdLevel::avx2:
        return bestSimdLevel() == SimdLevel::avx2 || bestSimdLevel() == SimdLevel::avx512;
    case SimdLevel::avx512:
        return bestSimdLevel() == SimdLevel::avx512;
    }
    return false;
}

// Never returns best: an unsupported request falls back to the detected level, so asking for
// avx512 on an AVX2 processor gives avx2.
SimdLevel resolveSimdLevel(SimdLevel level) {
    return level != SimdLevel::best && simdSupported(level) ? level : bestSimdLevel();
}

const char* simdLevelName(SimdLevel level) {
    switch (resolveSimdLevel(level)) {
    case SimdLevel::scalar:
        return "scalar";
    case SimdLevel::avx2:
        return "avx2";
    case SimdLevel::avx512:
        return "avx512";
    // Kept for completeness of the switch, as the resolved level is one of the three above.
    default:
        return "?";
    }
}

} // namespace engine
