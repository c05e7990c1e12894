/*
 * Plays one V4L2 video node: it answers ioctls, keeps the set of open files and runs a thread that
 * fills queued buffers at the frame rate. An application takes the stream with S_FMT, S_PARM or
 * REQBUFS, queues buffers, and starts the thread with STREAMON; each finished frame marks the
 * owning file readable and wakes a waiting DQBUF. m_mutex guards the state that the ioctls, the
 * thread and the test-side calls share, and m_changed announces a finished frame, a stop or an
 * unplugging. Waiting for a frame and joining the thread both let go of the mutex, so state read
 * before them must be checked again.
 */
#include "WebcamDevice.h"

#include "OpenFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/mman.h>
#include <sys/sysmacros.h>

namespace {

constexpr unsigned VideoMajor = 81;
// Upper bound on m_history, so a long stream does not grow it without end. After 1025 frames,
// frame 1 can no longer be looked up.
constexpr std::size_t RememberedFrames = 1024;
// The kernel version uvcvideo reports: Debian 12's.
constexpr std::uint32_t KernelVersion = (6U << 16) | (1U << 8);
constexpr std::uint32_t NodeCapabilities = V4L2_CAP_STREAMING | V4L2_CAP_EXT_PIX_FORMAT;

// Taking the array by reference gives the field's size at compile time. At most Size - 1 bytes are
// copied, so the text stays terminated.
template <std::size_t Size> void copyText(__u8 (&target)[Size], const std::string& text) {
    std::memset(target, 0, Size);
    std::memcpy(target, text.data(), std::min(text.size(), Size - 1));
}

timespec now(clockid_t clock) {
    timespec time{};
    clock_gettime(clock, &time);
    return time;
}

} // namespace

WebcamDevice::WebcamDevice(int index, const WebcamConfig& config, std::function<void()> unplugDue)
    : m_index(index), m_unplugDue(std::move(unplugDue)), m_plugged(now(CLOCK_REALTIME)),
      m_config(config), m_formats(config.modes, config.metadataOnly) {
    m_controls.setInactiveWrite(config.inactiveWrite);
}

WebcamDevice::~WebcamDevice() {
    {
        // The flag is changed under the mutex so that the thread cannot miss it between testing
        // its condition and going to sleep.
        std::lock_guard lock(m_mutex);
        m_streaming = false;
        m_changed.notify_all();
    }
    if (m_thread.joinable()) {
        // The last reference may go away inside m_unplugDue, which runs on the streaming thread. A
        // thread cannot join itself, and destroying a std::thread that is still joinable ends the
        // program, so it is detached.
        if (m_thread.get_id() == std::this_thread::get_id()) {
            m_thread.detach();
        } else {
            m_thread.join();
        }
    }
}

// Returns a copy, as configure may replace m_config once the lock is gone.
WebcamConfig WebcamDevice::config() const {
    std::lock_guard lock(m_mutex);
    return m_config;
}

// Makes the node look like a character device under the video major, with the index as minor
// number. The index also goes into the inode number, so two nodes do not look like the same file.
struct stat WebcamDevice::nodeStatus() const {
    struct stat status {};
    status.st_dev = makedev(0, 5); // devtmpfs
    status.st_ino = 1000 + ino_t(m_index);
    status.st_mode = S_IFCHR | 0660;
    status.st_nlink = 1;
    status.st_gid = 44; // the video group
    status.st_rdev = makedev(VideoMajor, unsigned(m_index));
    status.st_blksize = 4096;
    status.st_atim = status.st_mtim = status.st_ctim = m_plugged;
    return status;
}

void WebcamDevice::attach(OpenFile& file) {
    std::lock_guard lock(m_mutex);
    m_files.insert(&file);
    // disconnect signals just the files known at that moment, so one attached later has to be
    // signalled here.
    if (!m_connected) {
        file.signal(true);
    }
}

