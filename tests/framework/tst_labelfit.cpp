#include "TestRunner.h"

#include "framework/LabelFit.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTest>

// A label that is too narrow for its text takes the widest stretch of its font at which the text
// fits, in steps of 5 from 95 down to 70; one wide enough keeps its font.
class TestLabelFit : public QObject {
    Q_OBJECT

private slots:
    void takesTheWidestStretchThatFits_data();
    void takesTheWidestStretchThatFits();
    void aTextThatShrinksWidensTheLabelAgain();
};

namespace {

// How far the text reaches from the label's left edge, as the fitting measures it.
int extent(const QFont& font, const QString& text) {
    const QFontMetrics metrics(font);
    return std::max(metrics.horizontalAdvance(text), metrics.tightBoundingRect(text).right() + 1);
}

// The answer found by trying every stretch from the widest down.
int widestFittingStretch(QFont font, const QString& text, int room) {
    for (int stretch = QFont::Unstretched - 5; stretch > 70; stretch -= 5) {
        font.setStretch(stretch);
        if (extent(font, text) <= room) {
            return stretch;
        }
    }
    return 70;
}

} // namespace

void TestLabelFit::takesTheWidestStretchThatFits_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("room"); // the label's width against the text's natural extent
    QTest::newRow("fits") << QStringLiteral("Take a picture after") << 1.0;
    QTest::newRow("a little short") << QStringLiteral("seconds") << 0.97;
    QTest::newRow("short") << QStringLiteral("Take a picture after") << 0.88;
    QTest::newRow("much too short") << QStringLiteral("Take a picture after") << 0.75;
    QTest::newRow("cannot fit") << QStringLiteral("Take a picture after") << 0.4;
}

void TestLabelFit::takesTheWidestStretchThatFits() {
    QFETCH(QString, text);
    QFETCH(double, room);
    QLabel label(text);
    const int natural = extent(label.font(), text);
    label.resize(int(natural * room), 20);
    const int expected =
        room >= 1.0 ? QFont::AnyStretch : widestFittingStretch(label.font(), text, label.width());
    LabelFit::fit(&label);
    QCOMPARE(label.font().stretch(), expected);
    if (expected > 70) {
        QCOMPARE_LE(extent(label.font(), text), label.width());
    }
}

// A label fitted again after its text changed (the delay's "20", then "5") takes the stretch for
// its new text, not the narrower one its old text needed.
void TestLabelFit::aTextThatShrinksWidensTheLabelAgain() {
    QLabel label(QStringLiteral("Take a picture after"));
    label.resize(int(extent(label.font(), label.text()) * 0.8), 20);
    LabelFit::fit(&label);
    QCOMPARE_LT(label.font().stretch(), QFont::Unstretched);
    label.setText(QStringLiteral("Take"));
    LabelFit::fit(&label);
    QCOMPARE(label.font().stretch(), int(QFont::AnyStretch));
    label.setText(QStringLiteral("Take a picture"));
    label.resize(int(extent(QLabel().font(), label.text()) * 0.9), 20);
    LabelFit::fit(&label);
    QCOMPARE(label.font().stretch(),
             widestFittingStretch(QLabel().font(), label.text(), label.width()));
}

VISTREL_TEST_CLASS(TestLabelFit, "framework_label_fit");
#include "tst_labelfit.moc"
