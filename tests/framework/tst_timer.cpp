#include "ModalAnswerer.h"
#include "TestRunner.h"
#include "Texts.h"

#include "errors/Exception.h"
#include "framework/TApplication.h"
#include "framework/TTimer.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

// Whether a timer ticks, and whether a change restarted it, shows in the order of its ticks
// against a reference timer armed at a known moment; that order does not depend on how busy the
// machine is, as tick times would.
class TestTimer : public QObject {
    Q_OBJECT

private slots:
    void defaults();
    void settingValues_data();
    void settingValues();
    void disabledDoesNotTick();
    void throwingTickIsReportedAndTimerGoesOn();
    void keepsExactTime_data();
    void keepsExactTime();
};

namespace {

// Arms a single-shot timer as precise as TTimer's that records "reference" when it ticks.
void armReference(QStringList& ticks, int milliseconds) {
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, [&ticks] { ticks << "reference"; });
}

} // namespace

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
    QTest::newRow("same interval") << 300 << false << false;
    QTest::newRow("same enabled") << -1 << false << false;
    QTest::newRow("new interval") << 301 << false << true;
    QTest::newRow("disabled and enabled again") << -1 << true << true;
}

void TestTimer::settingValues() {
    QFETCH(int, newInterval);
    QFETCH(bool, toggleEnabled);
    QFETCH(bool, restarts);
    constexpr int Interval = 300;
    TTimer timer;
    timer.SetInterval(Interval);
    QStringList ticks;
    QList<QObject*> senders;
    timer.SetOnTimer([&](QObject* sender) {
        ticks << "timer";
        senders << sender;
    });
    // The reference is armed after the timer and before the change: a timer that keeps running
    // ticks first, a restarted one after the reference.
    armReference(ticks, Interval);
    if (newInterval >= 0) {
        timer.SetInterval(newInterval);
    } else if (toggleEnabled) {
        timer.SetEnabled(false);
        timer.SetEnabled(true);
    } else {
        timer.SetEnabled(true);
    }
    QTRY_VERIFY_WITH_TIMEOUT(ticks.contains("timer") && ticks.contains("reference"), 10000);
    QCOMPARE(ticks.first(), restarts ? QStringLiteral("reference") : QStringLiteral("timer"));
    QCOMPARE(senders.first(), &timer);
}

void TestTimer::disabledDoesNotTick() {
    TTimer timer;
    timer.SetInterval(20);
    timer.SetEnabled(false);
    QStringList ticks;
    timer.SetOnTimer([&](QObject*) { ticks << "timer"; });
    QVERIFY(!timer.Running());
    // A running 20 ms timer would tick several times before a 100 ms reference.
    armReference(ticks, 100);
    QTRY_COMPARE(ticks, QStringList{"reference"});

    ticks.clear();
    timer.SetEnabled(true);
    QTRY_VERIFY(ticks.count("timer") >= 2);
    timer.SetEnabled(false);
    ticks.clear();
    armReference(ticks, 100);
    QTRY_COMPARE(ticks, QStringList{"reference"});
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
    QCOMPARE(answerer.boxes.size(), 1);
    QCOMPARE(answerer.boxes[0].text, Texts::NoTimers + '.');
}

void TestTimer::keepsExactTime_data() {
    QTest::addColumn<int>("interval");
    QTest::newRow("1 s") << 1000;
    QTest::newRow("19 s") << 19000;
    QTest::newRow("20 s") << 20000;
}

// A timer ticks at its interval, not up to 5 % early nor rounded to whole seconds as Qt's
// default coarse timers may: the system holds it as a precise timer, due no earlier than one
// full interval after it was switched on.
void TestTimer::keepsExactTime() {
    QFETCH(int, interval);
    TTimer timer;
    timer.SetEnabled(false);
    timer.SetInterval(interval);
    timer.SetOnTimer([](QObject*) {});
    QElapsedTimer sinceStart;
    sinceStart.start();
    timer.SetEnabled(true);
    auto* dispatcher = QAbstractEventDispatcher::instance();
    const QList<QAbstractEventDispatcher::TimerInfo> registered =
        dispatcher->registeredTimers(&timer);
    QCOMPARE(registered.size(), 1);
    const int due = dispatcher->remainingTime(registered[0].timerId);
    const qint64 elapsed = sinceStart.elapsed();
    QCOMPARE(registered[0].interval, interval);
    QCOMPARE(registered[0].timerType, Qt::PreciseTimer);
    QVERIFY2(due + elapsed + 1 >= interval, qPrintable(QString::number(due)));
}

VISTREL_TEST_CLASS(TestTimer, "framework_timer");
#include "tst_timer.moc"
