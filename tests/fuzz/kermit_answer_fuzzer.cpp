// Random answers to a Kermit transfer of random data, mostly well formed with
// a fuzzed MAXL, QBIN, count of fields, sequence, type or length, raw bytes
// between them: nothing is read past the data, every packet is whole and
// within its limits, and the data packets decode to the file's head with the
// 8th-bit prefix the transfer took up.
#include "helper/kermit/kermit.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/helper/support/kermit_model.h"

static std::vector<uint8_t> Sent;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in{data, size};
    tessock::Kermit.Maxl = 17 + in.byte() % 78;
    std::vector<uint8_t> file(in.u32() % 3000);
    for (uint8_t& b : file)
        b = in.byte();
    std::vector<uint8_t> decoded;
    uint32_t sequence = 0;
    // Every packet sent since the last look: SOH to CR, LEN true to its
    // length, LEN and the data field within their limits, the check sound,
    // and the data so far the file's head.
    const auto checkPackets = [&] {
        for (const test::kermit::Packet& p : test::kermit::SplitPackets(Sent)) {
            bool cut = false;
            if (p.Type == 'D') {
                const std::vector<uint8_t> bytes = test::kermit::Decode(p.Field, tessock::Kermit.EighthBitPrefix, &cut);
                decoded.insert(decoded.end(), bytes.begin(), bytes.end());
            }
            fuzz::Check(p.Sound && p.Len <= static_cast<uint32_t>(tessock::KermitMaximumMaxl) &&
                        p.Field.size() <= tessock::KermitDataFieldSize && !cut &&
                        (p.Type != 'D' || !p.Field.empty()) && decoded.size() <= file.size() &&
                        std::equal(decoded.begin(), decoded.end(), file.begin()));
        }
        Sent.clear();
    };
    const auto record = [](uint32_t byte) -> int32_t { Sent.push_back(static_cast<uint8_t>(byte)); return 1; };
    KHKermitSendFile(record, "NAME", file.data(), static_cast<uint32_t>(file.size()));
    checkPackets();
    while (in.Size > 0) {
        const uint8_t kind = in.byte() % 6, first = in.byte(), second = in.byte(), third = in.byte();
        std::vector<uint8_t> answer;
        if (kind == 0)
            answer = test::kermit::SendInitAck(first, second, std::string(third % 90, static_cast<char>(in.byte())));
        else if (kind <= 2)
            answer = test::kermit::Ack(++sequence % 64);
        else if (kind == 3)
            answer = test::kermit::Ack(first % 64, std::string(second % 100, 'x'), third & 1 ? 'Y' : 'N');
        else if (kind == 4) {
            for (int n = first % 16; n >= 0; --n)
                answer.push_back(in.byte());
        } else {
            answer = test::kermit::Ack(sequence % 64);
            answer[first % answer.size()] = second;
        }
        for (uint8_t b : answer)
            KHKermitOnByteReceived(b);
        checkPackets();
    }
    tessock::KermitFreeCopies();
    return 0;
}
