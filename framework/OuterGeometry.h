#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>
#include <optional>

class QWidget;

// A top-level window placed and sized by its outer rectangle, frame and title bar included, as
// the windows' layouts give it. A window manager frames a window only once it is mapped, and
// reports the frame's size only then: the window is fitted again whenever the frame it reports
// differs from the one it was fitted to, until it has been fitted to a real frame. After that the
// window is the user's to move and resize. Without a window manager the frame stays empty and the
// outer rectangle is the window's own.
class OuterGeometry : public QObject {
public:
    // Fits `window` to `outer` now and keeps it fitted until its frame is known. Call once for a
    // window, before it is first shown.
    static void fit(QWidget* window, const QRect& outer);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    OuterGeometry(QWidget* window, const QRect& outer);

    // Fits the window to the frame the window system reports now, when that is not the one it
    // was fitted to.
    void fitToFrame();

    QWidget* m_window;
    QRect m_outer;
    std::optional<QMargins> m_fittedFrame;
};
