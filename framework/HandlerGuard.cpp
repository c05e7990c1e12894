#include "framework/HandlerGuard.h"

#include "framework/TApplication.h"

void reportHandlerException(const std::exception* error) noexcept {
    try {
        if (Application != nullptr) {
            Application->ShowException(error);
        } else {
            TApplication::ShowExceptionReport(TApplication::DefaultTitle(),
                                              TApplication::ExceptionMessage(error));
        }
    } catch (...) {
        // The report itself failed (out of memory); the program goes on without it.
    }
}
