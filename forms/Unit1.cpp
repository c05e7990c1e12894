#include "forms/Unit1.h"

#include "errors/Exception.h"
#include "forms/FileStamp.h"
#include "forms/Unit2.h"
#include "framework/ButtonKeys.h"
#include "framework/HandlerGuard.h"
#include "framework/LabelFit.h"
#include "framework/LayoutScale.h"
#include "framework/OuterGeometry.h"
#include "framework/TJPEGImage.h"

#include <algorithm>
#include <cerrno>

// NOLINTBEGIN(readability-identifier-naming): names the design gives
TForm1* Form1 = nullptr;
// NOLINTEND(readability-identifier-naming)

namespace {

const QString LatestSnapshotFile = QStringLiteral("images//static.bmp");

QString ringFile(int slot) {
    return QStringLiteral("images//img%1.BMP").arg(slot);
}

// The counters are decimal text in hidden edit boxes, read afresh whenever they are needed.
int readCounter(const QLineEdit* edit) {
    bool ok = false;
    const int value = edit->text().toInt(&ok);
    if (!ok) {
        throw EConvertError::InvalidInteger(edit->text());
    }
    return value;
}

void writeCounter(QLineEdit* edit, int value) {
    edit->setText(QString::number(value));
}

// Saves the current frame as snapshot file `name`: whether the capture window reports the file
// written. A write that failed ends the step with the system's reason, so that a full or
// read-only disk is not taken for a camera fault. A missing images folder keeps its own report:
// the file then cannot be found to load.
bool saveSnapshot(TVideo* video, const QString& name) {
    const LRESULT answer = video->saveFrame(name);
    if (answer < 0 && answer != -ENOENT) {
        throw EFCreateError(name, int(-answer));
    }
    return answer > 0;
}

// Loading an old file as if it were the new picture would advance the ring over nothing, so a
// snapshot file that this step did not write ends the step. A file that the capture window
// reports written is new even when it looks unchanged: a file system that numbers files by
// their names and keeps their times to a second or two shows two pictures of one size, taken
// within that time, alike.
void requireNewlyWritten(const QString& name, const FileStamp& before, bool reported) {
    const FileStamp after = FileStamp::of(name);
    if (after.exists() && (reported || after.writtenAfter(before))) {
        return;
    }
    if (!after.exists()) {
        throw EFOpenError(name);
    }
    throw Exception(QStringLiteral("No new picture was taken: the camera delivered no frame"));
}

// The countdown's own font: large green digits, 27 pixels high.
void showInLargeGreenDigits(QLabel* label) {
    QFont font = label->font();
    font.setPixelSize(27);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0x00, 0x80, 0x00));
    label->setPalette(palette);
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent), SaveDialog1(new TSaveDialog(this)), Timer1(new TTimer(this)),
      Timer2(new TTimer(this)) {
    setupUi(this);
    LayoutScale::apply(this);
    showInLargeGreenDigits(Label4);
    // The layout keeps the window's outer size, frame, title bar and menu bar included; its
    // frame's place on the screen is this.
    OuterGeometry::fit(this, QRect(QPoint(117, 132), size()));
    SaveDialog1->SetFilter(QStringLiteral("JPEG|*.jpg"));
    SaveDialog1->SetDefaultExt(QStringLiteral(".jpg"));
    Timer1->SetEnabled(false);
    Timer2->SetEnabled(false);
    BindHandlers();
    ButtonKeys::install(this);
    LabelFit::fitAll(this);
}

TForm1::~TForm1() = default;

