// An object file's body placed in the calculator's memory, on the data
// stack or as a named entry in port 1, with the engine stopped by the
// caller. A refusal is said in the person's terms: what did not fit where,
// or what is wrong with the object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelrin {

// Empty when the object was placed; otherwise why it was not, the machine
// left as it was.
std::string PlaceOnStack(const std::vector<uint8_t>& nibbles);
std::string PlaceInPort1(const std::string& name, const std::vector<uint8_t>& nibbles);

} // namespace pelrin
