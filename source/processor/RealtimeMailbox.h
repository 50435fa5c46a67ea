#pragma once

#include <array>
#include <atomic>
#include <type_traits>

/** Hands the newest value of a small record from one writing thread to the
    audio thread without locks, waiting or allocation: three slots, one the
    writer fills, one the reader holds, one in between that they swap
    atomically (a triple buffer). The reader always sees a whole record, the
    newest one published before it looked. One writer at a time (callers
    serialise writers); one reader at a time. */
template <typename T>
class RealtimeMailbox
{
public:
    static_assert (std::is_trivially_copyable_v<T>, "records cross threads by plain copy");

    /** Writer side. */
    void publish (const T& value) noexcept
    {
        slots[(std::size_t) back] = value;
        back = middle.exchange (back | freshBit, std::memory_order_acq_rel) & indexMask;
    }

    /** Reader side: the newest published record (a default one before any). */
    const T& latest() noexcept
    {
        if ((middle.load (std::memory_order_relaxed) & freshBit) != 0)
            front = middle.exchange (front, std::memory_order_acq_rel) & indexMask;
        return slots[(std::size_t) front];
    }

private:
    static constexpr int freshBit = 4;
    static constexpr int indexMask = 3;

    std::array<T, 3> slots{};
    int back = 0;  // the writer's own
    int front = 1; // the reader's own
    std::atomic<int> middle{2};
};
