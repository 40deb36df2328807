#include "tests/helper/support/transfer_peers.h"

#include <cstdlib>
#include <cstring>

#include "tessock.h"

namespace test {

namespace {

int32_t SendToPeer(uint32_t byte)
{
    const uint8_t b = static_cast<uint8_t>(byte);
    return WriteToPeer(&b, 1) ? 1 : 0;
}

} // namespace

std::vector<uint8_t> FileData(size_t count)
{
    std::vector<uint8_t> data(count);
    uint32_t seed = 0x2545F491u + static_cast<uint32_t>(count);
    for (uint8_t& b : data) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return data;
}

std::vector<uint8_t> EveryByteValueTwice()
{
    std::vector<uint8_t> data(512);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i);
    return data;
}

PeerRun SendToGKermit(const std::vector<uint8_t>& data, std::chrono::seconds timeout,
                      const std::vector<std::string>& options)
{
    std::vector<std::string> command{"gkermit", "-q", "-r", "-i", "-P"};
    command.insert(command.end(), options.begin(), options.end());
    return RunPeer(command, [](uint8_t byte) { KHKermitOnByteReceived(byte); }, [&] {
        KHKermitSendFile(&SendToPeer, "FOO", data.data(), static_cast<uint32_t>(data.size()));
    }, false, false, timeout);
}

PeerRun SendToRx(const std::vector<uint8_t>& data, std::chrono::seconds timeout)
{
    const auto begin = [&] {
        // The library takes the buffer over and frees it.
        uint8_t* buffer = static_cast<uint8_t*>(std::malloc(data.size() + 1));
        if (buffer && !data.empty())
            std::memcpy(buffer, data.data(), data.size());
        KHXModemSendFile(&SendToPeer, buffer, static_cast<uint32_t>(data.size()));
    };
    PeerRun run = RunPeer({"rx", "-b", "-q", "FOO"}, [](uint8_t byte) { KHXModemOnByteReceived(byte); }, begin, true,
                          true, timeout);
    // rx flushes its output as it ends, so its answer to the end of transmission may never arrive.
    KHXModemSendFile(nullptr, nullptr, 0);
    return run;
}

PeerRun SendRaw(size_t count, bool bytePerWrite, std::chrono::seconds timeout)
{
    const std::vector<uint8_t> bytes(count, 0x55);
    const size_t step = bytePerWrite ? 1 : count;
    const auto write = [&] {
        for (size_t at = 0; at < count; at += step)
            WriteToPeer(&bytes[at], step);
    };
    PeerRun run = RunPeer({"dd", "of=/dev/null", "bs=" + std::to_string(count), "count=1", "iflag=fullblock",
                           "status=none"}, [](uint8_t) {}, write, false, false, timeout);
    run.Error.clear(); // dd leaves no file
    return run;
}

} // namespace test
