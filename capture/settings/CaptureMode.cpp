/*
 * Expands what a device's caps allow into a flat list of concrete capture modes, picks a default
 * from such a list, and turns a mode back into caps. Each usable caps structure is multiplied out
 * into formats, sizes and rates; the list then loses its duplicates and is sorted with `before`.
 * The default choice uses the same ordering to settle between modes of one size, so list and
 * default agree on which mode is better.
 */
#include "capture/settings/CaptureMode.h"

#include <QSet>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <utility>

namespace {

const char* const RawVideo = "video/x-raw";
const char* const JpegImage = "image/jpeg";

// Sizes offered where a device gives a range of widths or heights instead of fixed sizes.
const std::pair<int, int> CommonSizes[] = {{1920, 1080}, {1280, 720}, {1024, 768},
                                           {800, 600},   {640, 480},  {352, 288},
                                           {320, 240},   {176, 144},  {160, 120}};
// Rates offered inside a range of rates, besides the range's own maximum.
const int CommonRates[] = {60, 30, 25, 15};
// A range's maximum above this is a placeholder ("any rate"), not a rate the device runs at.
const int HighestUsefulRate = 240;

struct Fraction {
    int num = 0;
    int den = 1;
};

// Cross-multiplies in 64 bits, so nothing is rounded or overflows: 30000/1001 against 30/1
// compares 30000 with 30030 and gives -1. Both denominators must be positive, or the order turns
// round.
int compare(Fraction a, Fraction b) {
    const qint64 left = qint64(a.num) * b.den;
    const qint64 right = qint64(b.num) * a.den;
    return left < right ? -1 : (left > right ? 1 : 0);
}

struct IntRange {
    int min;
    int max;
    int step;
    // Steps count from `min`: 160 to 1920 in steps of 32 holds 352 (192 is six steps) but not 176.
    // `step` must not be zero.
    bool contains(int v) const { return v >= min && v <= max && (v - min) % step == 0; }
};

// The ints a caps field allows: fixed values and ranges, possibly inside a list.
struct IntChoice {
    QList<IntRange> ranges;

    bool contains(int v) const {
        return std::any_of(ranges.begin(), ranges.end(), [v](auto& r) { return r.contains(v); });
    }
    // Also true for an empty choice, as from a missing field; `sizesOf` then loops over nothing
    // and gives no sizes.
    bool isFixed() const {
        return std::all_of(ranges.begin(), ranges.end(), [](auto& r) { return r.min == r.max; });
    }
};

// Calls itself for lists, so ranges inside a list are gathered too. A value of another type adds
// nothing.
void addInts(const GValue* value, IntChoice& choice) {
    if (G_VALUE_HOLDS_INT(value)) {
        const int v = g_value_get_int(value);
        choice.ranges.append({v, v, 1});
    } else if (GST_VALUE_HOLDS_INT_RANGE(value)) {
        choice.ranges.append({gst_value_get_int_range_min(value),
                              gst_value_get_int_range_max(value),
                              std::max(1, gst_value_get_int_range_step(value))});
    } else if (GST_VALUE_HOLDS_LIST(value)) {
        for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
            addInts(gst_value_list_get_value(value, i), choice);
        }
    }
}

IntChoice intChoice(const GstStructure* s, const char* field) {
    IntChoice choice;
    if (const GValue* value = gst_structure_get_value(s, field)) {
        addInts(value, choice);
    }
    return choice;
}

// With fixed values only, every width is paired with every height: widths 640 and 1280 with
// heights 480 and 720 give four sizes. A single range in either dimension switches to the table of
// common sizes, each checked against both dimensions.
QList<std::pair<int, int>> sizesOf(const GstStructure* s) {
    const IntChoice widths = intChoice(s, "width");
    const IntChoice heights = intChoice(s, "height");
    QList<std::pair<int, int>> sizes;
    if (widths.isFixed() && heights.isFixed()) {
        for (const IntRange& w : widths.ranges) {
            for (const IntRange& h : heights.ranges) {
                if (w.min > 0 && h.min > 0) {
                    sizes.append({w.min, h.min});
                }
            }
        }
        return sizes;
    }
    for (const auto& size : CommonSizes) {
        if (widths.contains(size.first) && heights.contains(size.second)) {
            sizes.append(size);
        }
    }
    return sizes;
}

