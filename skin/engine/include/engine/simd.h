// Which vector instructions the engine's kernels use. The kernels are built for each level and
// the best one the processor runs is picked once at start-up; tests can ask for any level the
// processor supports.
#pragma once

namespace engine {

enum class SimdLevel {
    best,   // the best level this processor supports
    scalar, // plain code
    avx2,   // AVX2 with FMA, 8 floats
    avx512, // AVX-512 F/VL/DQ, 16 floats
};

// The level `best` stands for on this processor.
SimdLevel bestSimdLevel();
// Whether this processor runs the level (scalar and best always).
bool simdSupported(SimdLevel level);
// The concrete level to run for a request: `best` and unsupported levels become the best one.
SimdLevel resolveSimdLevel(SimdLevel level);
const char* simdLevelName(SimdLevel level);

} // namespace engine
