#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>

// A picture box: shows a picture at its own size from the top-left corner (clipped), or
// stretched to fill the box. Shows a hand cursor and emits clicked() for a left click.
// NOLINTBEGIN(readability-identifier-naming): names the design gives
class TImage : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool Stretch READ Stretch WRITE SetStretch)

public:
    explicit TImage(QWidget* parent = nullptr);

    bool Stretch() const { return m_stretch; }
    void SetStretch(bool stretch);

    QString Hint() const { return toolTip(); }
    void SetHint(const QString& hint) { setToolTip(hint); }

    // Replaces the picture with a bitmap file's, or throws the loader's exception and keeps the
    // current picture.
    void LoadFromFile(const QString& fileName);

    const QImage& Picture() const;
    void SetPicture(const QImage& picture);
    bool Empty() const { return Picture().isNull(); }
    // Sets a picture that `decode` makes only when it is first needed (painted or asked for),
    // so that a window built at start-up and shown later does not decode its pictures on the
    // way to the program's first window. SetPicture and LoadFromFile replace it.
    void SetPictureSource(std::function<QImage()> decode);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_stretch = false;
    bool m_pressed = false;
    mutable std::function<QImage()> m_source; // a picture not decoded yet
    mutable QImage m_picture;
    QImage m_scaled; // a stretched picture at the box's display pixels, made when first painted
};
// NOLINTEND(readability-identifier-naming)
