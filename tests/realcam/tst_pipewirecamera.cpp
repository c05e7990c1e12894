// The program with a camera that PipeWire offers, as on current desktops, through GStreamer's
// own PipeWire provider and source, in a private PipeWire session (tests/support/with-pipewire):
// a USB webcam (tests/webcam) that WirePlumber's V4L2 monitor finds and PipeWire streams.
#include "MainWindowFixture.h"
#include "TestRunner.h"

#include <QProcess>

#include <csignal>

namespace {

// How many frames the camera of the main window's last start has delivered.
unsigned framesDelivered(const TForm1* form) {
    CAPSTATUS status{};
    const CaptureSession* session = MainWindowFixture::previewSession(form);
    return session != nullptr && session->status(status) ? status.dwCurrentVideoFrame : 0;
}

// Work beside the test on every core, as a build beside it would be, until it goes.
class MachineLoad {
public:
    explicit MachineLoad(int processes) {
        for (int i = 0; i < processes; ++i) {
            auto& loop = m_loops.emplace_back(std::make_unique<QProcess>());
            loop->start(QStringLiteral("/bin/sh"),
                        {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        }
    }
    ~MachineLoad() {
        for (auto& loop : m_loops) {
            loop->kill();
            loop->waitForFinished();
        }
    }
    MachineLoad(const MachineLoad&) = delete;
    MachineLoad& operator=(const MachineLoad&) = delete;

    bool running() const {
        return std::all_of(m_loops.begin(), m_loops.end(),
                           [](const auto& loop) { return loop->state() == QProcess::Running; });
    }

private:
    std::vector<std::unique_ptr<QProcess>> m_loops;
};

} // namespace

class TestPipeWireCamera : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("PIPEWIRE_FIXTURE_NODE_NAME")) {
            QSKIP("no PipeWire camera: run the test under tests/support/with-pipewire");
        }
        MainWindowFixture::installMachineCameras();
    }

    // A PipeWire camera lends the program its frames from a small pool: the preview never
    // freezes and any number of pictures can be taken, also while the machine is busy with other
    // work, which holds the program up now and then.
    void takesTwentyPicturesInARow_data() {
        QTest::addColumn<int>("loadProcesses");
        QTest::newRow("quiet machine") << 0;
        QTest::newRow("machine loaded") << 2 * QThread::idealThreadCount();
    }
    void takesTwentyPicturesInARow() {
        QFETCH(int, loadProcesses);
        MainWindowFixture f(MainWindowFixture::MachineCameras{});
        QCOMPARE(f.form->Video1->DrvCount(), 1);
        f.click(f.form->Button1);
        QTRY_VERIFY(framesDelivered(f.form) > 0);
        const MachineLoad load(loadProcesses);
        for (int picture = 1; picture <= 20; ++picture) {
            const unsigned before = framesDelivered(f.form);
            QTRY_VERIFY2(framesDelivered(f.form) > before + 2,
                         qPrintable(QStringLiteral("the preview froze before picture %1 after %2 "
                                                   "frames")
                                        .arg(picture)
                                        .arg(before)));
            f.click(f.form->Button3);
            QVERIFY2(f.catcher->seen.isEmpty(),
                     qPrintable(QString::number(picture) + ": " + f.catcher->seen.join(", ")));
            QCOMPARE(f.form->Edit4->text().toInt(), picture);
        }
        QVERIFY(load.running());
    }
};

VISTREL_TEST_CLASS(TestPipeWireCamera, "realcam_pipewire");

#include "tst_pipewirecamera.moc"