// The last close of a file: the stream and buffers it held go, as uvcvideo's release does.
void WebcamDevice::release(OpenFile& file) {
    std::unique_lock lock(m_mutex);
    m_files.erase(&file);
    if (m_privileged == &file) {
        // The stream must end before the buffers go, since the thread writes into them.
        // m_privileged is cleared last because stopStreaming still uses it to reset the file's
        // signal.
        stopStreaming(lock);
        std::uint32_t none = 0;
        m_queue.allocate(none, 0);
        m_privileged = nullptr;
    }
}

bool WebcamDevice::isConnected() const {
    std::lock_guard lock(m_mutex);
    return m_connected;
}

// Unplugged: the stream ends, waiting DQBUFs return, and every open file becomes readable so
// that a poll() in progress returns (the poll wrapper reports it as an error).
void WebcamDevice::disconnect() {
    std::lock_guard lock(m_mutex);
    m_connected = false;
    // The thread is told to stop but not joined here; it leaves at its next wake-up, and
    // stopStreaming or the destructor collects it.
    m_streaming = false;
    for (OpenFile* file : m_files) {
        file->signal(true);
    }
    m_changed.notify_all();
}

int WebcamDevice::ioctl(OpenFile& file, unsigned long request, void* argument) {
    // Held for the whole call and passed on to buffers, because DQBUF and stopping the stream must
    // release it while they wait.
    std::unique_lock lock(m_mutex);
    if (!m_connected) {
        return ENODEV;
    }
    switch (request) {
    case VIDIOC_QUERYCAP:
    case VIDIOC_ENUMINPUT:
    case VIDIOC_G_INPUT:
    case VIDIOC_S_INPUT:
        return identity(request, argument);
    case VIDIOC_ENUM_FMT:
    case VIDIOC_ENUM_FRAMESIZES:
    case VIDIOC_ENUM_FRAMEINTERVALS:
    case VIDIOC_G_FMT:
    case VIDIOC_S_FMT:
    case VIDIOC_TRY_FMT:
    case VIDIOC_G_PARM:
    case VIDIOC_S_PARM:
        return formats(file, request, argument);
    case VIDIOC_REQBUFS:
    case VIDIOC_QUERYBUF:
    case VIDIOC_QBUF:
    case VIDIOC_DQBUF:
    case VIDIOC_STREAMON:
    case VIDIOC_STREAMOFF:
    case VIDIOC_EXPBUF:
        return buffers(file, request, argument, lock);
    case VIDIOC_QUERYCTRL:
    case VIDIOC_QUERY_EXT_CTRL:
    case VIDIOC_QUERYMENU:
    case VIDIOC_G_CTRL:
    case VIDIOC_S_CTRL:
    case VIDIOC_G_EXT_CTRLS:
    case VIDIOC_S_EXT_CTRLS:
    case VIDIOC_TRY_EXT_CTRLS:
        return controls(request, argument);
    default:
        // CREATE_BUFS, CROPCAP, G_SELECTION, the TV standards, events, ...
        return ENOTTY;
    }
}

int WebcamDevice::queryCapabilities(v4l2_capability& capability) const {
    capability = v4l2_capability{};
    copyText(capability.driver, m_config.driver);
    copyText(capability.card, m_config.card);
    copyText(capability.bus_info, m_config.busInfo);
    capability.version = KernelVersion;
    capability.device_caps =
        NodeCapabilities | (m_config.metadataOnly ? V4L2_CAP_META_CAPTURE : V4L2_CAP_VIDEO_CAPTURE);
    // The whole camera's: its video node and its metadata node.
    capability.capabilities =
        NodeCapabilities | V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_META_CAPTURE | V4L2_CAP_DEVICE_CAPS;
    return 0;
}

