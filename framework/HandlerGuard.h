#pragma once

#include <QObject>

#include <exception>
#include <functional>
#include <utility>

// Shows an exception that escaped an event handler in the exception report. A null pointer
// stands for an exception that is not a std::exception and is reported with an empty message.
// Never throws.
void reportHandlerException(const std::exception* error) noexcept;

// Runs an event handler. An exception escaping it is shown in the exception report and the rest
// of the handler is abandoned; nothing unwinds into the caller (Qt's own event dispatch).
template <class F> void guarded(F&& handler) noexcept {
    try {
        std::forward<F>(handler)();
    } catch (const std::exception& error) {
        reportHandlerException(&error);
    } catch (...) {
        reportHandlerException(nullptr);
    }
}

// Connects a signal to a form's handler `void Handler(QObject* Sender)`, run through guarded() with
// the signal's sender as Sender. The connection ends with the sender or the receiver.
template <class SenderT, class Signal, class ReceiverT, class HandlerOwner>
QMetaObject::Connection bindHandler(SenderT* sender, Signal signal, ReceiverT* receiver,
                                    void (HandlerOwner::*handler)(QObject*)) {
    return QObject::connect(sender, signal, receiver, [sender, receiver, handler] {
        guarded([&] { (receiver->*handler)(sender); });
    });
}

// The same for a handler given as a function; `context` ends the connection when destroyed.
template <class SenderT, class Signal>
QMetaObject::Connection bindHandler(SenderT* sender, Signal signal, QObject* context,
                                    std::function<void(QObject*)> handler) {
    return QObject::connect(sender, signal, context, [sender, handler = std::move(handler)] {
        guarded([&] { handler(sender); });
    });
}
