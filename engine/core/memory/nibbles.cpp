#include "engine/core/memory/nibbles.h"

namespace korvane {

// The probe takes the feature's name only as a literal, hence a macro.
#if defined(__x86_64__)
#define KORVANE_HOST_SUPPORTS(feature) (__builtin_cpu_init(), __builtin_cpu_supports(feature) != 0)
#else
#define KORVANE_HOST_SUPPORTS(feature) false
#endif

bool HostHasBmi2 = KORVANE_HOST_SUPPORTS("bmi2");
bool HostHasPclmul = KORVANE_HOST_SUPPORTS("pclmul");

#undef KORVANE_HOST_SUPPORTS

} // namespace korvane
