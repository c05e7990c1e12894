/*
 * Turns key=value text into the settings of a fake webcam. WebcamConfig::apply splits the text
 * into lines and offers each key first to applySimple and then to applyListed; their `known` flag
 * tells an unknown key from a known key with a bad value. Both hand the value to small parsers
 * that return false for text they cannot use. A refused line does not undo the lines before it and
 * may itself leave a setting changed, so a caller that wants all or nothing applies the text to a
 * copy.
 */
#include "WebcamConfig.h"

#include <linux/videodev2.h>

#include <charconv>
#include <sstream>

namespace {

// Line feeds are not in the set, as apply has already split on them; the carriage return is there
// for text with CRLF line ends. For " key " first is 1 and last is 3, so three characters are
// kept.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Empty parts vanish: "30,,15," gives the two parts 30 and 15, and blank text gives an empty list.
// Callers that need at least one entry check for that themselves.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator)) {
        part = trimmed(part);
        if (!part.empty()) {
            parts.push_back(part);
        }
    }
    return parts;
}

bool parseNumber(const std::string& text, long& number) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, number);
    // from_chars stops at the first character it cannot use, so the end pointer is compared too:
    // "30fps" yields 30 but stops at the f and is refused. Empty and overflowing text come back as
    // an error code.
    return result.ec == std::errc() && result.ptr == end;
}

// Reads a signed number first so that a minus sign is seen and refused. On refusal `number` keeps
// its old value.
bool parseUnsigned(const std::string& text, unsigned& number) {
    long value = 0;
    if (!parseNumber(text, value) || value < 0) {
        return false;
    }
    number = static_cast<unsigned>(value);
    return true;
}

bool parseSwitch(const std::string& text, bool& on) {
    if (text == "yes" || text == "on" || text == "1" || text == "true") {
        on = true;
        return true;
    }
    if (text == "no" || text == "off" || text == "0" || text == "false") {
        on = false;
        return true;
    }
    return false;
}

// "#3070c0" or "3070c0".
bool parseColour(std::string text, std::uint32_t& rgb) {
    if (!text.empty() && text[0] == '#') {
        text.erase(0, 1);
    }
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, rgb, 16);
    // The length check refuses short forms such as "fff" and keeps the result within 0xffffff. As
    // rgb may already be written when this fails, parseColours passes a local.
    return text.size() == 6 && result.ec == std::errc() && result.ptr == end;
}

bool parseFourcc(const std::string& text, std::uint32_t& fourcc) {
    if (text == "YUYV") {
        fourcc = V4L2_PIX_FMT_YUYV;
    } else if (text == "MJPG") {
        fourcc = V4L2_PIX_FMT_MJPEG;
    } else {
        return false;
    }
    return true;
}

// "MJPG 1280x720@30,15".
bool parseMode(const std::string& text, WebcamMode& mode) {
    // Each search starts where the last one ended, and a search from npos gives npos again, so one
    // test covers all three. In "MJPG 1280x720@30,15" they find 4, 9 and 13, which cuts out
    // "MJPG", "1280", "720" and "30,15".
    const auto space = text.find(' ');
    const auto times = text.find('x', space);
    const auto at = text.find('@', times);
    if (space == std::string::npos || times == std::string::npos || at == std::string::npos) {
        return false;
    }
    if (!parseFourcc(text.substr(0, space), mode.fourcc) ||
        !parseUnsigned(trimmed(text.substr(space + 1, times - space - 1)), mode.width) ||
        !parseUnsigned(text.substr(times + 1, at - times - 1), mode.height)) {
        return false;
    }
    for (const std::string& rate : split(text.substr(at + 1), ',')) {
        unsigned fps = 0;
        if (!parseUnsigned(rate, fps) || fps == 0) {
            return false;
        }
        mode.rates.push_back(fps);
    }
    // The width must be even because YUYV stores two neighbouring pixels in one four-byte group;
    // the rule is applied to MJPG modes as well.
    return !mode.rates.empty() && mode.width > 0 && mode.height > 0 && mode.width % 2 == 0;
}

// Parses into a local list, so a bad entry leaves the configured colours as they were. An empty
// list is refused because WebcamDevice::makeFrame takes a remainder by the number of colours.
bool parseColours(const std::string& text, std::vector<std::uint32_t>& colours) {
    std::vector<std::uint32_t> parsed;
    for (const std::string& each : split(text, ',')) {
        std::uint32_t rgb = 0;
        if (!parseColour(each, rgb)) {
            return false;
        }
        parsed.push_back(rgb);
    }
    if (parsed.empty()) {
        return false;
    }
    colours = parsed;
    return true;
}

bool parseBusy(const std::string& text, WebcamConfig& config) {
    // Both flags are cleared first, so one line states the full set: "s_fmt" alone also turns the
    // reqbufs refusal off, and "none" leaves both off.
    config.busyFormat = false;
    config.busyBuffers = false;
    for (const std::string& each : split(text, ',')) {
        if (each == "s_fmt") {
            config.busyFormat = true;
        } else if (each == "reqbufs") {
            config.busyBuffers = true;
        } else if (each != "none") {
            return false;
        }
    }
    return true;
}

bool parseInactiveWrite(const std::string& text, InactiveWrite& answer) {
    if (text == "eacces") {
        answer = InactiveWrite::Refuse;
    } else if (text == "ebusy") {
        answer = InactiveWrite::Busy;
    } else if (text == "accept") {
        answer = InactiveWrite::Accept;
    } else {
        return false;
    }
    return true;
}

