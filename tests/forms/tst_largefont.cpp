// Both windows on a desktop whose fonts are set to a higher density than its display, which is
// not scaled (CTest runs this class with Qt's scaling off and fonts at 144 dots per inch): the
// windows' texts are half as large again as their layouts were made for.
#include "MainWindowFixture.h"
#include "TestRunner.h"

#include <QLabel>
#include <QPushButton>

namespace {

// Every label and push button inside `window` has room for its text, across and down.
void checkTextsFit(QWidget* window) {
    for (QLabel* label : window->findChildren<QLabel*>()) {
        const QFontMetrics metrics = label->fontMetrics();
        const QString text = label->text();
        const int extent =
            std::max(metrics.horizontalAdvance(text), metrics.tightBoundingRect(text).right() + 1);
        QVERIFY2(extent <= label->width(), qPrintable(label->objectName()));
        QVERIFY2(metrics.height() <= label->height(), qPrintable(label->objectName()));
    }
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        const QFontMetrics metrics = button->fontMetrics();
        QVERIFY2(metrics.horizontalAdvance(button->text()) <= button->width(),
                 qPrintable(button->objectName()));
        QVERIFY2(metrics.height() <= button->height(), qPrintable(button->objectName()));
    }
}

} // namespace

class TestLargeFont : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { MainWindowFixture::installCamera(); }

    // The widest texts the windows show, "20" of the delay and of the countdown among them, fit
    // their controls; the controls keep clear of each other as they do in the layout.
    void everyTextFitsItsControl() {
        MainWindowFixture f;
        TForm1* form = f.form;
        // The condition this class is run in: text taller than the 13 pixels of the layouts.
        QCOMPARE_GT(form->fontMetrics().height(), 13);
        form->TrackBar1->setValue(20);
        form->Label4->setText(QStringLiteral("20"));
        checkTextsFit(form);
        RETURN_IF_FAILED();
        checkTextsFit(Form2);
        RETURN_IF_FAILED();
        // The delay row in its order, without overlaps: label, track bar, delay, "seconds".
        QCOMPARE_LT(form->Label2->geometry().right(), form->TrackBar1->x());
        QCOMPARE_LT(form->TrackBar1->geometry().right(), form->Label1->x());
        QCOMPARE_LT(form->Label1->geometry().right(), form->Label3->x());
        // The group box below the pictures still shows inside the window.
        QVERIFY(form->centralWidget()->rect().contains(form->GroupBox1->geometry()));
    }
};

VISTREL_TEST_CLASS(TestLargeFont, "forms_large_font");
#include "tst_largefont.moc"
