// A long run in one process: 1,000 capture steps and 100 Stop Cam / Start Cam cycles on the
// test camera must not make the process grow: resident memory stays within 2 MB of what it was
// after a warm-up, and open file descriptors and threads do not grow with the cycles.
#include "MainWindowFixture.h"
#include "ProcessUsage.h"
#include "TestRunner.h"

namespace {

constexpr int Steps = 1000;
constexpr int Cycles = 100;
constexpr int WarmUp = 60;
// A leak of one descriptor or thread per cycle would add a hundred; GStreamer's thread pools
// may hold a few more or fewer threads at any one moment.
constexpr int AllowedCountGrowth = 4;

} // namespace

class TestSoak : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { MainWindowFixture::installCamera(); }

    void captureStepsAndStartStopCyclesDoNotGrow() {
        testcam::DeviceScript camera = solidCamera(Qt::red);
        camera.sizes = {QSize(320, 240)};
        MainWindowFixture f({camera});
        TForm1* form = f.form;

        const auto step = [&] { f.click(form->Button3); };
        const auto cycle = [&] {
            f.click(form->Button2);
            f.click(form->Button1);
        };
        f.click(form->Button1);
        QVERIFY(form->Video1->Enabled());
        for (int i = 0; i < WarmUp; ++i) {
            step();
            cycle();
        }
        QTest::qWait(200);
        const int files = ProcessUsage::openFiles();
        const int threads = ProcessUsage::threads();
        const qint64 resident = ProcessUsage::residentKb();

        for (int i = 0; i < Steps; ++i) {
            step();
        }
        for (int i = 0; i < Cycles; ++i) {
            cycle();
        }
        QCOMPARE(f.counters(),
                 QStringLiteral("%1/%2/0").arg((WarmUp + Steps) % 6 + 1).arg(WarmUp + Steps));
        QVERIFY(form->Video1->Enabled());
        QVERIFY(f.catcher->seen.isEmpty());

        QTRY_VERIFY2(
            ProcessUsage::openFiles() <= files + AllowedCountGrowth,
            qPrintable(
                QStringLiteral("%1 files, %2 before").arg(ProcessUsage::openFiles()).arg(files)));
        QTRY_VERIFY2(
            ProcessUsage::threads() <= threads + AllowedCountGrowth,
            qPrintable(
                QStringLiteral("%1 threads, %2 before").arg(ProcessUsage::threads()).arg(threads)));
#ifdef VISTREL_SANITIZE
        // AddressSanitizer keeps freed memory in quarantine; its leak check covers this build.
        Q_UNUSED(resident);
#else
        constexpr qint64 AllowedGrowthKb = 2048;
        const qint64 growth = ProcessUsage::residentKb() - resident;
        QVERIFY2(growth < AllowedGrowthKb, qPrintable(QStringLiteral("%1 kB").arg(growth)));
#endif
    }
};

VISTREL_TEST_CLASS(TestSoak, "reliability_soak");
#include "tst_soak.moc"