int WebcamDevice::identity(unsigned long request, void* argument) const {
    // Handled ahead of the metadata check because a metadata node answers QUERYCAP too.
    if (request == VIDIOC_QUERYCAP) {
        return queryCapabilities(*static_cast<v4l2_capability*>(argument));
    }
    if (m_config.metadataOnly) {
        return ENOTTY; // a metadata node has no inputs
    }
    if (request == VIDIOC_ENUMINPUT) {
        auto& input = *static_cast<v4l2_input*>(argument);
        if (input.index != 0) {
            return EINVAL;
        }
        input = v4l2_input{};
        copyText(input.name, "Camera 1");
        input.type = V4L2_INPUT_TYPE_CAMERA;
        return 0;
    }
    int& selected = *static_cast<int*>(argument);
    if (request == VIDIOC_G_INPUT) {
        selected = 0;
        return 0;
    }
    // S_INPUT: input 0 is the one that ENUMINPUT lists, so any other choice is refused.
    return selected == 0 ? 0 : EINVAL;
}

// Like uvcvideo, the first file to change the stream's settings holds them until it is closed.
bool WebcamDevice::takePrivileges(OpenFile& file) {
    if (m_privileged == nullptr) {
        m_privileged = &file;
    }
    return m_privileged == &file;
}

int WebcamDevice::formats(OpenFile& file, unsigned long request, void* argument) {
    switch (request) {
    case VIDIOC_ENUM_FMT:
        return m_formats.enumerate(*static_cast<v4l2_fmtdesc*>(argument));
    case VIDIOC_ENUM_FRAMESIZES:
        return m_formats.frameSizes(*static_cast<v4l2_frmsizeenum*>(argument));
    case VIDIOC_ENUM_FRAMEINTERVALS:
        return m_formats.frameIntervals(*static_cast<v4l2_frmivalenum*>(argument));
    case VIDIOC_G_FMT:
        return m_formats.get(*static_cast<v4l2_format*>(argument));
    case VIDIOC_TRY_FMT:
        return m_formats.negotiate(*static_cast<v4l2_format*>(argument), false);
    case VIDIOC_G_PARM:
        return m_formats.getRate(*static_cast<v4l2_streamparm*>(argument));
    default:
        break;
    }
    // S_FMT and S_PARM. uvcvideo also refuses a new format while buffers exist.
    const bool format = request == VIDIOC_S_FMT;
    // The order matters: a refusal for busyFormat or a running stream comes before takePrivileges
    // and so does not make this file the owner. S_PARM passes while buffers exist, as long as
    // nothing streams.
    if ((format && m_config.busyFormat) || m_streaming || !takePrivileges(file) ||
        (format && m_queue.count() > 0)) {
        return EBUSY;
    }
    return format ? m_formats.negotiate(*static_cast<v4l2_format*>(argument), true)
                  : m_formats.setRate(*static_cast<v4l2_streamparm*>(argument));
}

int WebcamDevice::requestBuffers(OpenFile& file, v4l2_requestbuffers& request) {
    if (request.type != m_formats.bufferType() || m_config.metadataOnly) {
        return EINVAL; // metadata is not streamed here
    }
    if (request.memory != V4L2_MEMORY_MMAP) {
        return EINVAL;
    }
    if (m_config.busyBuffers || m_streaming || !takePrivileges(file)) {
        return EBUSY;
    }
    // The buffers are sized for the current format, which is why S_FMT is refused while any exist.
    const int error = m_queue.allocate(request.count, m_formats.frameBytes());
    request.capabilities = V4L2_BUF_CAP_SUPPORTS_MMAP;
    return error;
}

