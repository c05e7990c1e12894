#pragma once

#include <QObject>
#include <QString>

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
//
// The requests are caught from the moment this is made, first thing in the program, and kept
// until there is an answer for them: before the windows exist the start asks whether one came
// (pending()); once the application runs, the event loop answers them (answerWith()).
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    // Catches the requests; failure() tells when it could not.
    TerminationSignals();
    ~TerminationSignals() override;

    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Why the requests cannot be caught (no file descriptor left for the pipe a request is
    // reported through), or empty. The signals then keep their default: they end the program.
    QString failure() const { return m_failure; }

    // Whether a request has come that has not been answered.
    bool pending() const;
    // From now on a request is answered by `terminate`, called from the event loop, which the
    // QApplication must run; one that came before is answered at the loop's first turn.
    void answerWith(std::function<void()> terminate);
    // Answers a request that has come, now, for a caller that keeps the event loop from running
    // (one waiting for GStreamer's start): true when there was one.
    bool answerPending();

private:
    static void onSignal(int number);
    void onRequest();

    std::function<void()> m_terminate;
    QString m_failure;
    int m_readEnd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