bool parseModes(const std::string& text, std::vector<WebcamMode>& modes) {
    if (text == "typical") {
        modes = WebcamConfig::typicalModes();
    } else if (text == "mjpeg-only") {
        modes = WebcamConfig::mjpegOnlyModes();
    } else {
        return false;
    }
    return true;
}

bool parseNode(const std::string& text, bool& metadataOnly) {
    if (text == "capture" || text == "metadata") {
        metadataOnly = text == "metadata";
        return true;
    }
    return false;
}

// A count or time that "none" switches off.
bool parseOptional(const std::string& text, long& number) {
    if (text == "none") {
        // -1 means off, which is why a negative number typed by the user is refused below.
        number = -1;
        return true;
    }
    return parseNumber(text, number) && number >= 0;
}

// The settings that are plain text or numbers.
bool applySimple(WebcamConfig& config, const std::string& key, const std::string& value,
                 bool& known) {
    known = true;
    if (key == "card") {
        config.card = value;
    } else if (key == "bus") {
        config.busInfo = value;
    } else if (key == "driver") {
        config.driver = value;
    } else if (key == "truncate_every") {
        return parseUnsigned(value, config.truncateEvery);
    } else if (key == "truncate_percent") {
        // WebcamDevice::fill keeps this percentage of a truncated frame's bytes, so 100 would cut
        // nothing.
        return parseUnsigned(value, config.truncatePercent) && config.truncatePercent < 100;
    } else if (key == "garbage_every") {
        return parseUnsigned(value, config.garbageEvery);
    } else if (key == "empty_every") {
        return parseUnsigned(value, config.emptyEvery);
    } else if (key == "first_frame_delay_ms") {
        return parseUnsigned(value, config.firstFrameDelayMs);
    } else if (key == "unplug_after_frames") {
        return parseOptional(value, config.unplugAfterFrames);
    } else if (key == "replug_after_ms") {
        return parseOptional(value, config.replugAfterMs);
    } else {
        // The true returned after this says nothing about the value; apply looks at `known` first
        // and then asks applyListed.
        known = false;
    }
    return true;
}

// The settings that name choices or lists. The first "mode" line of a text replaces the list
// of modes, the next ones add to it.
bool applyListed(WebcamConfig& config, const std::string& key, const std::string& value,
                 bool& modesListed, bool& known) {
    known = true;
    if (key == "node") {
        return parseNode(value, config.metadataOnly);
    }
    if (key == "modes") {
        return parseModes(value, config.modes);
    }
    if (key == "mode") {
        WebcamMode mode;
        if (!parseMode(value, mode)) {
            return false;
        }
        // The list is cleared only after a mode has parsed, so a bad first "mode" line leaves the
        // earlier modes in place.
        if (!modesListed) {
            config.modes.clear();
            modesListed = true;
        }
        config.modes.push_back(mode);
        return true;
    }
    if (key == "colour" || key == "color") {
        return parseColours(value, config.colours);
    }
    if (key == "huffman") {
        return parseSwitch(value, config.huffmanTables);
    }
    if (key == "busy") {
        return parseBusy(value, config);
    }
    if (key == "inactive_write") {
        return parseInactiveWrite(value, config.inactiveWrite);
    }
    known = false;
    return true;
}

} // namespace

std::vector<WebcamMode> WebcamConfig::typicalModes() {
    return {{V4L2_PIX_FMT_YUYV, 640, 480, {30, 15}},
            {V4L2_PIX_FMT_YUYV, 1280, 720, {10, 5}},
            {V4L2_PIX_FMT_MJPEG, 640, 480, {30, 15}},
            {V4L2_PIX_FMT_MJPEG, 1280, 720, {30, 15}},
            {V4L2_PIX_FMT_MJPEG, 1920, 1080, {30, 15}}};
}

std::vector<WebcamMode> WebcamConfig::mjpegOnlyModes() {
    return {{V4L2_PIX_FMT_MJPEG, 640, 480, {30, 15}},
            {V4L2_PIX_FMT_MJPEG, 1280, 720, {30, 15}},
            {V4L2_PIX_FMT_MJPEG, 1920, 1080, {30, 15}}};
}

std::string WebcamConfig::apply(const std::string& text) {
    std::string problems;
    // Lives for one call, so the first "mode" line of each text starts a new list instead of
    // adding to that of an earlier text.
    bool modesListed = false;
    for (const std::string& line : split(text, '\n')) {
        // split drops blank lines, so there is a first character to look at.
        if (line[0] == '#') {
            continue;
        }
        const auto equals = line.find('=');
        // Without an equals sign the whole line becomes the key and the value is empty; the check
        // at the end of the loop reports such a line even when the key is known.
        const std::string key = trimmed(line.substr(0, equals));
        const std::string value =
            equals == std::string::npos ? "" : trimmed(line.substr(equals + 1));
        bool known = false;
        bool valid = applySimple(*this, key, value, known);
        if (!known) {
            valid = applyListed(*this, key, value, modesListed, known);
        }
        if (!known || !valid || equals == std::string::npos) {
            problems += (problems.empty() ? "" : "; ") + std::string("cannot use \"") + line + '"';
        }
    }
    return problems;
}
