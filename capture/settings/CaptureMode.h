#pragma once

#include <QList>
#include <QString>

#include <gst/gst.h>

// One concrete way a camera can deliver pictures: media type ("video/x-raw" or "image/jpeg"),
// the raw pixel format (empty for JPEG), the picture size and the frame rate as a fraction.
// A rate of 0/1 means the device names no rate for this size.
class CaptureMode {
public:
    CaptureMode() = default;
    CaptureMode(QString mediaType, QString format, int width, int height, int rateNumerator,
                int rateDenominator = 1);

    // Every concrete mode the caps offer, largest picture first, then fastest rate first, raw
    // before JPEG, raw formats in the device's order. Media types other than raw video and JPEG
    // are left out, and so are structures that need a memory other than system memory.
    static QList<CaptureMode> fromCaps(const GstCaps* caps);
    // 640x480 when offered, else the size nearest to it in area (ties to the smaller one), at the
    // highest rate that size offers; raw before JPEG. An invalid mode for an empty list.
    static CaptureMode chooseDefault(const QList<CaptureMode>& modes);

    // Fixed caps for a capsfilter (a new reference); null for an invalid mode.
    GstCaps* toCaps() const;
    // "640 × 480, 30 fps (YUY2)" or "1280 × 720, 30 fps (MJPEG)".
    QString label() const;

    bool isValid() const { return m_width > 0 && m_height > 0 && !m_mediaType.isEmpty(); }
    bool isJpeg() const;
    QString mediaType() const { return m_mediaType; }
    QString format() const { return m_format; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int rateNumerator() const { return m_rateNumerator; }
    int rateDenominator() const { return m_rateDenominator; }
    double rate() const { return double(m_rateNumerator) / m_rateDenominator; }

    bool operator==(const CaptureMode&) const = default;

private:
    QString m_mediaType;
    QString m_format;
    int m_width = 0;
    int m_height = 0;
    int m_rateNumerator = 0;
    int m_rateDenominator = 1;
};
