/*
 * Changes the effective user alone, which lets the destructor take root back when the guard ends.
 */
#include "Unprivileged.h"

#include <unistd.h>

namespace {
constexpr uid_t Nobody = 65534;
}

Unprivileged::Unprivileged() : m_switched(geteuid() == 0 && seteuid(Nobody) == 0) {}

Unprivileged::~Unprivileged() {
    if (m_switched) {
        [[maybe_unused]] const int ignored = seteuid(0);
    }
}

bool Unprivileged::effective() {
    return geteuid() != 0;
}
