// Two processor states set side by side, register by register, for a test
// or a fuzz target to say what differed rather than only that something did.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/processor/cpu_state.h"

namespace test {

// One line per field: the value where got and want agree, else both, the
// line marked with '*'. A-D are shown in the form live in each state's mode;
// the form that is not live gets a line only where it differs. The fetch
// pointer, a host address, is left out.
std::string CpuAccount(const korvane::CpuState& got, const korvane::CpuState& want);

// One line of such an account, for the fields of other records.
std::string AccountLine(std::string_view name, const std::string& got, const std::string& want);

} // namespace test