int WebcamDevice::buffers(OpenFile& file, unsigned long request, void* argument,
                          std::unique_lock<std::mutex>& lock) {
    if (request == VIDIOC_REQBUFS) {
        return requestBuffers(file, *static_cast<v4l2_requestbuffers*>(argument));
    }
    // The rest name the buffer type: in a v4l2_buffer or v4l2_exportbuffer, or as the int
    // STREAMON takes.
    std::uint32_t type = 0;
    if (request == VIDIOC_STREAMON || request == VIDIOC_STREAMOFF) {
        type = *static_cast<std::uint32_t*>(argument);
    } else if (request == VIDIOC_EXPBUF) {
        type = static_cast<v4l2_exportbuffer*>(argument)->type;
    } else {
        // The type field sits at a different offset in each structure, so the argument must be
        // read as the structure that belongs to the request.
        type = static_cast<v4l2_buffer*>(argument)->type;
    }
    if (type != m_formats.bufferType()) {
        return EINVAL;
    }
    // A file that has not yet taken the stream is refused here as well, because m_privileged is
    // then null or another file.
    if (m_privileged != &file) {
        return EBUSY; // another file owns the queue
    }
    switch (request) {
    case VIDIOC_QUERYBUF:
        return m_queue.query(*static_cast<v4l2_buffer*>(argument));
    case VIDIOC_QBUF:
        return m_queue.queue(*static_cast<v4l2_buffer*>(argument));
    case VIDIOC_DQBUF:
        return dequeue(file, *static_cast<v4l2_buffer*>(argument), lock);
    case VIDIOC_STREAMON:
        return startStreaming();
    case VIDIOC_EXPBUF:
        return m_queue.exportBuffer(*static_cast<v4l2_exportbuffer*>(argument));
    default:
        // STREAMOFF, the one request left. It also works when nothing streams: there is no thread
        // to join, and the queue is still cancelled.
        stopStreaming(lock);
        return 0;
    }
}

int WebcamDevice::dequeue(OpenFile& file, v4l2_buffer& buffer, std::unique_lock<std::mutex>& lock) {
    // A non-blocking file skips the wait and gets whatever the queue answers. The wait releases
    // the mutex, without which the thread could not deliver the frame waited for.
    if (!file.isNonBlocking()) {
        m_changed.wait(lock, [this] { return m_queue.hasDone() || !m_streaming || !m_connected; });
    }
    // Tested before m_streaming because disconnect clears both flags, and an unplugged camera must
    // report ENODEV, not EINVAL.
    if (!m_connected) {
        return ENODEV;
    }
    if (!m_streaming) {
        return EINVAL;
    }
    const int error = m_queue.dequeue(buffer);
    // The file stays readable while more finished frames wait, so poll() blocks again only after
    // the last one is taken.
    if (!m_queue.hasDone()) {
        file.signal(false);
    }
    return error;
}

int WebcamDevice::startStreaming() {
    if (m_queue.count() == 0) {
        return EINVAL;
    }
    // A second STREAMON must not reach the assignment below: assigning over a joinable std::thread
    // ends the program.
    if (m_streaming) {
        return 0;
    }
    m_streaming = true;
    // Sequence numbers restart with each stream, while m_framesSent, and so the frame numbers,
    // carry on. The new thread first waits for the mutex that this ioctl still holds.
    m_sequence = 0;
    m_thread = std::thread([this] { capture(); });
    return 0;
}

// Expects the mutex held through `lock` and returns with it held, but releases it in between when
// there is a thread to end.
void WebcamDevice::stopStreaming(std::unique_lock<std::mutex>& lock) {
    m_streaming = false;
    m_changed.notify_all();
    // Moved into a local so that m_thread is empty while the mutex is free; another stop in that
    // time finds nothing to join.
    std::thread thread = std::move(m_thread);
    if (thread.joinable()) {
        // The thread needs the mutex to leave its wait, so joining with it held would deadlock.
        lock.unlock();
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();
        } else {
            thread.join();
        }
        lock.lock();
    }
    // Comes after the join so that the thread is no longer filling a buffer when the queue is
    // cancelled.
    m_queue.cancel();
    if (m_privileged != nullptr) {
        m_privileged->signal(false);
    }
}

int WebcamDevice::controls(unsigned long request, void* argument) {
    if (m_config.metadataOnly) {
        return ENOTTY; // a metadata node has no controls
    }
    switch (request) {
    case VIDIOC_QUERYCTRL:
        return m_controls.query(*static_cast<v4l2_queryctrl*>(argument));
    case VIDIOC_QUERY_EXT_CTRL:
        return m_controls.queryExtended(*static_cast<v4l2_query_ext_ctrl*>(argument));
    case VIDIOC_QUERYMENU:
        return m_controls.queryMenu(*static_cast<v4l2_querymenu*>(argument));
    case VIDIOC_G_CTRL:
        return m_controls.get(*static_cast<v4l2_control*>(argument));
    case VIDIOC_S_CTRL:
        return m_controls.set(*static_cast<v4l2_control*>(argument));
    case VIDIOC_G_EXT_CTRLS:
        return m_controls.getExtended(*static_cast<v4l2_ext_controls*>(argument));
    // S_EXT_CTRLS and TRY_EXT_CTRLS share this path; the flag decides whether the checked values
    // are kept.
    default:
        return m_controls.setExtended(*static_cast<v4l2_ext_controls*>(argument),
                                      request == VIDIOC_S_EXT_CTRLS);
    }
}

