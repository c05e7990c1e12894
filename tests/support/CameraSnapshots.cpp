// Takes a row of pictures with the main window on the machine's own cameras, as a user clicking
// Start Cam and then Take Picture would, and says which were taken. For trying the program
// against a real camera source (a PipeWire session from with-pipewire, say) where the suite's
// scripted test camera cannot show a fault.
//
// Usage: vistrel_camera_snapshots [--pictures N] [--interval MS] [--stall MS] [--camera INDEX]
//   --pictures N   pictures to take (default 20)
//   --interval MS  the event loop runs this long between two pictures (default 500)
//   --stall MS     after each picture the user-interface thread is held up this long, as on a
//                  heavily loaded machine, without handling events (default 0)
//   --camera I     the camera to start, by its place in the list (default 0)
// Prints the cameras listed, one line per picture (with the time on the system's monotonic clock
// and the frames delivered so far) and a last line "taken K of N"; exits 0 when
// every picture was taken, 1 when one was not, 2 on a usage error.
#include "ModalAnswerer.h"
#include "capture/api/CaptureApi.h"
#include "capture/api/CaptureBackend.h"
#include "capture/gstreamer/GstCaptureBackend.h"
#include "forms/Forms.h"
#include "forms/Unit1.h"
#include "framework/TApplication.h"

#include <gst/gst.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

namespace {

struct Options {
    int pictures = 20;
    int intervalMs = 500;
    int stallMs = 0;
    int camera = 0;
};

bool readOptions(const QStringList& arguments, Options& options) {
    for (qsizetype i = 1; i < arguments.size(); i += 2) {
        bool ok = i + 1 < arguments.size();
        const int value = ok ? arguments[i + 1].toInt(&ok) : 0;
        if (!ok || value < 0) {
            return false;
        }
        if (arguments[i] == QLatin1String("--pictures")) {
            options.pictures = value;
        } else if (arguments[i] == QLatin1String("--interval")) {
            options.intervalMs = value;
        } else if (arguments[i] == QLatin1String("--stall")) {
            options.stallMs = value;
        } else if (arguments[i] == QLatin1String("--camera")) {
            options.camera = value;
        } else {
            return false;
        }
    }
    return true;
}

QStringList cameraNames() {
    QStringList names;
    std::array<char, 80> name{};
    std::array<char, 80> version{};
    for (UINT index = 0; index < 10; ++index) {
        name.fill(0);
        if (capGetDriverDescriptionA(index, name.data(), int(name.size()), version.data(),
                                     int(version.size())) == 0) {
            break;
        }
        names << QString::fromLocal8Bit(name.data());
    }
    return names;
}

// The frames the running camera has delivered so far.
unsigned long framesDelivered(const TForm1* form) {
    CAPSTATUS status{};
    const LRESULT answered = SendMessageA(form->Video1->CaptureWindowHandle(), WM_CAP_GET_STATUS,
                                          sizeof(CAPSTATUS), reinterpret_cast<LPARAM>(&status));
    return answered != 0 ? status.dwCurrentVideoFrame : 0;
}

// The system's monotonic clock in seconds, as PipeWire's log shows it.
double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Runs the event loop while the interval lasts, then holds the thread up without it.
void wait(const Options& options) {
    QTest::qWait(options.intervalMs);
    if (options.stallMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(options.stallMs));
    }
}

int takePictures(const Options& options) {
    TForm1* form = Form1;
    ModalAnswerer answerer;
    const QStringList cameras = cameraNames();
    for (qsizetype i = 0; i < cameras.size(); ++i) {
        std::printf("camera %lld: %s\n", static_cast<long long>(i), qPrintable(cameras[i]));
    }
    if (options.camera >= cameras.size()) {
        std::printf("no camera %d\n", options.camera);
        return 1;
    }
    form->Video1->SetDriverIndex(options.camera);
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    if (!form->Video1->Enabled()) {
        std::printf("the camera did not start: %s\n", qPrintable(answerer.seen.join(" / ")));
        return 1;
    }
    int taken = 0;
    for (int picture = 1; picture <= options.pictures; ++picture) {
        wait(options);
        const QString before = form->Edit4->text();
        const qsizetype reports = answerer.seen.size();
        QTest::mouseClick(form->Button3, Qt::LeftButton);
        // A report is a modal message box, answered from the event loop.
        QTest::qWait(50);
        const bool ok = form->Edit4->text() != before && answerer.seen.size() == reports;
        taken += ok ? 1 : 0;
        std::printf("picture %d at %.3f, %lu frames so far: %s\n", picture, monotonicSeconds(),
                    framesDelivered(form),
                    ok ? "taken"
                       : qPrintable(QStringLiteral("not taken: ") +
                                    answerer.seen.mid(reports).join(QStringLiteral(" / "))));
        std::fflush(stdout);
    }
    std::printf("taken %d of %d\n", taken, options.pictures);
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    return taken == options.pictures ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    gst_init(&argc, &argv);
    GstCaptureBackend backend;
    CaptureBackend::install(&backend);
    QApplication qtApplication(argc, argv);
    Options options;
    if (!readOptions(QApplication::arguments(), options)) {
        std::fprintf(stderr,
                     "usage: %s [--pictures N] [--interval MS] [--stall MS] "
                     "[--camera INDEX]\n",
                     argv[0]);
        return 2;
    }
    QTemporaryDir folder;
    QDir(folder.path()).mkdir(QStringLiteral("images"));
    QDir::setCurrent(folder.path());
    int result = 1;
    {
        TApplication application;
        Forms::create(application);
        Form1->show();
        result = takePictures(options);
    }
    CaptureBackend::install(nullptr);
    return result;
}
