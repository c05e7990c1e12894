#pragma once

#include <linux/videodev2.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <sys/types.h>
#include <vector>

// The MMAP buffers of one capture queue, each in a memfd of its own: the application maps buffer
// i at the offset QUERYBUF gives (i times a page-rounded stride) or takes a descriptor of it
// with EXPBUF (PipeWire passes that to its clients), and the camera writes into its own mapping
// of all of them, side by side. Keeps each buffer's state as videobuf2 does: with the
// application, queued for the camera, or done and waiting to be dequeued. Each method returns
// 0 or an errno value. Not thread-safe: the device's lock guards it.
class BufferQueue {
public:
    BufferQueue() = default;
    BufferQueue(const BufferQueue&) = delete;
    BufferQueue& operator=(const BufferQueue&) = delete;
    ~BufferQueue();

    // Allocates `count` buffers of `size` bytes each (count 0 frees them). Returns the count
    // made through `count`.
    int allocate(std::uint32_t& count, std::size_t size);
    std::uint32_t count() const { return std::uint32_t(m_buffers.size()); }

    int query(v4l2_buffer& buffer) const;
    int queue(v4l2_buffer& buffer);
    int dequeue(v4l2_buffer& buffer);
    // Maps the buffer at `offset` for the application.
    void* map(void* address, std::size_t length, int protection, int flags, off_t offset,
              int& error) const;
    // A new descriptor of one buffer's memory, as videobuf2's EXPBUF gives a DMABUF: opened
    // with the access mode and close-on-exec flag asked for, and keeping the memory after the
    // buffers are freed.
    int exportBuffer(v4l2_exportbuffer& request) const;

    bool hasDone() const { return !m_done.empty(); }
    // The next queued buffer's memory for the camera to fill, or null when none is queued.
    std::uint8_t* nextQueued(std::size_t& capacity);
    // Completes the buffer nextQueued gave: `used` bytes, the frame's sequence number and time.
    void complete(std::size_t used, std::uint32_t sequence, const timeval& time, bool error);
    // Hands every buffer back to the application, as STREAMOFF does.
    void cancel();

private:
    enum class State { Dequeued, Queued, Done };
    struct Buffer {
        int memoryFd = -1;
        State state = State::Dequeued;
        std::uint32_t bytesUsed = 0;
        std::uint32_t sequence = 0;
        std::uint32_t flags = 0;
        timeval time{};
    };

    void release();
    void describe(std::uint32_t index, v4l2_buffer& buffer) const;

    std::uint8_t* m_memory = nullptr; // every buffer, one stride apart
    std::size_t m_size = 0;
    std::size_t m_stride = 0;
    std::vector<Buffer> m_buffers;
    std::deque<std::uint32_t> m_queued;
    std::deque<std::uint32_t> m_done;
};
