#include "ModalAnswerer.h"

#include "framework/Exception.h"
#include "framework/TApplication.h"
#include "framework/TTimer.h"

#include <QElapsedTimer>
#include <QtTest>

// Tick times are only compared against wide margins: a restart shows as the first tick coming at
// least half an interval later than it would without one.
class TestTimer : public QObject {
    Q_OBJECT

private slots:
    void defaults();
    void settingValues_data();
    void settingValues();
    void disabledDoesNotTick();
    void throwingTickIsReportedAndTimerGoesOn();
};

void TestTimer::defaults() {
    TTimer timer;
    QCOMPARE(timer.Interval(), 1000);
    QVERIFY(timer.Enabled());
    QVERIFY(!timer.Running()); // no handler yet
    timer.SetOnTimer([](QObject*) {});
    QVERIFY(timer.Running());
    timer.SetInterval(0);
    QVERIFY(!timer.Running());
}

void TestTimer::settingValues_data() {
    QTest::addColumn<int>("newInterval");
    QTest::addColumn<bool>("toggleEnabled");
    QTest::addColumn<bool>("restarts");
    QTest::newRow("same interval") << 1500 << false << false;
    QTest::newRow("same enabled") << -1 << false << false;
    QTest::newRow("new interval") << 1501 << false << true;
    QTest::newRow("disabled and enabled again") << -1 << true << true;
}

void TestTimer::settingValues() {
    QFETCH(int, newInterval);
    QFETCH(bool, toggleEnabled);
    QFETCH(bool, restarts);
    constexpr int Interval = 1500;
    TTimer timer;
    timer.SetInterval(Interval);
    QElapsedTimer clock;
    qint64 firstTick = -1;
    timer.SetOnTimer([&](QObject* sender) {
        QCOMPARE(sender, &timer);
        if (firstTick < 0) {
            firstTick = clock.elapsed();
        }
    });
    clock.start();
    QTest::qWait(Interval / 2);
    QCOMPARE(firstTick, -1);
    if (newInterval >= 0) {
        timer.SetInterval(newInterval);
    } else if (toggleEnabled) {
        timer.SetEnabled(false);
        timer.SetEnabled(true);
    } else {
        timer.SetEnabled(true);
    }
    QTRY_VERIFY_WITH_TIMEOUT(firstTick >= 0, 10000);
    // Without a restart the tick comes near 1500 ms, with one near 2250 ms.
    if (restarts) {
        QVERIFY2(firstTick >= Interval * 5 / 4, qPrintable(QString::number(firstTick)));
    } else {
        QVERIFY2(firstTick < Interval * 4 / 3, qPrintable(QString::number(firstTick)));
    }
}

void TestTimer::disabledDoesNotTick() {
    TTimer timer;
    timer.SetInterval(20);
    timer.SetEnabled(false);
    int ticks = 0;
    timer.SetOnTimer([&](QObject*) { ++ticks; });
    QVERIFY(!timer.Running());
    QTest::qWait(200);
    QCOMPARE(ticks, 0);
    timer.SetEnabled(true);
    QTRY_VERIFY(ticks >= 2);
    timer.SetEnabled(false);
    const int stoppedAt = ticks;
    QTest::qWait(200);
    QCOMPARE(ticks, stoppedAt);
}

void TestTimer::throwingTickIsReportedAndTimerGoesOn() {
    TApplication application;
    ModalAnswerer answerer;
    TTimer timer;
    timer.SetInterval(20);
    int ticks = 0;
    timer.SetOnTimer([&](QObject*) {
        if (++ticks == 1) {
            throw EOutOfResources::NoTimers();
        }
    });
    QTRY_VERIFY(ticks >= 3);
    QCOMPARE(answerer.Boxes().size(), 1);
    QCOMPARE(answerer.Boxes()[0].text, QStringLiteral("Not enough timers available."));
}

QTEST_MAIN(TestTimer)
#include "tst_timer.moc"