void addRates(const GValue* value, QList<Fraction>& rates) {
    if (GST_VALUE_HOLDS_FRACTION(value)) {
        rates.append(
            {gst_value_get_fraction_numerator(value), gst_value_get_fraction_denominator(value)});
    } else if (GST_VALUE_HOLDS_FRACTION_RANGE(value)) {
        const GValue* minValue = gst_value_get_fraction_range_min(value);
        const GValue* maxValue = gst_value_get_fraction_range_max(value);
        const Fraction min{gst_value_get_fraction_numerator(minValue),
                           gst_value_get_fraction_denominator(minValue)};
        const Fraction max{gst_value_get_fraction_numerator(maxValue),
                           gst_value_get_fraction_denominator(maxValue)};
        // A range of 5/1 to 30/1 gives 30 here, then 25 and 15 below; the strict comparison with
        // `max` keeps 30 from being added twice. With a maximum above the limit only the common
        // rates are offered.
        if (compare(max, {HighestUsefulRate, 1}) <= 0) {
            rates.append(max);
        }
        for (int rate : CommonRates) {
            if (compare(min, {rate, 1}) <= 0 && compare({rate, 1}, max) < 0) {
                rates.append({rate, 1});
            }
        }
    } else if (GST_VALUE_HOLDS_LIST(value)) {
        for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
            addRates(gst_value_list_get_value(value, i), rates);
        }
    }
}

QList<Fraction> ratesOf(const GstStructure* s) {
    const GValue* value = gst_structure_get_value(s, "framerate");
    if (!value) {
        // 0/1 stands for a rate the device does not state. It passes the check in `appendModes`,
        // whereas an empty list would drop all the structure's modes.
        return {Fraction{}};
    }
    QList<Fraction> rates;
    addRates(value, rates);
    return rates;
}

// A null string means "no format given" and still yields one mode; an empty list yields none.
// Media types other than raw video never have their format field read.
QStringList formatsOf(const GstStructure* s) {
    if (!gst_structure_has_name(s, RawVideo)) {
        return {QString()};
    }
    const GValue* value = gst_structure_get_value(s, "format");
    if (!value) {
        return {QString()};
    }
    if (G_VALUE_HOLDS_STRING(value)) {
        return {QString::fromUtf8(g_value_get_string(value))};
    }
    QStringList formats;
    if (GST_VALUE_HOLDS_LIST(value)) {
        for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
            const GValue* item = gst_value_list_get_value(value, i);
            if (G_VALUE_HOLDS_STRING(item)) {
                formats.append(QString::fromUtf8(g_value_get_string(item)));
            }
        }
    }
    return formats;
}

bool usable(const GstCaps* caps, guint index) {
    const GstStructure* s = gst_caps_get_structure(caps, index);
    if (!gst_structure_has_name(s, RawVideo) && !gst_structure_has_name(s, JpegImage)) {
        return false;
    }
    // Absent features mean system memory. Structures for other kinds of memory are skipped,
    // because `toCaps` writes no features and so could not ask for them.
    GstCapsFeatures* features = gst_caps_get_features(caps, index);
    return !features ||
           gst_caps_features_is_equal(features, GST_CAPS_FEATURES_MEMORY_SYSTEM_MEMORY);
}

// Two formats, three sizes and two rates make twelve modes. The nesting sets the order in which
// modes that `before` holds equal stay listed.
void appendModes(const GstStructure* s, QList<CaptureMode>& modes) {
    const QString mediaType = QString::fromUtf8(gst_structure_get_name(s));
    const QList<Fraction> rates = ratesOf(s);
    for (const QString& format : formatsOf(s)) {
        for (const auto& size : sizesOf(s)) {
            for (const Fraction& rate : rates) {
                if (rate.num >= 0 && rate.den > 0) {
                    modes.append(CaptureMode(mediaType, format, size.first, size.second, rate.num,
                                             rate.den));
                }
            }
        }
    }
}

// The constructor has already reduced the rate, so 60/2 and 30/1 share a key.
QString key(const CaptureMode& m) {
    return QStringLiteral("%1|%2|%3x%4|%5/%6")
        .arg(m.mediaType(), m.format())
        .arg(m.width())
        .arg(m.height())
        .arg(m.rateNumerator())
        .arg(m.rateDenominator());
}

// Keeps the first of each set of equal modes and leaves the order alone, which the stable sort
// afterwards relies on.
QList<CaptureMode> withoutDuplicates(const QList<CaptureMode>& modes) {
    QList<CaptureMode> unique;
    QSet<QString> seen;
    for (const CaptureMode& m : modes) {
        if (!seen.contains(key(m))) {
            seen.insert(key(m));
            unique.append(m);
        }
    }
    return unique;
}

qint64 area(const CaptureMode& m) {
    return qint64(m.width()) * m.height();
}