void* WebcamDevice::map(void* address, std::size_t length, int protection, int flags, off_t offset,
                        int& error) {
    std::lock_guard lock(m_mutex);
    if (!m_connected) {
        error = ENODEV;
        return MAP_FAILED;
    }
    return m_queue.map(address, length, protection, flags, offset, error);
}

// The streaming thread: one frame per frame interval (the first one late when configured so),
// until the stream stops or the camera is unplugged.
void WebcamDevice::capture() {
    std::unique_lock lock(m_mutex);
    // At 30 frames per second this is 33333 microseconds. The rate must not be zero; the mode
    // parser refuses 0 for that reason. S_PARM is refused while streaming, so the rate cannot
    // change under the loop that way.
    const auto interval = [this] { return std::chrono::microseconds(1000000 / m_formats.rate()); };
    // A configured delay replaces the first interval and is not added to it.
    auto due = Clock::now() + (m_config.firstFrameDelayMs > 0
                                   ? std::chrono::milliseconds(m_config.firstFrameDelayMs)
                                   : interval());
    // Sleeps with the mutex released, so ioctls go on between frames. It returns false when the
    // time is up, which is when a frame is due, and true when the stream should end.
    while (!m_changed.wait_until(lock, due, [this] { return !m_streaming || !m_connected; })) {
        makeFrame();
        // -1 means no unplugging and must be ruled out before the cast, which would turn it into a
        // huge number. Frames are counted over all streams of the device, without the dropped
        // ones.
        if (m_config.unplugAfterFrames >= 0 &&
            m_framesSent >= static_cast<unsigned long long>(m_config.unplugAfterFrames)) {
            // The callback may call back into this device, which needs the mutex, or even destroy
            // it. That is why the lock goes first and no member is touched afterwards.
            lock.unlock();
            m_unplugDue();
            return;
        }
        // Counting from the last due time, not from now, keeps the time spent painting from adding
        // up to a slower rate.
        due += interval();
        if (due < Clock::now()) {
            due = Clock::now() + interval(); // a stalled machine: no burst of late frames
        }
    }
}

VistrelWebcamFrameKind WebcamDevice::kindOf(unsigned long long number) const {
    // A period of 0 means off, and testing it first avoids a remainder by zero.
    const auto every = [number](unsigned period) { return period > 0 && number % period == 0; };
    // When several periods match, the earlier test wins: with empty_every 10 and garbage_every 5,
    // frames 5 and 15 are garbage and frame 10 is empty.
    if (every(m_config.emptyEvery)) {
        return VistrelWebcamEmpty;
    }
    if (every(m_config.garbageEvery)) {
        return VistrelWebcamGarbage;
    }
    if (every(m_config.truncateEvery) && m_formats.mode().fourcc == V4L2_PIX_FMT_MJPEG) {
        return VistrelWebcamTruncated;
    }
    return VistrelWebcamWhole;
}