void TForm1::BindHandlers() {
    bindHandler(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    bindHandler(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    bindHandler(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    bindHandler(Exit1, &QAction::triggered, this, &TForm1::Exit1Click);
    bindHandler(YourDeviceconfiguration1, &QAction::triggered, this,
                &TForm1::YourDeviceconfiguration1Click);
    bindHandler(AboutOrinT1, &QAction::triggered, this, &TForm1::AboutOrinT1Click);
    bindHandler(TrackBar1, &QSlider::valueChanged, this, &TForm1::TrackBar1Change);
    bindHandler(Image1, &TImage::clicked, this, &TForm1::Image1Click);
    bindHandler(Image2, &TImage::clicked, this, &TForm1::Image2Click);
    bindHandler(Image3, &TImage::clicked, this, &TForm1::Image3Click);
    bindHandler(Image4, &TImage::clicked, this, &TForm1::Image4Click);
    bindHandler(Image5, &TImage::clicked, this, &TForm1::Image5Click);
    bindHandler(Image6, &TImage::clicked, this, &TForm1::Image6Click);
    bindHandler(Image7, &TImage::clicked, this, &TForm1::Image7Click);
    Timer1->SetOnTimer(this, &TForm1::Timer1Timer);
    Timer2->SetOnTimer(this, &TForm1::Timer2Timer);
}

void TForm1::Button1Click(QObject*) {
    Video1->SetEnable(true);
    Button3->setEnabled(true);
    Button1->hide();
    Button2->show();
}

void TForm1::Button2Click(QObject*) {
    Video1->SetEnable(false);
    Button3->setEnabled(false);
    Button1->show();
    Button2->hide();
}

void TForm1::Exit1Click(QObject*) {
    close();
}

void TForm1::YourDeviceconfiguration1Click(QObject* sender) {
    if (!Video1->hasVideoSourceDlg()) {
        return;
    }
    Video1->ExecuteSourceDlg();
    // The camera opened neither in the mode picked there nor in its old one: the preview is off,
    // and the buttons show it as Stop Cam would.
    if (!Video1->Enabled()) {
        Button2Click(sender);
    }
}

void TForm1::Button3Click(QObject*) {
    const int slot = readCounter(Edit3);
    const int taken = readCounter(Edit4);
    // A click while a countdown runs would restart it and could arm a second picture.
    if (Timer2->Enabled()) {
        return;
    }
    const int delay = TrackBar1->value();
    writeCounter(Edit2, delay);
    if (delay < 1) {
        CaptureStep(slot, taken);
        return;
    }
    Timer1->SetInterval(delay * 1000);
    Timer1->SetEnabled(true);
    Timer2->SetEnabled(true);
    Label4->setText(QString::number(delay));
    Label4->show();
    TrackBar1->setEnabled(false);
}

void TForm1::CaptureStep(int slot, int taken) {
    const QString ring = ringFile(slot);
    const FileStamp latestBefore = FileStamp::of(LatestSnapshotFile);
    const FileStamp ringBefore = FileStamp::of(ring);
    // The ring file is written only once the latest snapshot was: a step that fails there
    // leaves the ring's older picture in place. The large picture changes only once both files
    // are written, so that it never shows a picture that the step then reports as not taken.
    requireNewlyWritten(LatestSnapshotFile, latestBefore, saveSnapshot(Video1, LatestSnapshotFile));
    requireNewlyWritten(ring, ringBefore, saveSnapshot(Video1, ring));
    Image1->LoadFromFile(LatestSnapshotFile);
    Thumbnail(slot)->LoadFromFile(ring);
    writeCounter(Edit3, slot == 6 ? 1 : slot + 1);
    writeCounter(Edit4, taken + 1);
}

TImage* TForm1::Thumbnail(int slot) const {
    TImage* const thumbnails[] = {Image2, Image3, Image4, Image5, Image6, Image7};
    return thumbnails[slot - 1];
}

void TForm1::TrackBar1Change(QObject*) {
    const int position = TrackBar1->value();
    Label1->setText(QString::number(position));
    LabelFit::fit(Label1); // "20" is wider than the "0" that the label was fitted to
    if (position == 0) {
        RadioGroup1->SetItemIndex(0);
        return;
    }
    RadioGroup1->SetItemIndex(1);
    writeCounter(Edit2, position);
}

void TForm1::Timer1Timer(QObject*) {
    const int slot = readCounter(Edit3);
    const int taken = readCounter(Edit4);
    if (RadioGroup1->ItemIndex() != 1) {
        return;
    }
    // The delayed capture takes one picture or reports one failure, never more.
    Timer1->SetEnabled(false);
    CaptureStep(slot, taken);
}

void TForm1::Timer2Timer(QObject*) {
    int left = readCounter(Edit2) - 1;
    // A window held up for more than a second loses countdown ticks while the picture keeps its
    // time; the countdown then catches up, so that it never shows more seconds than are left
    // before the picture.
    const int pictureIn = Timer1->RemainingTime();
    if (pictureIn >= 0) {
        left = std::min(left, (pictureIn + 999) / 1000);
    }
    writeCounter(Edit2, left);
    Label4->setText(QString::number(left));
    if (left >= 0) {
        return;
    }
    Timer2->SetEnabled(false);
    TrackBar1->setEnabled(true);
    Label4->setText(QString::number(TrackBar1->value()));
    writeCounter(Edit2, TrackBar1->value());
    Label4->hide();
}

void TForm1::Enlarge(int thumbnail) {
    // A thumbnail answers once this run has filled its slot.
    if (readCounter(Edit4) < thumbnail) {
        return;
    }
    Image1->LoadFromFile(ringFile(thumbnail));
}

void TForm1::Image2Click(QObject*) {
    Enlarge(1);
}

void TForm1::Image3Click(QObject*) {
    Enlarge(2);
}

void TForm1::Image4Click(QObject*) {
    Enlarge(3);
}

void TForm1::Image5Click(QObject*) {
    Enlarge(4);
}

void TForm1::Image6Click(QObject*) {
    Enlarge(5);
}

void TForm1::Image7Click(QObject*) {
    Enlarge(6);
}

void TForm1::Image1Click(QObject*) {
    // The large picture saves whenever it shows a picture of this run; an empty one (an empty
    // file was enlarged) has nothing to save.
    if (readCounter(Edit4) < 1 || Image1->Empty()) {
        return;
    }
    if (!SaveDialog1->Execute()) {
        return;
    }
    TJPEGImage jpeg;
    jpeg.Assign(Image1->Picture());
    jpeg.SaveToFile(SaveDialog1->FileName());
}

void TForm1::AboutOrinT1Click(QObject*) {
    Form2->ShowModal();
}
