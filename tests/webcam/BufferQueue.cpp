/*
 * Plays the buffer side of a V4L2 capture driver in user space. Each buffer is a memfd, mapped
 * here in one contiguous range, so the frame writer and whoever maps or exports the buffer share
 * the same pages. queue() moves a buffer to m_queued, the writer fills what nextQueued() returns,
 * complete() moves it to m_done and dequeue() hands it back, first in, first out. Requests answer
 * with 0 or an errno value. Nothing here locks, so callers have to serialise their calls.
 */
#include "BufferQueue.h"

#include "RealLibc.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// videobuf2 hands out at most this many buffers.
constexpr std::uint32_t MostBuffers = 32;
constexpr std::uint32_t TimestampFlags =
    V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC | V4L2_BUF_FLAG_TSTAMP_SRC_SOE;

// Mappings start on page boundaries, so the distance between buffers must be whole pages: with
// 4096-byte pages, 5000 becomes 8192 and 4096 stays.
std::size_t pageRounded(std::size_t size) {
    const auto page = std::size_t(sysconf(_SC_PAGESIZE));
    return (size + page - 1) / page * page;
}

} // namespace

BufferQueue::~BufferQueue() {
    release();
}

void BufferQueue::release() {
    if (m_memory != nullptr) {
        // One call unmaps all buffers, so it needs the buffer count before the list is cleared. A
        // client's own mappings and exported descriptors keep their memory.
        munmap(m_memory, m_stride * m_buffers.size());
    }
    for (const Buffer& b : m_buffers) {
        if (b.memoryFd >= 0) {
            RealLibc::close(b.memoryFd);
        }
    }
    m_memory = nullptr;
    m_buffers.clear();
    m_queued.clear();
    m_done.clear();
}

int BufferQueue::allocate(std::uint32_t& count, std::size_t size) {
    release();
    if (count == 0) {
        return 0;
    }
    // The caller gets the granted number back through `count`: a request for 40 becomes 32, while
    // 0 only frees the old buffers.
    count = std::min(count, MostBuffers);
    m_size = size;
    m_stride = pageRounded(size);
    // An address range for all of them, then each buffer's memfd mapped into its place.
    void* memory =
        RealLibc::mmap(nullptr, m_stride * count, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        return errno;
    }
    m_memory = static_cast<std::uint8_t*>(memory);
    m_buffers.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        Buffer& b = m_buffers[i];
        b.memoryFd = memfd_create("vistrel-webcam-buffer", MFD_CLOEXEC);
        // A new memfd is empty; without a size, touching its mapping would raise SIGBUS.
        if (b.memoryFd < 0 || ftruncate(b.memoryFd, off_t(m_stride)) != 0 ||
            RealLibc::mmap(m_memory + i * m_stride, m_stride, PROT_READ | PROT_WRITE,
                           MAP_SHARED | MAP_FIXED, b.memoryFd, 0) == MAP_FAILED) {
            // Saved first, because the calls in release() may overwrite errno.
            const int error = errno;
            release();
            return error;
        }
    }
    return 0;
}

void BufferQueue::describe(std::uint32_t index, v4l2_buffer& buffer) const {
    const Buffer& b = m_buffers[index];
    const std::uint32_t type = buffer.type;
    buffer = v4l2_buffer{};
    buffer.index = index;
    buffer.type = type;
    buffer.memory = V4L2_MEMORY_MMAP;
    // The offset is the token that map() turns back into an index: with a stride of 8192, buffer 2
    // gets 16384.
    buffer.m.offset = std::uint32_t(index * m_stride);
    buffer.length = std::uint32_t(m_size);
    buffer.bytesused = b.bytesUsed;
    buffer.sequence = b.sequence;
    buffer.timestamp = b.time;
    buffer.field = V4L2_FIELD_NONE;
    buffer.flags = b.flags | TimestampFlags | V4L2_BUF_FLAG_MAPPED;
    if (b.state == State::Queued) {
        buffer.flags |= V4L2_BUF_FLAG_QUEUED;
    } else if (b.state == State::Done) {
        buffer.flags |= V4L2_BUF_FLAG_DONE;
    }
}