std::size_t WebcamDevice::fill(std::uint8_t* target, std::size_t capacity,
                               VistrelWebcamFrameKind kind, std::uint32_t rgb) {
    const WebcamMode& mode = m_formats.mode();
    const std::vector<std::uint8_t>& whole =
        m_painter.frame(mode.fourcc, mode.width, mode.height, rgb, m_config.huffmanTables);
    // A picture larger than the buffer is cut to what fits, so no branch below writes past the
    // target.
    std::size_t size = std::min(whole.size(), capacity);
    switch (kind) {
    case VistrelWebcamEmpty:
        return 0;
    case VistrelWebcamGarbage:
        for (std::size_t i = 0; i < size; ++i) {
            // A linear congruential generator. Its low bits repeat after short cycles, so the byte
            // is taken from bit 16 upwards.
            m_random = m_random * 1103515245U + 12345U;
            target[i] = std::uint8_t(m_random >> 16);
        }
        return size;
    case VistrelWebcamTruncated:
        // Multiplying before dividing keeps the precision: 50000 bytes at 60 percent leave 30000.
        size = size * m_config.truncatePercent / 100;
        break;
    case VistrelWebcamWhole:
        break;
    }
    std::memcpy(target, whole.data(), size);
    return size;
}

// One frame interval's frame: into the next queued buffer, or dropped when none is queued.
void WebcamDevice::makeFrame() {
    // Counted even when the frame is then dropped, so the application sees a gap: if the third
    // interval finds no buffer, the sequences delivered are 0, 1 and 3.
    const std::uint32_t sequence = m_sequence++;
    std::size_t capacity = 0;
    std::uint8_t* target = m_queue.nextQueued(capacity);
    if (target == nullptr) {
        ++m_framesDropped;
        return;
    }
    const unsigned long long number = m_framesSent + 1;
    // Numbers start at 1, hence the subtraction: with three colours, frame 5 shows colours[4 % 3],
    // the second one.
    const std::uint32_t rgb = m_config.colours[(number - 1) % m_config.colours.size()];
    const VistrelWebcamFrameKind kind = kindOf(number);
    const std::size_t used = fill(target, capacity, kind, rgb);
    const timespec taken = now(CLOCK_MONOTONIC);
    // V4L2 timestamps are in microseconds, so the nanoseconds are divided by 1000.
    m_queue.complete(used, sequence, {taken.tv_sec, taken.tv_nsec / 1000}, false);
    ++m_framesSent;
    remember({number, sequence, rgb, kind, unsigned(used)});
    if (m_privileged != nullptr) {
        m_privileged->signal(true);
    }
    m_changed.notify_all();
}

void WebcamDevice::remember(const VistrelWebcamFrame& frame) {
    m_history.push_back(frame);
    if (m_history.size() > RememberedFrames) {
        m_history.pop_front();
    }
}

std::string WebcamDevice::configure(const std::string& text) {
    std::lock_guard lock(m_mutex);
    // The text is applied to a copy, so one bad line leaves all settings as they were. A running
    // stream uses the new frame settings from its next frame, since the thread reads m_config
    // under this mutex.
    WebcamConfig changed = m_config;
    const std::string problems = changed.apply(text);
    if (problems.empty()) {
        m_config = changed;
        m_controls.setInactiveWrite(changed.inactiveWrite);
    }
    return problems;
}

// The last number counts control writes, refused ones included, but not those that were merely
// tried.
VistrelWebcamCounters WebcamDevice::counters() const {
    std::lock_guard lock(m_mutex);
    return {m_framesSent, m_framesDropped, int(m_files.size()), m_streaming ? 1 : 0,
            int(m_controls.writes().size())};
}

// Gives nothing for a number not sent yet or one that has already left the history.
std::optional<VistrelWebcamFrame> WebcamDevice::frame(unsigned long long number) const {
    std::lock_guard lock(m_mutex);
    for (const VistrelWebcamFrame& each : m_history) {
        if (each.number == number) {
            return each;
        }
    }
    return std::nullopt;
}

std::optional<std::int32_t> WebcamDevice::control(std::uint32_t id) const {
    std::lock_guard lock(m_mutex);
    return m_controls.value(id);
}

// Positions count from 0 in the order of the requests. The entry is returned by value, because a
// later write may move the vector's contents once the lock is released.
std::optional<WebcamControls::Write> WebcamDevice::controlWrite(std::size_t position) const {
    std::lock_guard lock(m_mutex);
    const auto& writes = m_controls.writes();
    if (position >= writes.size()) {
        return std::nullopt;
    }
    return writes[position];
}
