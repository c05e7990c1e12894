#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

// The system's requests to end the program: SIGTERM (the system shutting down, the session
// ending), SIGHUP (the terminal or the session gone) and SIGINT (Ctrl+C in a terminal). Each is
// answered as closing the main window is: open dialogs end as cancelled, the windows are
// destroyed in their order and the program exits with 0, instead of being cut off in the middle
// of whatever it was doing. A signal that the program was started to ignore (nohup, a
// background job of a shell) stays ignored. A second request while the first is carried out
// ends the program at once, so a program that no longer answers can still be stopped.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(std::function<void()> terminate, QObject* parent = nullptr);
    ~TerminationSignals() override;

    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    static void onSignal(int number);
    void onRequest();

    std::function<void()> m_terminate;
    int m_readEnd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
