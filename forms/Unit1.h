#pragma once
// TForm1, the main window: live preview, large picture, six thumbnails, the delay controls and
// the menu. Its state between events lives in its (partly hidden) controls.

#include "framework/TSaveDialog.h"
#include "framework/TTimer.h"
#include "ui_Unit1.h"

#include <QMainWindow>

// NOLINTBEGIN(readability-identifier-naming): names the design gives
class TForm1 : public QMainWindow, public Ui::TForm1 {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    TSaveDialog* SaveDialog1;
    TTimer* Timer1;
    TTimer* Timer2;

    void Button1Click(QObject* Sender);
    void Button2Click(QObject* Sender);
    void Button3Click(QObject* Sender);
    void Exit1Click(QObject* Sender);
    void YourDeviceconfiguration1Click(QObject* Sender);
    void TrackBar1Change(QObject* Sender);
    void Timer1Timer(QObject* Sender);
    void Timer2Timer(QObject* Sender);
    void Image2Click(QObject* Sender);
    void Image3Click(QObject* Sender);
    void Image4Click(QObject* Sender);
    void Image5Click(QObject* Sender);
    void Image6Click(QObject* Sender);
    void Image7Click(QObject* Sender);
    void Image1Click(QObject* Sender);
    void AboutOrinT1Click(QObject* Sender);

private:
    void BindHandlers();
    void CaptureStep(int slot, int taken);
    void Enlarge(int thumbnail);
    TImage* Thumbnail(int slot) const;
};
// NOLINTEND(readability-identifier-naming)

// NOLINTBEGIN(readability-identifier-naming): names the design gives
// The main window, created at start-up by the application.
extern TForm1* Form1;
// NOLINTEND(readability-identifier-naming)