int BufferQueue::query(v4l2_buffer& buffer) const {
    if (buffer.index >= m_buffers.size()) {
        return EINVAL;
    }
    describe(buffer.index, buffer);
    return 0;
}

int BufferQueue::queue(v4l2_buffer& buffer) {
    if (buffer.index >= m_buffers.size() || buffer.memory != V4L2_MEMORY_MMAP ||
        m_buffers[buffer.index].state != State::Dequeued) {
        return EINVAL;
    }
    m_buffers[buffer.index].state = State::Queued;
    m_queued.push_back(buffer.index);
    describe(buffer.index, buffer);
    return 0;
}

int BufferQueue::dequeue(v4l2_buffer& buffer) {
    if (m_done.empty()) {
        return EAGAIN;
    }
    const std::uint32_t index = m_done.front();
    m_done.pop_front();
    m_buffers[index].state = State::Dequeued;
    describe(index, buffer);
    buffer.flags &= ~V4L2_BUF_FLAG_DONE;
    return 0;
}

void* BufferQueue::map(void* address, std::size_t length, int protection, int flags, off_t offset,
                       int& error) const {
    // With no stride yet, the index becomes the buffer count, which the check below refuses, and a
    // division by zero is avoided.
    const auto index = m_stride == 0 ? m_buffers.size() : std::size_t(offset) / m_stride;
    if (offset < 0 || index >= m_buffers.size() || std::size_t(offset) % m_stride != 0 ||
        length == 0 || length > m_stride || !(flags & MAP_SHARED)) {
        error = EINVAL;
        return MAP_FAILED;
    }
    void* mapped = RealLibc::mmap(address, length, protection, flags, m_buffers[index].memoryFd, 0);
    error = mapped == MAP_FAILED ? errno : 0;
    return mapped;
}

int BufferQueue::exportBuffer(v4l2_exportbuffer& request) const {
    if ((request.flags & ~std::uint32_t(O_CLOEXEC | O_ACCMODE)) != 0 ||
        request.index >= m_buffers.size() || request.plane != 0) {
        return EINVAL;
    }
    // A new open file of the memfd, so that the access mode asked for is its own.
    const std::string path = "/proc/self/fd/" + std::to_string(m_buffers[request.index].memoryFd);
    const int fd = RealLibc::openat(AT_FDCWD, path.c_str(), int(request.flags), 0);
    if (fd < 0) {
        return errno;
    }
    // The descriptor now belongs to the caller; release() does not close it.
    request.fd = fd;
    return 0;
}

std::uint8_t* BufferQueue::nextQueued(std::size_t& capacity) {
    if (m_queued.empty()) {
        return nullptr;
    }
    capacity = m_size;
    // The buffer stays at the head of the queue until complete() takes it.
    return m_memory + m_queued.front() * m_stride;
}

void BufferQueue::complete(std::size_t used, std::uint32_t sequence, const timeval& time,
                           bool error) {
    // Needs a queued buffer: call it only after nextQueued() returned one, with no cancel() or
    // release() in between.
    const std::uint32_t index = m_queued.front();
    m_queued.pop_front();
    Buffer& b = m_buffers[index];
    b.state = State::Done;
    b.bytesUsed = std::uint32_t(used);
    b.sequence = sequence;
    b.time = time;
    b.flags = error ? V4L2_BUF_FLAG_ERROR : 0;
    m_done.push_back(index);
}

// Takes every buffer back without freeing memory, so mappings stay valid, but each buffer has to
// be queued again before it can be filled.
void BufferQueue::cancel() {
    for (Buffer& b : m_buffers) {
        b.state = State::Dequeued;
    }
    m_queued.clear();
    m_done.clear();
}
