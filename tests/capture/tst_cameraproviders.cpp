// The cameras as the machine's own GStreamer providers see them (V4L2, PipeWire, libcamera: the
// scripts install their plugins), with the test camera registered beside them and none
// removed: each camera is listed once, and a provider that cannot have a camera now is not
// asked, so that listing the cameras never waits for a PipeWire daemon that is not running.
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
#include <sys/socket.h>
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
        QTest::newRow("no PipeWire daemon") << false;
        QTest::newRow("a PipeWire daemon's socket") << true;
    }
    void providersThatCannotHaveCamerasAreNotAsked() {
        QFETCH(bool, pipeWireListens);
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
        QCOMPARE(providers.contains(QStringLiteral("libcameraprovider")),
                 CameraProviders::hasMediaDevice());
        QVERIFY(providers.contains(QLatin1String(testcam::TestCameraProvider::FactoryName)));
    }

private:
    QTemporaryDir m_runtime;
};

VISTREL_TEST_CLASS(TestCameraProviders, "capture_providers");
#include "tst_cameraproviders.moc"
