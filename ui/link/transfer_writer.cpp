#include "ui/link/transfer_writer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <utility>

#include "tessock.h"

namespace pelrin {

namespace {

using Clock = std::chrono::steady_clock;

// A byte waits for the calculator in slices this long, so that a cancel is
// seen promptly whatever the calculator does.
constexpr std::chrono::milliseconds WaitSlice{10};

std::atomic<TransferWriter*> CurrentWriter{nullptr};

} // namespace

TransferWriter::TransferWriter() : Thread([this] { Run(); })
{
    CurrentWriter.store(this, std::memory_order_release);
}

TransferWriter::~TransferWriter()
{
    TransferWriter* self = this;
    CurrentWriter.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    {
        std::lock_guard guard(Lock);
        Quit = true;
        ++Cancels;
        Bytes.clear();
    }
    Wake.notify_all();
    Thread.join();
}

TransferWriter* TransferWriter::Current()
{
    return CurrentWriter.load(std::memory_order_acquire);
}

void TransferWriter::Queue(uint8_t byte, bool typed)
{
    {
        std::lock_guard guard(Lock);
        Bytes.push_back({byte, typed});
    }
    Wake.notify_all();
}

size_t TransferWriter::Cancel()
{
    std::unique_lock lock(Lock);
    ++Cancels;
    size_t typed = static_cast<size_t>(std::count_if(Bytes.begin(), Bytes.end(), [](Entry e) { return e.Typed; }));
    Bytes.clear();
    // Only the byte in hand now: bytes queued meanwhile are not waited for.
    const uint64_t inHand = Taken;
    Settled.wait(lock, [&] { return Done >= inHand; });
    typed += std::exchange(TypedDropped, 0);
    return typed;
}

size_t TransferWriter::Waiting() const
{
    std::lock_guard guard(Lock);
    return Bytes.size() + static_cast<size_t>(Taken - Done);
}

bool TransferWriter::LastSentTyped() const
{
    std::lock_guard guard(Lock);
    return LastTyped;
}

bool TransferWriter::Cancelled(uint64_t cancels) const
{
    std::lock_guard guard(Lock);
    return Cancels != cancels;
}

void TransferWriter::Run()
{
    for (;;) {
        Entry entry{};
        uint64_t cancels = 0;
        {
            std::unique_lock lock(Lock);
            Wake.wait(lock, [this] { return Quit || !Bytes.empty(); });
            if (Quit)
                return;
            entry = Bytes.front();
            Bytes.pop_front();
            cancels = Cancels;
            ++Taken;
        }
        const Outcome outcome = Send(entry.Byte, cancels);
        {
            std::lock_guard guard(Lock);
            if (outcome == Outcome::Dropped && entry.Typed)
                ++TypedDropped;
            // Before Done: once a cancel returns this is the byte last sent.
            if (outcome == Outcome::Sent)
                LastTyped = entry.Typed;
            ++Done;
        }
        Settled.notify_all();
    }
}

TransferWriter::Outcome TransferWriter::Send(uint8_t byte, uint64_t cancels)
{
    while (!Cancelled(cancels)) {
        const Clock::time_point before = Clock::now();
        if (KHSerialSendByte(byte, static_cast<uint32_t>(WaitSlice.count())))
            return Outcome::Sent;
        // A wait that ran out took its whole slice; a byte the engine
        // refused comes back at once, and is not offered again.
        if (Clock::now() - before < WaitSlice)
            return Outcome::Refused;
    }
    return Outcome::Dropped;
}

namespace {

bool QueueToCurrent(uint8_t byte, bool typed)
{
    TransferWriter* writer = TransferWriter::Current();
    if (writer)
        writer->Queue(byte, typed);
    return writer != nullptr;
}

} // namespace

int32_t TransferByteSender(uint32_t byte)
{
    return QueueToCurrent(static_cast<uint8_t>(byte), false) ? 1 : 0;
}

bool SendTypedByte(uint8_t byte)
{
    return QueueToCurrent(byte, true);
}

} // namespace pelrin
