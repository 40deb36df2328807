#include "ui/files/object_placing.h"

#include <algorithm>
#include <optional>

#include "helper/objects/room.h"
#include "tessock.h"
#include "ui/files/object_file.h"

namespace pelrin {

namespace {

using namespace tessock;

std::string Nibbles(uint64_t count)
{
    return std::to_string(count) + (count == 1 ? " nibble" : " nibbles");
}

// Both placings refuse, once the room was there, only an object that the
// calculator's own measure finds longer than what was given.
std::string RunsPastTheFile(size_t count)
{
    return "The calculator reads an object longer than the " + Nibbles(count) +
           " after its header: the file is cut short, or what it holds is no object.";
}

std::string HoldsNoObject()
{
    return "It holds no object: nothing follows its " + std::to_string(ObjectHeaderBytes) + "-byte header.";
}

std::string WhyNotOnStack(size_t count)
{
    const StackWords words = StackWords::Read();
    if (!words.InOrder())
        return "The calculator's memory is not laid out for objects: its object area and data stack are out of order.";
    const int64_t room = std::max<int64_t>(0, std::min(words.RoomBeforeStack(), words.RoomAfterBlock()));
    if (int64_t(count) > room)
        return "It does not fit in the calculator's memory: its object has " + Nibbles(count) +
               ", and there is room for " + Nibbles(uint64_t(room)) + ".";
    return RunsPastTheFile(count);
}

std::string WhyNotInPort1(const std::string& name, size_t count)
{
    uint32_t size = 0;
    uint8_t* port = nullptr;
    KHGetPort1(&size, &port);
    if (!port)
        return "There is no port 1.";
    if (size > Port1Window)
        return "Port 1 has " + Nibbles(size) + ", more than the calculator reaches there (" + Nibbles(Port1Window) +
               ").";
    const uint64_t entry = PortEntryNibbles(PortNameLength(name.c_str()), static_cast<uint32_t>(count));
    if (!PortFreePlace(port, size, entry)) {
        // Where the entries end, found as the smallest entry finds it; an
        // entry fits when it ends before the port's last nibble.
        const std::optional<uint64_t> end = PortFreePlace(port, size, PortEntryNibbles(0, 1));
        return "It does not fit in port 1: with its name its entry takes " + Nibbles(entry) +
               ", and port 1 has room for " + Nibbles(end ? size - *end - 1 : 0) + ".";
    }
    return RunsPastTheFile(count);
}

} // namespace

std::string PlaceOnStack(const std::vector<uint8_t>& nibbles)
{
    if (nibbles.empty())
        return HoldsNoObject();
    if (KHPushObject(nibbles.data(), static_cast<uint32_t>(nibbles.size())))
        return {};
    return WhyNotOnStack(nibbles.size());
}

std::string PlaceInPort1(const std::string& name, const std::vector<uint8_t>& nibbles)
{
    if (nibbles.empty())
        return HoldsNoObject();
    if (KHLoadInPort1(name.c_str(), nibbles.data(), static_cast<uint32_t>(nibbles.size())))
        return {};
    return WhyNotInPort1(name, nibbles.size());
}

} // namespace pelrin
