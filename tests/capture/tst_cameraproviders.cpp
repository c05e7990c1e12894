// The cameras as the machine's own GStreamer providers see them (V4L2, PipeWire, libcamera: the
// scripts install their plugins), with the test camera registered beside them and none
// removed: each camera is listed once, and a provider that cannot have a camera now is not
// asked, so that listing the cameras never waits for a PipeWire daemon that is not running.
#include "MountNamespace.h"
#include "TestCamera.h"
#include "TestCameraProvider.h"
#include "TestRunner.h"
#include "capture/gstreamer/CameraProviders.h"
#include "capture/gstreamer/DeviceCatalogue.h"

#include <gst/gst.h>

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A Unix socket listening at path, as a daemon's; -1 when it cannot be made.
int listeningSocket(const QString& path) {
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (socket < 0 || size_t(name.size()) >= sizeof(address.sun_path)) {
        return -1;
    }
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(socket, 1) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

// Shows this thread a /dev of the test's own while it lives: with a media controller device
// (media0) or without one, whatever the machine has. A folder is mounted over /dev in a mount
// namespace of this thread's own, so that neither the rest of the process nor the machine sees
// it. Needs root.
class OwnDevFolder {
public:
    static bool possible() { return inOwnMountNamespace(); }
    explicit OwnDevFolder(bool mediaDevice) {
        // Any special file counts as a device here; a named pipe needs no device numbers.
        const QByteArray media = QFile::encodeName(m_folder.filePath(QStringLiteral("media0")));
        m_mounted = m_folder.isValid() &&
                    (!mediaDevice || ::mkfifo(media.constData(), 0600) == 0) &&
                    ::mount(QFile::encodeName(m_folder.path()).constData(), "/dev", nullptr,
                            MS_BIND, nullptr) == 0;
    }
    ~OwnDevFolder() {
        if (m_mounted) {
            ::umount2("/dev", MNT_DETACH);
        }
    }
    OwnDevFolder(const OwnDevFolder&) = delete;
    OwnDevFolder& operator=(const OwnDevFolder&) = delete;
    bool mounted() const { return m_mounted; }

private:
    QTemporaryDir m_folder;
    bool m_mounted = false;
};

} // namespace

class TestCameraProviders : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        testcam::TestCamera::installBesideTheMachines();
        for (const char* name : {"pipewiredeviceprovider", "libcameraprovider"}) {
            GstDeviceProviderFactory* factory = gst_device_provider_factory_find(name);
            QVERIFY2(factory != nullptr, name); // scripts/deps installs its plugin
            gst_object_unref(factory);
        }
        // No PipeWire daemon for this test's user, whatever runs on the machine.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        qunsetenv("PIPEWIRE_REMOTE");
        qunsetenv("PIPEWIRE_RUNTIME_DIR");
    }

    void eachCameraIsListedOnce() {
        testcam::DeviceScript first;
        first.name = QStringLiteral("Test camera A");
        testcam::DeviceScript second;
        second.name = QStringLiteral("Test camera B");
        testcam::TestCamera::setDevices({first, second});
        DeviceCatalogue catalogue;
        catalogue.refresh();
        QStringList names;
        for (int i = 0; i < catalogue.count(); ++i) {
            names << catalogue.name(i);
        }
        QCOMPARE(names.count(first.name), 1);
        QCOMPARE(names.count(second.name), 1);
        QCOMPARE(names.removeDuplicates(), 0); // the machine's own cameras once each too
    }

    void providersThatCannotHaveCamerasAreNotAsked_data() {
        QTest::addColumn<bool>("pipeWireListens");
        QTest::addColumn<bool>("mediaDevice");
        QTest::newRow("no PipeWire daemon, no media device") << false << false;
        QTest::newRow("a PipeWire daemon's socket") << true << false;
        QTest::newRow("a media controller device") << false << true;
    }
    void providersThatCannotHaveCamerasAreNotAsked() {
        QFETCH(bool, pipeWireListens);
        QFETCH(bool, mediaDevice);
        if (!OwnDevFolder::possible()) {
            QSKIP("a /dev of the test's own needs root and a mount namespace");
        }
        const OwnDevFolder dev(mediaDevice);
        QVERIFY(dev.mounted());
        const QString socketPath = m_runtime.filePath(QStringLiteral("pipewire-0"));
        const int daemon = pipeWireListens ? listeningSocket(socketPath) : -1;
        const auto closeDaemon = qScopeGuard([daemon, socketPath] {
            if (daemon >= 0) {
                ::close(daemon);
                QFile::remove(socketPath);
            }
        });
        QVERIFY(daemon >= 0 || !pipeWireListens);
        QCOMPARE(CameraProviders::pipeWireListens(), pipeWireListens);

        // Only which providers a monitor would ask: a socket that no daemon answers must not
        // be connected to.
        const QStringList providers = DeviceCatalogue().providers();
        QCOMPARE(providers.contains(QStringLiteral("pipewiredeviceprovider")), pipeWireListens);
        QCOMPARE(providers.contains(QStringLiteral("libcameraprovider")), mediaDevice);
        QVERIFY(providers.contains(QLatin1String(testcam::TestCameraProvider::FactoryName)));
    }

private:
    QTemporaryDir m_runtime;
};

VISTREL_TEST_CLASS(TestCameraProviders, "capture_providers");
#include "tst_cameraproviders.moc"