// Largest first, then fastest, raw before JPEG; equal keys keep the device's order.
bool before(const CaptureMode& a, const CaptureMode& b) {
    if (area(a) != area(b)) {
        return area(a) > area(b);
    }
    // Different shapes can have equal areas, such as 1600x900 and 1200x1200. Putting the wider
    // first keeps modes of one size together.
    if (a.width() != b.width()) {
        return a.width() > b.width();
    }
    const int byRate =
        compare({a.rateNumerator(), a.rateDenominator()}, {b.rateNumerator(), b.rateDenominator()});
    if (byRate != 0) {
        return byRate > 0;
    }
    // False when both are of the same kind, as a sort's comparison must be for equal elements.
    return !a.isJpeg() && b.isJpeg();
}

} // namespace

CaptureMode::CaptureMode(QString mediaType, QString format, int width, int height,
                         int rateNumerator, int rateDenominator)
    : m_mediaType(std::move(mediaType)), m_format(std::move(format)), m_width(width),
      m_height(height) {
    // Reduces the rate to lowest terms: 30000/1000 becomes 30/1, while 30000/1001 stays. A
    // numerator or denominator that is not positive leaves both members at their initial values.
    const int divisor = std::gcd(rateNumerator, rateDenominator);
    if (rateNumerator > 0 && rateDenominator > 0 && divisor > 0) {
        m_rateNumerator = rateNumerator / divisor;
        m_rateDenominator = rateDenominator / divisor;
    }
}

QList<CaptureMode> CaptureMode::fromCaps(const GstCaps* caps) {
    QList<CaptureMode> modes;
    // Caps that allow anything hold no structures to list, so they give an empty list just as null
    // does.
    if (!caps || gst_caps_is_any(caps)) {
        return modes;
    }
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        if (usable(caps, i)) {
            appendModes(gst_caps_get_structure(caps, i), modes);
        }
    }
    modes = withoutDuplicates(modes);
    std::stable_sort(modes.begin(), modes.end(), before);
    return modes;
}

CaptureMode CaptureMode::chooseDefault(const QList<CaptureMode>& modes) {
    if (modes.isEmpty()) {
        return {};
    }
    constexpr qint64 Wanted = 640 * 480;
    // Nearness is the difference in pixel count from 307200: 800x600 is 172800 away and beats
    // 352x288, which is 205824 away. On a tie the smaller area wins, then the narrower picture, so
    // the chosen size does not depend on the list's order.
    auto nearer = [](const CaptureMode& a, const CaptureMode& b) {
        const qint64 da = std::llabs(area(a) - Wanted);
        const qint64 db = std::llabs(area(b) - Wanted);
        if (da != db) {
            return da < db;
        }
        if (area(a) != area(b)) {
            return area(a) < area(b);
        }
        return a.width() < b.width();
    };
    const CaptureMode nearest = *std::min_element(modes.begin(), modes.end(), nearer);
    // Among the modes of the nearest size the one that sorts first wins, and the earlier one on a
    // tie. `nearest` comes from the list itself, so at least one mode matches and `best` is set.
    const CaptureMode* best = nullptr;
    for (const CaptureMode& m : modes) {
        if (m.width() != nearest.width() || m.height() != nearest.height()) {
            continue;
        }
        if (!best || before(m, *best)) {
            best = &m;
        }
    }
    return *best;
}

// The caller owns the returned caps and must unref them; an invalid mode gives null. Format and
// rate are written only when known, since a field left out of caps places no limit on the stream.
GstCaps* CaptureMode::toCaps() const {
    if (!isValid()) {
        return nullptr;
    }
    GstCaps* caps = gst_caps_new_simple(m_mediaType.toUtf8().constData(), "width", G_TYPE_INT,
                                        m_width, "height", G_TYPE_INT, m_height, nullptr);
    if (!isJpeg() && !m_format.isEmpty()) {
        gst_caps_set_simple(caps, "format", G_TYPE_STRING, m_format.toUtf8().constData(), nullptr);
    }
    if (m_rateNumerator > 0) {
        gst_caps_set_simple(caps, "framerate", GST_TYPE_FRACTION, m_rateNumerator,
                            m_rateDenominator, nullptr);
    }
    return caps;
}

QString CaptureMode::label() const {
    QString text = QStringLiteral("%1 × %2").arg(m_width).arg(m_height);
    if (m_rateNumerator > 0) {
        // Four significant digits show 30000/1001 as 29.97 and a whole rate such as 30 without
        // decimals.
        text += QStringLiteral(", %1 fps").arg(QString::number(rate(), 'g', 4));
    }
    if (isJpeg()) {
        text += QStringLiteral(" (MJPEG)");
    } else if (!m_format.isEmpty()) {
        text += QStringLiteral(" (%1)").arg(m_format);
    }
    return text;
}

bool CaptureMode::isJpeg() const {
    return m_mediaType == QLatin1String(JpegImage);
}
